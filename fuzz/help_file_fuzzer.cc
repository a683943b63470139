// Any help file bytes, any line and anchor, install or uninstall, with or
// without a failing disk: reading and editing end, agree with a plain model
// of the line rules, and never damage the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/help_text.h"
#include "base/text.h"
#include "help/contents_file.h"
#include "model/string_list.h"
#include "testing/test_platform.h"

namespace {

using Lines = std::vector<std::string>;

void Check(bool ok) {
  if (!ok) abort();
}

// The reading rules, written out: the text ends at the first NUL; CR LF, a
// lone CR and a lone LF each end a line; a last line without an end counts.
Lines SplitLines(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\0'));
  Lines lines;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(current);
      current.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += text[i];
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::string JoinLines(const Lines& lines) {
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  return bytes;
}

Lines ListLines(const qvn::TStringList& list) {
  Lines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// The edit, written out; returns whether the lines changed.
bool EditModel(qvn::Locale& locale, Lines* lines, const std::string& line,
               const std::string& anchor, bool uninstalling) {
  int found = -1;
  for (size_t i = 0; i < lines->size() && found < 0; ++i)
    if (locale.AnsiCompareText((*lines)[i], line) == 0) found = static_cast<int>(i);
  if (found >= 0) {
    if (!uninstalling) return false;
    lines->erase(lines->begin() + found);
    return true;
  }
  if (uninstalling) return false;
  size_t k = lines->size();
  if (anchor.empty()) {
    lines->push_back(line);
    return true;
  }
  const std::string a = locale.AnsiUpperCase(anchor);
  while (k > 0 && locale.AnsiUpperCase((*lines)[k - 1]).find(a) == std::string::npos) --k;
  lines->insert(lines->begin() + k, line);
  return true;
}

// The tool's lines never hold line ends or NULs.
std::string AsLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return s;
}

const char kPath[] = "C:\\D5\\Help\\delphi5.ohc";
const char kCopy[] = "C:\\D5\\Help\\copy.ohc";

enum Fault {
  kNone,
  kDiskFull,
  kFlushFails,
  kReplaceFails,
  kHeldForReading,
  kHeldForWriting,
  kFaultCount
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool uninstalling = in.ConsumeBool();
  const Fault fault = static_cast<Fault>(in.ConsumeIntegralInRange<int>(0, kFaultCount - 1));
  const size_t disk_left = in.ConsumeIntegralInRange<size_t>(0, 4096);
  const std::string line = AsLine(in.ConsumeRandomLengthString(80));
  const std::string anchor = in.ConsumeRandomLengthString(16);
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  const bool has_nul = bytes.find('\0') != std::string::npos;
  const Lines want_lines = SplitLines(bytes);

  qvn::TestPlatform t;
  t.files.MakeDirectory("C:\\D5\\Help");
  t.files.Create(kPath, bytes);

  // Reading follows the rules, in the tool's own walk (which the change log
  // names the lines by) as in the list model; a save and a second load give
  // the same lines.
  Check(qvn::HelpTextLines(bytes) == want_lines);
  {
    qvn::TStringList list;
    list.LoadFromFile(t.files, kPath);
    Check(ListLines(list) == want_lines);
    Check(list.HeldNul() == has_nul);
    if (!has_nul) {
      list.SaveToFile(t.files, kCopy);
      Check(t.files.Find(kCopy)->contents == JoinLines(want_lines));
      qvn::TStringList again;
      again.LoadFromFile(t.files, kCopy);
      Check(ListLines(again) == want_lines);
      t.files.files().erase(kCopy);
    }
  }

  // Where the comparison's shortcut answers, the plain comparison answers
  // the same, for every line of the file and the line sought.
  {
    const qvn::CaseBlindShortcut shortcut(line);
    for (const std::string& l : want_lines) {
      const qvn::CaseBlindShortcut::Answer answer = shortcut.Compare(l);
      if (answer != qvn::CaseBlindShortcut::kAskLocale)
        Check((answer == qvn::CaseBlindShortcut::kEqual) ==
              (t.locale.AnsiCompareText(l, line) == 0));
    }
  }

  // The edit, as the tool makes it.
  Lines model = want_lines;
  const bool model_changed = EditModel(t.locale, &model, line, anchor, uninstalling);
  t.system.command_line =
      uninstalling ? "qvnSetup.exe D5" : "qvnSetup.exe D5 C:\\Comp\\Lib C:\\Comp\\Help";
  switch (fault) {
    case kDiskFull:
      t.files.FillDiskAfter(disk_left);
      break;
    case kFlushFails:
      t.files.FailFlush();
      break;
    case kReplaceFails:
      t.files.FailReplace(kPath);
      break;
    case kHeldForReading:
      t.files.HoldOpen(kPath, false);
      break;
    case kHeldForWriting:
      t.files.HoldOpen(kPath, true);
      break;
    default:
      break;
  }
  const int writes_before = t.files.Find(kPath)->writes;
  bool changed = false, raised = false;
  try {
    changed = qvn::EditContentsFile(t.platform(), kPath, line, anchor);
  } catch (const qvn::Exception&) {
    raised = true;
  }

  // Whatever happened, the file is either untouched or holds exactly the
  // model's lines, and nothing else is left behind.
  const qvn::VirtualFileSystem::File* after = t.files.Find(kPath);
  Check(after != nullptr);
  Check(t.files.files().size() == 1);
  Check(t.files.open_files() == 0);
  if (raised || !changed) {
    Check(after->contents == bytes);
    Check(after->writes == writes_before);
  }
  if (raised) {
    // Only a fault, or a file whose NUL would lose its tail, stops an edit
    // that has something to change; one with nothing to change never fails
    // unless the file cannot be read.
    if (fault != kHeldForWriting) Check(model_changed);
    if (fault == kNone) Check(has_nul);
  } else {
    Check(changed == model_changed);
    if (changed) {
      Check(!has_nul);
      Check(after->contents == JoinLines(model));
      Check(after->contents != bytes);
    }
  }
  // Without a fault, an edit that changes a file without NUL always lands.
  if (fault == kNone && model_changed && !has_nul) Check(!raised && changed);
  if (fault == kHeldForWriting) Check(raised);
  return 0;
}
