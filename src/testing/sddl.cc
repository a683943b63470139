#include "testing/sddl.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvn {
namespace {

struct Code {
  const char* text;
  uint32_t value;
};

struct Alias {
  const char* text;
  const char* sid;
};

constexpr Alias kSidAliases[] = {
    {"SY", "S-1-5-18"},     {"BA", "S-1-5-32-544"}, {"BU", "S-1-5-32-545"}, {"AU", "S-1-5-11"},
    {"WD", "S-1-1-0"},      {"IU", "S-1-5-4"},      {"LS", "S-1-5-19"},     {"NS", "S-1-5-20"},
    {"PU", "S-1-5-32-547"}, {"AN", "S-1-5-7"},      {"CO", "S-1-3-0"},      {"CG", "S-1-3-1"},
    {"OW", "S-1-3-4"},
};

// The generic rights, the file rights' and the standard ones.
constexpr Code kRights[] = {
    {"GA", kGenericAll},       {"GR", kGenericRead},        {"GW", kGenericWrite},
    {"GX", kGenericExecute},   {"FA", kFileAllAccess},      {"FR", kFileGenericRead},
    {"FW", kFileGenericWrite}, {"FX", kFileGenericExecute}, {"SD", kDelete},
    {"RC", kReadControl},      {"WD", kWriteDac},           {"WO", kWriteOwner},
};
// The directory service rights, whose codes file rights reuse for the same
// bits: CC is 0x1, DC 0x2, LC 0x4, and on to CR, 0x100.
constexpr char kBitCodes[] = "CCDCLCSWRPWPDTLOCR";

constexpr Code kAceFlags[] = {
    {"OI", kObjectInheritAce}, {"CI", kContainerInheritAce}, {"NP", kNoPropagateInheritAce},
    {"IO", kInheritOnlyAce},   {"ID", kInheritedAce},
};

// The whole of text as a run of the two-letter codes of table, or'd;
// false at a pair that is not one.
template <typename Table>
bool ReadCodes(const std::string& text, const Table& table, uint32_t* value) {
  for (size_t at = 0; at < text.size(); at += 2) {
    bool found = false;
    for (const auto& code : table) {
      if (text.compare(at, 2, code.text) == 0) {
        *value |= code.value;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// Rights as a run of the codes of kRights and kBitCodes.
bool ReadRights(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() % 2 != 0) return false;
  for (size_t at = 0; at < text.size(); at += 2) {
    const std::string code = text.substr(at, 2);
    const size_t bit = std::string(kBitCodes).find(code);
    if (bit != std::string::npos && bit % 2 == 0)
      *value |= 1u << (bit / 2);
    else if (!ReadCodes(code, kRights, value))
      return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A SID at *at: S-1-... (decimal, an authority of 0x and hex digits as
// well) or a two-letter alias.
bool ReadSid(const std::string& text, size_t* at, std::string* sid) {
  if (text.compare(*at, 4, "S-1-") == 0) {
    size_t end = *at + 4;
    if (text.compare(end, 2, "0x") == 0) {
      end += 2;
      while (end < text.size() && isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    }
    while (end < text.size() &&
           (IsDigit(text[end]) || (text[end] == '-' && end + 1 < text.size() &&
                                   IsDigit(text[end + 1]) && text[end - 1] != '-')))
      ++end;
    if (end == *at + 4) return false;
    *sid = text.substr(*at, end - *at);
    *at = end;
    return true;
  }
  for (const Alias& alias : kSidAliases) {
    if (text.compare(*at, 2, alias.text) == 0) {
      *sid = alias.sid;
      *at += 2;
      return true;
    }
  }
  return false;
}

// "type;flags;rights;object;inherited object;sid", the inside of an ACE.
bool ReadAce(const std::string& text, AccessEntry* entry) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t semicolon = text.find(';', start);
    fields.push_back(text.substr(start, semicolon - start));
    if (semicolon == std::string::npos) break;
    start = semicolon + 1;
  }
  if (fields.size() != 6 || (fields[0] != "A" && fields[0] != "D")) return false;
  entry->allow = fields[0] == "A";
  uint32_t flags = 0;
  if (!ReadCodes(fields[1], kAceFlags, &flags)) return false;
  entry->flags = static_cast<uint8_t>(flags);
  entry->mask = 0;
  const std::string& rights = fields[2];
  if (rights.size() > 2 && (rights.compare(0, 2, "0x") == 0 || rights.compare(0, 2, "0X") == 0)) {
    char* stop = nullptr;
    entry->mask = static_cast<uint32_t>(strtoul(rights.c_str() + 2, &stop, 16));
    if (*stop != '\0') return false;
  } else if (!ReadRights(rights, &entry->mask)) {
    return false;
  }
  // The GUIDs of object ACEs: file rights have none.
  if (!fields[3].empty() || !fields[4].empty()) return false;
  size_t at = 0;
  return ReadSid(fields[5], &at, &entry->sid) && at == fields[5].size();
}

}  // namespace

bool ParseSddl(const std::string& text, SecurityInfo* info) {
  *info = SecurityInfo();
  info->has_dacl = false;
  size_t at = 0;
  if (text.compare(at, 2, "O:") == 0) {
    at += 2;
    if (!ReadSid(text, &at, &info->owner)) return false;
  }
  if (text.compare(at, 2, "G:") == 0) {
    at += 2;
    std::string group;
    if (!ReadSid(text, &at, &group)) return false;
  }
  if (text.compare(at, 2, "D:") == 0) {
    at += 2;
    info->has_dacl = true;
    if (text.compare(at, 17, "NO_ACCESS_CONTROL") == 0) {
      info->has_dacl = false;
      at += 17;
    }
    // The list's own flags: protected, inheritance asked for or done.
    for (const char* flag : {"P", "AI", "AR"}) {
      const size_t size = std::char_traits<char>::length(flag);
      if (text.compare(at, size, flag) == 0) at += size;
    }
    while (info->has_dacl && at < text.size() && text[at] == '(') {
      const size_t close = text.find(')', at);
      AccessEntry entry;
      if (close == std::string::npos || !ReadAce(text.substr(at + 1, close - at - 1), &entry))
        return false;
      info->dacl.push_back(entry);
      at = close + 1;
    }
  }
  return at == text.size();
}

}  // namespace qvn
