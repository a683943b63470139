/*
 * Turns the tool's change log from raw bytes into blocks that tests can compare. ParseLog cuts the
 * bytes at CRLF, sorts each line by its prefix and hands the indented change lines to ChangeOf,
 * which splits them into place, name or line number, and values. Quoted parts are measured by
 * QuotedEnd while still escaped and only then decoded by Unescape, so a separator inside a quoted
 * name or value can't be taken for a real one. The log is UTF-8, while decoded texts come back in
 * the ANSI code page. A line that fits no known form throws through Unreadable instead of being
 * passed over.
 */
#include "toolkit/change_log.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/win32/windows.h"

namespace qvn {
namespace toolkit {

namespace {

// Goes through UTF-16, asking for the size first and converting second at each stage. Lengths are
// passed explicitly, so embedded null characters survive and no terminator is added to the result.
std::string Convert(const std::string& text, UINT from, UINT to) {
  // MultiByteToWideChar fails on a length of zero, so empty text never reaches it.
  if (text.empty()) return text;
  const int wide_size =
      MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(wide_size), L'\0');
  MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &wide[0], wide_size);
  const int size = WideCharToMultiByte(to, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wide_size, &out[0], size, nullptr, nullptr);
  return out;
}

[[noreturn]] void Unreadable(const std::string& line) {
  throw std::runtime_error("the log has a line that says no change: " + line);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The end of the quoted text that starts at text[start], just past its
// closing quote: a caret marks the character after it as part of the text.
size_t QuotedEnd(const std::string& text, size_t start, const std::string& line) {
  if (start >= text.size() || text[start] != '"') Unreadable(line);
  for (size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '^') {
      // Steps over the marked character, so an escaped quote doesn't end the text: for "a^"b" the
      // result is 6, not 4.
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  Unreadable(line);
}

// Text in caret notation: ^@ to ^_ and ^? control characters, ^^ and ^" a
// caret and a quote; back in the ANSI code page.
std::string Unescape(const std::string& escaped) {
  std::string text;
  for (size_t i = 0; i < escaped.size(); ++i) {
    // A caret at the very end has nothing to mark and is kept as it is.
    if (escaped[i] != '^' || i + 1 == escaped.size()) {
      text += escaped[i];
      continue;
    }
    const char next = escaped[++i];
    // Flipping bit 0x40 maps ^@ to 0, ^J to 0x0A and ^? to 0x7F.
    text += next == '^' || next == '"' ? next : static_cast<char>(next ^ 0x40);
  }
  return Utf8ToAnsi(text);
}

// The text of "\"...\"".
std::string Unquote(const std::string& quoted, const std::string& line) {
  // The closing quote has to be the last character; text after it makes the line unreadable.
  if (QuotedEnd(quoted, 0, line) != quoted.size()) Unreadable(line);
  return Unescape(quoted.substr(1, quoted.size() - 2));
}

DWORD TypeOf(const std::string& name, const std::string& line) {
  static const std::pair<const char*, DWORD> kTypes[] = {
      {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
      {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ}};
  for (const auto& type : kTypes)
    if (name == type.first) return type.second;
  Unreadable(line);
}

// "none", "deleted", "REG_SZ \"text\"" or "REG_DWORD 2A 00 00 00".
std::optional<RegValue> ValueOf(const std::string& text, const std::string& line) {
  if (text == "none" || text == "deleted") return std::nullopt;
  const size_t space = text.find(' ');
  if (space == std::string::npos) Unreadable(line);
  RegValue value;
  value.type = TypeOf(text.substr(0, space), line);
  const std::string rest = text.substr(space + 1);
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
    // The log text carries no terminator, so one null is added to match the data as the registry
    // stores it.
    value.data = Unquote(rest, line) + '\0';
  } else if (rest != "(empty)") {
    // Each byte takes three characters, two hex digits and a space: "2A 00 00 00" gives four
    // bytes. "(empty)" leaves a value with a type but no data, unlike the nullopt of a value that
    // doesn't exist.
    for (size_t i = 0; i < rest.size(); i += 3)
      value.data += static_cast<char>(std::strtol(rest.substr(i, 2).c_str(), nullptr, 16));
  }
  return value;
}

// The position of " -> " outside the quoted texts.
size_t ArrowOf(const std::string& text, const std::string& line) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"')
      i = QuotedEnd(text, i, line) - 1;
    else if (text.compare(i, 4, " -> ") == 0)
      return i;
  }
  Unreadable(line);
}

LoggedChange ChangeOf(const std::string& line) {
  LoggedChange change;
  if (StartsWith(line, "registry ")) {
    // registry KEY, "NAME": BEFORE -> AFTER
    const size_t name_start = line.find(", \"");
    if (name_start == std::string::npos) Unreadable(line);
    // name_start is at the comma, so the opening quote is two characters on.
    const size_t name_end = QuotedEnd(line, name_start + 2, line);
    if (line.compare(name_end, 2, ": ") != 0) Unreadable(line);
    change.where = Unescape(line.substr(9, name_start - 9));
    change.name = Unquote(line.substr(name_start + 2, name_end - (name_start + 2)), line);
    const std::string values = line.substr(name_end + 2);
    const size_t arrow = ArrowOf(values, line);
    change.before = ValueOf(values.substr(0, arrow), line);
    change.after = ValueOf(values.substr(arrow + 4), line);
    return change;
  }
  if (!StartsWith(line, "file ")) Unreadable(line);
  const std::string rest = line.substr(5);
  for (const auto& end :
       {std::make_pair(" deleted", LoggedChange::Kind::kFileDeleted),
        std::make_pair(" created", LoggedChange::Kind::kFileCreated),
        std::make_pair(" rewritten, its lines unchanged", LoggedChange::Kind::kFileRewritten)}) {
    const std::string suffix = end.first;
    // The strict comparison demands a path of at least one character before the suffix.
    if (rest.size() > suffix.size() &&
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
      change.kind = end.second;
      change.where = Unescape(rest.substr(0, rest.size() - suffix.size()));
      return change;
    }
  }
  // file PATH, line N added: "TEXT"  /  file PATH, line N removed: "TEXT"
  const size_t at = rest.rfind(", line ");
  if (at == std::string::npos) Unreadable(line);
  change.where = Unescape(rest.substr(0, at));
  char* after_number = nullptr;
  const char* number = rest.c_str() + at + 7;
  change.line = std::strtoul(number, &after_number, 10);
  const std::string what = after_number;
  if (StartsWith(what, " added: ")) {
    change.kind = LoggedChange::Kind::kLineAdded;
    change.text = Unquote(what.substr(8), line);
  } else if (StartsWith(what, " removed: ")) {
    change.kind = LoggedChange::Kind::kLineRemoved;
    change.text = Unquote(what.substr(10), line);
  } else {
    Unreadable(line);
  }
  return change;
}

}  // namespace

std::string Utf8ToAnsi(const std::string& utf8) { return Convert(utf8, CP_UTF8, CP_ACP); }
std::string AnsiToUtf8(const std::string& ansi) { return Convert(ansi, CP_ACP, CP_UTF8); }

std::vector<LogBlock> ParseLog(const std::string& bytes) {
  std::vector<LogBlock> blocks;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    // A last line without CRLF still counts; start then passes the size and ends the loop.
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 2;
    // Has to be tested before the plain "qvnSetup " prefix, which an end line also begins with and
    // which would open a new block.
    if (StartsWith(line, "qvnSetup end: ")) {
      if (blocks.empty()) Unreadable(line);
      blocks.back().end = line;
    } else if (StartsWith(line, "qvnSetup ")) {
      blocks.emplace_back();
      blocks.back().header = line;
    } else if (blocks.empty() || !blocks.back().end.empty()) {
      Unreadable(line);
    } else if (StartsWith(line, "  warning: ")) {
      blocks.back().warnings.push_back(line.substr(11));
    } else if (StartsWith(line, "  error: ")) {
      blocks.back().error = Unescape(line.substr(9));
    } else if (StartsWith(line, "  ")) {
      blocks.back().change_lines.push_back(line.substr(2));
      // Pushed together with the raw line, so changes[i] is the parsed form of change_lines[i].
      blocks.back().changes.push_back(ChangeOf(line.substr(2)));
    } else {
      Unreadable(line);
    }
  }
  return blocks;
}

}  // namespace toolkit
}  // namespace qvn
