// The help file edit against its list model, differentially: the same file
// and the same edit go to EditContentsFile, which edits the bytes as read,
// and to the list model (tests/model), which splits the file into a list
// of lines, edits the list and joins it again; the fuzzer fails on the first
// byte in which their files differ, and on any other difference in what
// they answer. The files are made of the lines that matter: the line in
// any letter case and spelt with bytes a locale ignores, the anchor, short
// and long others, with CR LF, lone CRs, lone LFs and LF CR, mixed or
// alone, a last line without a line end, NULs before and after the line,
// in a single-byte and a double-byte code page.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/exceptions.h"
#include "help/contents_file.h"
#include "model/list_edit.h"
#include "testing/test_platform.h"

namespace {

// Ignores the control character 0x01, CR and LF, as the system may, and
// takes the sharp s (0xDF) for "SS": equal lines whose bytes and lengths
// differ, also texts that run over a line end. Letters fold as the test
// locale folds them.
class IgnoringLocale : public qvn::TestLocale {
 public:
  int AnsiCompareText(const std::string& a, const std::string& b) override {
    return TestLocale::AnsiCompareText(Strip(a), Strip(b));
  }

 private:
  static std::string Strip(const std::string& s) {
    std::string stripped;
    for (char c : s) {
      if (c == '\xDF')
        stripped += "ss";
      else if (c != '\x01' && c != '\r' && c != '\n')
        stripped += c;
    }
    return stripped;
  }
};

const char kPath[] = "C:\\D5\\Help\\delphi5.ohi";

struct Outcome {
  bool changed = false;
  std::string error;
  std::string bytes;
  int writes = 0;
  size_t files = 0;
};

using Edit = bool (*)(qvn::Platform&, const std::string&, const std::string&, const std::string&,
                      qvn::BeforeReplace*);

Outcome Run(Edit edit, int locale_kind, const std::string& bytes, bool uninstalling,
            const std::string& line, const std::string& anchor) {
  qvn::TestPlatform test;
  qvn::TestLocale plain;
  IgnoringLocale ignoring;
  qvn::TestLocale& locale = locale_kind == 2 ? ignoring : plain;
  locale.double_byte = locale_kind == 1;
  qvn::Platform platform = test.With(test.registry, test.files, locale);
  test.files.Create(kPath, bytes);
  test.system.command_line =
      uninstalling ? "qvnSetup.exe D5" : "qvnSetup.exe D5 C:\\Comp\\Lib C:\\Comp\\Help";
  Outcome outcome;
  try {
    outcome.changed = edit(platform, kPath, line, anchor, nullptr);
  } catch (const qvn::Exception& e) {
    outcome.error = e.Message();
  }
  const qvn::VirtualFileSystem::File* file = test.files.Find(kPath);
  if (file) {
    outcome.bytes = file->contents;
    outcome.writes = file->writes;
  }
  outcome.files = test.files.files().size();
  return outcome;
}

void Fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "help_edit_fuzzer: %s%s\n", what, detail.c_str());
  abort();
}

// Letters of text in either case, by the bits of flips.
std::string InSomeCase(std::string text, uint64_t flips) {
  for (char& c : text) {
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'z') {
      if (flips & 1) c = static_cast<char>(c ^ 0x20);
      flips = (flips >> 1) | (flips << 63);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool uninstalling = in.ConsumeBool();
  const int locale_kind = in.ConsumeIntegralInRange<int>(0, 2);
  const char* const kLines[] = {":Link qvn.hlp", ":Index Quorvane Help =qvn.hlp",
                                ":Include qvn.toc", ":INCLUDE C:\\D4\\Help\\delphi4.cfg", "sss"};
  const char* const kAnchors[] = {"", "INDEX", "INCLUDE", "LINK", "TITLE", "\xC9T\xC9"};
  std::string line = in.ConsumeBool() ? kLines[in.ConsumeIntegralInRange<int>(0, 4)]
                                      : in.ConsumeRandomLengthString(24);
  for (char& c : line)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';  // the tool's lines hold none
  const std::string anchor = in.ConsumeBool() ? kAnchors[in.ConsumeIntegralInRange<int>(0, 5)]
                                              : in.ConsumeRandomLengthString(6);
  // One kind of line end for the whole file, or a mix.
  const char* const kEnds[] = {"\r\n", "\r", "\n", "\n\r", ""};
  const int file_end = in.ConsumeIntegralInRange<int>(0, 5);
  const bool cut_last_end = in.ConsumeBool();
  std::string bytes;
  while (in.remaining_bytes() > 0 && bytes.size() < 16384) {
    const uint8_t kind = in.ConsumeIntegral<uint8_t>();
    std::string piece;
    switch (kind % 10) {
      case 0:
      case 1:
        piece = InSomeCase(line, in.ConsumeIntegral<uint64_t>());  // duplicates in any case
        break;
      case 2: {
        // The line, or a part of it (lines that start alike and differ in
        // length), with a byte the ignoring locale passes over or with
        // "ss" as the sharp s: equal there in other bytes and lengths,
        // also to a text that runs over a line end.
        piece = InSomeCase(line, in.ConsumeIntegral<uint64_t>());
        const size_t from = in.ConsumeIntegralInRange<size_t>(0, piece.size());
        piece = piece.substr(in.ConsumeBool() ? 0 : from, in.ConsumeBool() ? from : piece.size());
        const size_t ss = piece.find("ss");
        if (ss != std::string::npos && in.ConsumeBool())
          piece.replace(ss, 2, "\xDF");
        else if (in.ConsumeBool())
          piece.insert(in.ConsumeIntegralInRange<size_t>(0, piece.size()), 1, '\x01');
        break;
      }
      case 3:
        piece =
            InSomeCase(":Index Other Help =other.hlp " + anchor, in.ConsumeIntegral<uint64_t>());
        break;
      case 4:
        piece = std::string(in.ConsumeIntegralInRange<size_t>(0, 40), 'x');
        break;
      case 5:
        piece = std::string(1, '\0');  // a NUL, before or after the line
        break;
      case 6:
        piece = "\x82\xA0\x82";  // a lead byte that takes the next one
        break;
      default:
        piece = in.ConsumeRandomLengthString(12);
        break;
    }
    bytes += piece;
    bytes += kEnds[file_end < 5 ? file_end : in.ConsumeIntegralInRange<int>(0, 4)];
  }
  // A last line without a line end.
  if (cut_last_end)
    while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n')) bytes.pop_back();

  const Outcome want =
      Run(qvn::EditContentsFileAsList, locale_kind, bytes, uninstalling, line, anchor);
  const Outcome got = Run(qvn::EditContentsFile, locale_kind, bytes, uninstalling, line, anchor);
  if (want.error != got.error) Fail("raised differently: ", want.error + " | " + got.error);
  if (want.changed != got.changed) Fail("changed differently");
  const size_t common = std::min(want.bytes.size(), got.bytes.size());
  for (size_t i = 0; i < common; ++i)
    if (want.bytes[i] != got.bytes[i]) Fail("first difference at byte ", std::to_string(i));
  if (want.bytes.size() != got.bytes.size())
    Fail("the files differ in length from byte ", std::to_string(common));
  if (want.writes != got.writes) Fail("written a different number of times");
  if (want.files != got.files) Fail("left a different number of files");
  return 0;
}
