#include "journal/journal.h"

#include <vector>

#include "base/help_text.h"

namespace qvn {
namespace {

constexpr char kLineEnd[] = "\r\n";

std::string TypeName(uint32_t type) {
  switch (type) {
    case kRegNone:
      return "REG_NONE";
    case kRegSz:
      return "REG_SZ";
    case kRegExpandSz:
      return "REG_EXPAND_SZ";
    case kRegBinary:
      return "REG_BINARY";
    case kRegDword:
      return "REG_DWORD";
    case kRegMultiSz:
      return "REG_MULTI_SZ";
    default:
      return "type " + std::to_string(type);
  }
}

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

}  // namespace

Journal::Journal(Locale& locale, std::unique_ptr<WritableFile> log)
    : locale_(locale), log_(std::move(log)) {}

void Journal::Begin(const std::string& local_time, uint32_t code_page, bool dry_run,
                    const std::string& command_line) {
  dry_run_ = dry_run;
  line_ = "qvnSetup ";
  PutEscaped(local_time);
  line_ += ", code page ";
  line_ += std::to_string(code_page);
  if (dry_run) line_ += ", dry run";
  line_ += ", command line: ";
  PutEscaped(command_line);
  Write();
}

void Journal::ValueChanged(const std::string& key_path, const std::string& name,
                           const std::optional<LoggedValue>& before,
                           const std::optional<LoggedValue>& after) {
  if (before == after) return;
  line_ = "  registry ";
  PutEscaped(key_path);
  line_ += ", ";
  PutQuoted(name);
  line_ += ": ";
  PutValue(before, "none");
  line_ += " -> ";
  PutValue(after, "deleted");
  Change();
}

void Journal::FileRewritten(const std::string& path, const std::optional<std::string>& before,
                            const std::string& after) {
  const std::vector<std::string> old_lines =
      before ? HelpTextLines(*before) : std::vector<std::string>();
  const std::vector<std::string> new_lines = HelpTextLines(after);
  // The tool adds or removes single lines, so what lies between the common
  // head and the common tail is exactly what changed.
  size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head])
    ++head;
  size_t tail = 0;
  while (tail < old_lines.size() - head && tail < new_lines.size() - head &&
         old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail])
    ++tail;
  if (!before) FileLine(path, " created", 0, nullptr);
  for (size_t i = head; i < old_lines.size() - tail; ++i)
    FileLine(path, " removed: ", i + 1, &old_lines[i]);
  for (size_t i = head; i < new_lines.size() - tail; ++i)
    FileLine(path, " added: ", i + 1, &new_lines[i]);
  if (before && head + tail == old_lines.size() && head + tail == new_lines.size() &&
      *before != after)
    FileLine(path, " rewritten, its lines unchanged", 0, nullptr);
}

void Journal::FileDeleted(const std::string& path) { FileLine(path, " deleted", 0, nullptr); }

void Journal::Warning(const std::string& message) {
  line_ = "  warning: ";
  PutEscaped(message);
  Write();
}

void Journal::End(const std::string& error) {
  if (!error.empty()) {
    line_ = "  error: ";
    PutEscaped(error);
    Write();
  }
  line_ = "qvnSetup end: ";
  line_ += std::to_string(changes_);
  line_ += changes_ == 1 ? " change" : " changes";
  if (dry_run_) line_ += ", none made (dry run)";
  Write();
}

// "file PATH" and what: a line (number > 0) with its text, or the file.
void Journal::FileLine(const std::string& path, const char* what, size_t number,
                       const std::string* text) {
  line_ = "  file ";
  PutEscaped(path);
  if (number > 0) {
    line_ += ", line ";
    line_ += std::to_string(number);
  }
  line_ += what;
  if (text) PutQuoted(*text);
  Change();
}

void Journal::Change() {
  ++changes_;
  Write();
}

void Journal::Write() {
  line_ += kLineEnd;
  if (log_ && log_->Write(line_.data(), line_.size()) != kErrorSuccess) log_.reset();
}

// The text in UTF-8, with the control characters (a NUL inside a value, the
// line break inside a message) in caret notation (^@, ^M, ^J, ^?), and a
// caret or a quote marked by a caret, so that every entry stays on its one
// line and reads back exactly. Done on the UTF-8 text, where no byte of a
// double-byte character can be taken for one of these.
void Journal::PutEscaped(const std::string& ansi) { PutEscapedUtf8(locale_.AnsiToUtf8(ansi)); }

void Journal::PutEscapedUtf8(const std::string& utf8) {
  for (const char c : utf8) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      line_ += '^';
      line_ += static_cast<char>(u ^ 0x40);
    } else {
      if (c == '^' || c == '"') line_ += '^';
      line_ += c;
    }
  }
}

void Journal::PutQuoted(const std::string& ansi) {
  line_ += '"';
  PutEscaped(ansi);
  line_ += '"';
}

void Journal::PutValue(const std::optional<LoggedValue>& value, const char* none) {
  if (!value) {
    line_ += none;
    return;
  }
  line_ += TypeName(value->type);
  const std::string& data = value->data;
  if (value->type == kRegSz || value->type == kRegExpandSz || value->type == kRegMultiSz) {
    // The terminating NUL that Windows stores is not part of the text.
    line_ += " \"";
    if (value->wide) {
      const std::u16string& wide = *value->wide;
      const bool terminated = !wide.empty() && wide.back() == u'\0';
      PutEscapedUtf8(Utf16ToUtf8(terminated ? wide.substr(0, wide.size() - 1) : wide));
    } else {
      const bool terminated = !data.empty() && data.back() == '\0';
      PutEscaped(terminated ? data.substr(0, data.size() - 1) : data);
    }
    line_ += '"';
    return;
  }
  line_ += data.empty() ? " (empty)" : " " + Hex(data);
}

}  // namespace qvn
