/*
 * Checks EditContentsFile on files held in memory, in two ways. The fixture's tests state the
 * bytes and errors they expect by hand, and go through Edit, which sets the command line first
 * because the edit takes its mode from there; they then look at what the file holds and how often
 * it was written. The model test instead runs EditContentsFile and EditContentsFileAsList on the
 * same input through EditWith, each on a platform of its own, and asks for equal outcomes.
 */
#include "help/contents_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/exceptions.h"
#include "model/list_edit.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

using namespace std::string_literals;

const char kFile[] = "C:\\D5\\Help\\delphi5.ohi";
const char kInstall[] = "qvnSetup.exe D5 C:\\Lib C:\\Help";
// With no argument 2 the edit uninstalls; in kInstall argument 2 is C:\Lib, so it installs.
const char kUninstall[] = "qvnSetup.exe D5";

// GoogleTest makes a new fixture for each test, so no file, attribute or disk limit set in one
// test reaches the next.
class ContentsFileTest : public ::testing::Test {
 protected:
  bool Edit(const char* command_line, const std::string& line, const std::string& anchor) {
    test_.system.command_line = command_line;
    return EditContentsFile(test_.platform(), kFile, line, anchor);
  }
  // The result of Find is dereferenced unchecked, so a test must have created kFile before it
  // calls this.
  const VirtualFileSystem::File& File() { return *test_.files.Find(kFile); }

  TestPlatform test_;
};

// Each row gives the bytes before and after one edit. In the second, the last line that holds
// INDEX in any letter case is the seventh, ReIndexed, so the new line becomes the eighth, and the
// closing 9 gains a line end. A rewrite ends every line it keeps with CR LF, whatever ended it
// before.
TEST_F(ContentsFileTest, Cases) {
  const std::string kIdx = ":Index Quorvane Help =qvn.hlp";
  struct Case {
    const char* what;
    const char* mode;
    std::string before;
    std::string line, anchor;
    bool changed;
    // An empty string here does not mean unchanged: the uninstall of the only line really leaves 0
    // bytes. The flag changed decides which text is compared.
    std::string after;  // when changed
  } cases[] = {
      {"present in other letter case", kInstall, ":Base x\r\n:INDEX QUORVANE HELP =QVN.HLP\n", kIdx,
       "INDEX", false, ""},
      {"after the last line with the anchor, also inside a word, any case", kInstall,
       "1\r\n2\r\n:index a=a.hlp\r\n4\r\n5\r\n6\r\nReIndexed\r\n8\r\n9", kIdx, "INDEX", true,
       "1\r\n2\r\n:index a=a.hlp\r\n4\r\n5\r\n6\r\nReIndexed\r\n" + kIdx + "\r\n8\r\n9\r\n"},
      {"anchor in the last line", kInstall, "a\r\n:Index x\r\n", kIdx, "INDEX", true,
       "a\r\n:Index x\r\n" + kIdx + "\r\n"},
      {"no line holds the anchor: at the top", kInstall, ":Base x\n:Title y", kIdx, "INDEX", true,
       kIdx + "\r\n:Base x\r\n:Title y\r\n"},
      {"anchor into an empty file", kInstall, "", kIdx, "INDEX", true, kIdx + "\r\n"},
      {"no anchor into an empty file", kInstall, "", ":Link qvn.hlp", "", true,
       ":Link qvn.hlp\r\n"},
      {"no anchor: at the end, LF file without a final line end", kInstall, ":Link a.hlp\n:Index b",
       ":Link qvn.hlp", "", true, ":Link a.hlp\r\n:Index b\r\n:Link qvn.hlp\r\n"},
      {"lone CR file", kInstall, "a\rb\r", ":Link qvn.hlp", "", true,
       "a\r\nb\r\n:Link qvn.hlp\r\n"},
      {"trailing space is another line: install adds", kInstall, ":Link qvn.hlp \r\n",
       ":Link qvn.hlp", "", true, ":Link qvn.hlp \r\n:Link qvn.hlp\r\n"},
      {"Latin-1 anchor upper-cased by the locale", kInstall, "\xE9t\xE9\r\nx\r\n", "new",
       "\xC9T\xC9", true, "\xE9t\xE9\r\nnew\r\nx\r\n"},
      {"uninstall removes the first of two", kUninstall, "a\n:link QVN.hlp\nb\n:Link qvn.hlp",
       ":Link qvn.hlp", "", true, "a\r\nb\r\n:Link qvn.hlp\r\n"},
      {"uninstall of the only line gives 0 bytes", kUninstall, ":Link qvn.hlp", ":Link qvn.hlp", "",
       true, ""},
      {"uninstall of an absent line", kUninstall, "a\nb", ":Link qvn.hlp", "", false, ""},
      {"trailing space is another line: uninstall leaves it", kUninstall, ":Link qvn.hlp \n",
       ":Link qvn.hlp", "", false, ""},
      {"uninstall of an absent line with an anchor", kUninstall, ":Index x\r\n", kIdx, "INDEX",
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_.files.Create(kFile, c.before);
    // The cases share one path, so the count starts from zero here and the check below sees the
    // writes of this edit alone.
    test_.files.files()[kFile].writes = 0;
    EXPECT_EQ(c.changed, Edit(c.mode, c.line, c.anchor));
    EXPECT_EQ(c.changed ? c.after : c.before, File().contents);
    EXPECT_EQ(c.changed ? 1 : 0, File().writes);  // untouched: same modification time
    // The temporary file of a rewrite must be gone as well, so kFile is the only one left.
    EXPECT_EQ(1u, test_.files.files().size());
  }
}

// Each edit is made twice in a row: the first changes the file, and the second finds the line
// already absent or present and returns false.
TEST_F(ContentsFileTest, ModeIsReadAtEveryCall) {
  test_.files.Create(kFile, ":Link a\r\n:Link qvn.hlp\r\n");
  EXPECT_TRUE(Edit(kUninstall, ":Link qvn.hlp", ""));
  EXPECT_FALSE(Edit(kUninstall, ":Link qvn.hlp", ""));
  EXPECT_TRUE(Edit(kInstall, ":Link qvn.hlp", ""));
  EXPECT_FALSE(Edit(kInstall, ":Link qvn.hlp", ""));
  // An empty argument cannot be passed: the pair of quotes is skipped, and
  // the help directory takes the package directory's place.
  EXPECT_FALSE(Edit("qvnSetup.exe D5 \"\" C:\\Help", ":Link qvn.hlp", ""));
  // The line stood last, and an install without an anchor adds at the end, so removing it and
  // putting it back restores the first bytes.
  EXPECT_EQ(":Link a\r\n:Link qvn.hlp\r\n", File().contents);
}

// The file is read before the two modes part, so install and uninstall must fail with the same
// message.
TEST_F(ContentsFileTest, MissingFileIsAnOpenErrorAndNotCreated) {
  for (const char* mode : {kInstall, kUninstall}) {
    try {
      Edit(mode, ":Link qvn.hlp", "");
      ADD_FAILURE() << mode;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string("Cannot open file ") + kFile, e.Message());
    }
    // No file at all may exist, which covers a temporary one as well as kFile.
    EXPECT_TRUE(test_.files.files().empty());
  }
}

TEST_F(ContentsFileTest, UnwritableFileStaysAsItWas) {
  const std::string bytes = "a\nb";
  test_.files.Create(kFile, bytes);
  test_.files.files()[kFile].attributes |= kFileAttributeReadOnly;
  try {
    Edit(kInstall, ":Link qvn.hlp", "");
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string("Cannot create file ") + kFile, e.Message());
  }
  // Nothing to write: a read-only file is no error then.
  EXPECT_FALSE(Edit(kInstall, "b", ""));
  // Writable again, so that the next failure comes from the full disk and not from the attribute.
  test_.files.files()[kFile].attributes &= ~kFileAttributeReadOnly;

  // Removing b leaves the line a, which is written as "a\r\n": three bytes against a limit of 2.
  test_.files.FillDiskAfter(2);
  EXPECT_THROW(Edit(kUninstall, "b", ""), EWriteError);
  EXPECT_EQ(bytes, File().contents);
  EXPECT_EQ(0, File().writes);
  EXPECT_EQ(1u, test_.files.files().size());
}

TEST_F(ContentsFileTest, FileWithANulByteIsNeverRewritten) {
  // The s suffix keeps the length of the literal; built from a plain char pointer, the string
  // would end at the NUL.
  const std::string bytes = "a\r\n:Link qvn.hlp\r\nb\0\r\nafter the NUL\r\n"s;
  // The loop copies the addresses of the two arrays, so comparing mode with kInstall by pointer
  // below is enough to tell them apart.
  for (const char* mode : {kInstall, kUninstall}) {
    SCOPED_TRACE(mode);
    test_.files.Create(kFile, bytes);
    // A line that would have to be added or removed.
    const std::string line = mode == kInstall ? ":Link other.hlp" : ":Link qvn.hlp";
    try {
      Edit(mode, line, "");
      ADD_FAILURE();
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string::npos, e.Message().find(kFile)) << e.Message();
    }
    EXPECT_EQ(bytes, File().contents);
    EXPECT_EQ(0, File().writes);
    EXPECT_EQ(0, test_.files.temp_files_created());  // refused before any was made
  }
  // Edits that need no rewrite behave as for any file.
  EXPECT_FALSE(Edit(kInstall, ":Link qvn.hlp", ""));
  // Lines after the NUL are not seen, so this one counts as absent and the uninstall has nothing
  // to do.
  EXPECT_FALSE(Edit(kUninstall, "after the NUL", ""));
  EXPECT_EQ(bytes, File().contents);
}

// A locale that ignores the control characters 0x01, CR and LF, as the
// system may, and takes the sharp s (0xDF) for "ss", so that lines whose
// bytes and lengths differ compare equal, also to a text that runs over a
// line end.
class IgnoringLocale : public TestLocale {
 public:
  // Both sides are stripped, so "xy" equals "x\x01y" and a difference in length proves nothing.
  // "s\r\xDF" strips to "sss": a search that let a candidate run past the CR would find a line
  // that is not there.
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

// What one edit leaves behind, so that two implementations can be compared field by field; writes
// and files also show a needless rewrite or a temporary file left over.
struct Outcome {
  bool changed = false;
  std::string error;  // the message of what was raised, if anything
  std::string bytes;
  int writes = 0;
  size_t files = 0;
};

// Takes the edit as a function pointer, so that both implementations meet the same conditions.
// Platform, locale and file are new at each call, and nothing carries over from one edit to the
// next.
Outcome EditWith(bool (*edit)(Platform&, const std::string&, const std::string&, const std::string&,
                              BeforeReplace*),
                 bool double_byte, const std::string& bytes, const char* mode,
                 const std::string& line, const std::string& anchor) {
  TestPlatform test;
  IgnoringLocale locale;
  locale.double_byte = double_byte;
  Platform platform = test.With(test.registry, test.files, locale);
  test.files.Create(kFile, bytes);
  test.system.command_line = mode;
  Outcome outcome;
  try {
    // A call through a function pointer has no default arguments, so the null before is passed in
    // full.
    outcome.changed = edit(platform, kFile, line, anchor, nullptr);
  } catch (const Exception& e) {
    // An error is part of the outcome: it is kept as text, changed stays false, and the state of
    // the file is still recorded below.
    outcome.error = e.Message();
  }
  outcome.bytes = test.files.Find(kFile)->contents;
  outcome.writes = test.files.Find(kFile)->writes;
  outcome.files = test.files.files().size();
  return outcome;
}

// Files of every kind of line end, with the line in any letter case, twice,
// at the top, the bottom and in between, without a last line end, with a
// NUL before or after it, long enough for many rows of the fast walk and
// for the write buffer, each with every line and anchor, on install and
// uninstall, in a single-byte and a double-byte code page: the edit leaves
// the bytes that the list model leaves, and answers as it does.
TEST(ContentsFileModelTest, TheSameBytesAsTheListModel) {
  // 71,680 bytes, more than the 65,536 of the write buffer, so this line alone cannot fit into it.
  const std::string long_line(70 * 1024, 'L');
  // The row of 15 a's puts a CR LF on bytes 15 and 16, and the 13 b's put another on bytes 31 and
  // 32, each across a multiple of 16. Rows with a NUL need the s suffix to keep what follows it.
  const std::vector<std::string> files = {
      "",
      "\r\n",
      "\n\r",
      ":Link qvn.hlp",
      ":link QVN.HLP\r\n",
      "a\r\n:Link qvn.hlp\r\nb\r\n:LINK qvn.hlp\r\nIndex c\r\n",
      "a\n:Link qvn.hlp\nb\n:Index x\n",
      "a\r:Link qvn.hlp\rIndex\r",
      "a\r\n:Link qvn.hlp\nb\r:Index\n\r\r\nend",
      ":Index Quorvane Help =qvn.hlp\r\n" + std::string(40, 'x') + "\r\n:Link qvn.hlp",
      "x\r\n\0:Link qvn.hlp\r\nindex\r\n"s,
      "x\r\n:Link qvn.hlp\r\nindex\0\r\n"s,
      "x\r\n:Link qvn.hlp\r\n\0"s,
      ":Link\x01 qvn.hlp\r\n:Link qvn.hlp\r\n",
      "x\x01y\r\n\xE9t\xE9\r\n\x82\xA0:Link qvn.hlp\r\n\x82\x60index\r\n",
      std::string(15, 'a') + "\r\n" + std::string(13, 'b') + "\r\r\n:Link qvn.hlp\r" +
          "\n:index\r\n",
      "s\r\xDF\r\nsss\r\n",
      "head\r\n" + long_line + "\r\n:Link qvn.hlp\r\nIndex\r\n" + long_line + "\n" + long_line,
  };
  // The empty line matches a blank one, and "x\x01y" and "xy" are equal to IgnoringLocale.
  const std::string lines[] = {":Link qvn.hlp",
                               ":LINK QVN.hlp",
                               ":Index Quorvane Help =qvn.hlp",
                               "",
                               "x\x01y",
                               "xy",
                               "\xC9T\xC9",
                               "sss",
                               long_line};
  const std::string anchors[] = {"", "INDEX", "LINK", "\xC9T\xC9", "nowhere"};
  int edits = 0;
  for (bool double_byte : {false, true}) {
    for (const std::string& bytes : files) {
      for (const std::string& line : lines) {
        for (const std::string& anchor : anchors) {
          for (const char* mode : {kInstall, kUninstall}) {
            const Outcome want =
                EditWith(EditContentsFileAsList, double_byte, bytes, mode, line, anchor);
            const Outcome got = EditWith(EditContentsFile, double_byte, bytes, mode, line, anchor);
            // Cuts the texts short, since some run to 70 KiB and more; it is called only when an
            // assertion fails.
            const auto show = [&] {
              return testing::PrintToString(bytes.substr(0, 80)) + " line " +
                     testing::PrintToString(line.substr(0, 40)) + " anchor " + anchor + " " + mode +
                     (double_byte ? " (932)" : "");
            };
            ASSERT_EQ(want.error, got.error) << show();
            ASSERT_EQ(want.changed, got.changed) << show();
            // With both ends given, mismatch stops at the shorter text. The sizes are compared as
            // well, because extra bytes at the end of got would otherwise go unnoticed.
            const auto differ = std::mismatch(want.bytes.begin(), want.bytes.end(),
                                              got.bytes.begin(), got.bytes.end());
            ASSERT_EQ(want.bytes.size(), got.bytes.size()) << show();
            ASSERT_TRUE(differ.first == want.bytes.end())
                << "first difference at byte " << (differ.first - want.bytes.begin()) << ": "
                << show();
            ASSERT_EQ(want.writes, got.writes) << show();
            ASSERT_EQ(want.files, got.files) << show();
            ++edits;
          }
        }
      }
    }
  }
  // Two code pages, 18 files, 9 lines, 5 anchors and 2 modes make 3240 comparisons. Whoever adds a
  // file, line or anchor above must change its factor here.
  EXPECT_EQ(2 * 18 * 9 * 5 * 2, edits);
}

}  // namespace
}  // namespace qvn
