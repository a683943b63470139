#include "model/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exceptions.h"
#include "testing/line_end_cases.h"
#include "testing/test_locales.h"
#include "testing/test_platform.h"
#include "testing/unreadable_files.h"

namespace qvn {
namespace {

const char kPath[] = "C:\\D5\\Help\\delphi5.ohc";

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

TEST(StringListTest, LoadSplitsAtEveryKindOfLineEnd) {
  for (const LineEndCase& c : LineEndCases()) {
    VirtualFileSystem files;
    files.Create(kPath, c.bytes);
    TStringList list;
    list.LoadFromFile(files, kPath);
    EXPECT_EQ(c.lines, Lines(list)) << testing::PrintToString(c.bytes);
    EXPECT_EQ(c.bytes.find('\0') != std::string::npos, list.HeldNul());
  }
}

TEST(StringListTest, LoadReplacesEarlierLines) {
  VirtualFileSystem files;
  files.Create(kPath, "x\r\ny");
  TStringList list;
  list.Add("old");
  list.LoadFromFile(files, kPath);
  EXPECT_EQ(std::vector<std::string>({"x", "y"}), Lines(list));
}

TEST(StringListTest, SaveWritesCrLfAfterEveryLine) {
  VirtualFileSystem files;
  files.Create(kPath, "a\nb");
  TStringList list;
  list.LoadFromFile(files, kPath);
  list.Insert(0, "top");
  list.Insert(3, "end ");
  list.Add("");
  list.Delete(1);
  list.Insert(1, "\xE4");
  list.SaveToFile(files, kPath);
  EXPECT_EQ("top\r\n\xE4\r\nb\r\nend \r\n\r\n", files.Find(kPath)->contents);

  while (list.Count() > 0) list.Delete(0);
  list.SaveToFile(files, kPath);
  EXPECT_EQ("", files.Find(kPath)->contents);
  EXPECT_EQ(1u, files.files().size());  // no temporary file left behind
}

TEST(StringListTest, SaveCreatesAMissingFile) {
  VirtualFileSystem files;
  files.MakeDirectory("C:\\D5\\Help");
  TStringList list;
  list.Add("x");
  list.SaveToFile(files, kPath);
  EXPECT_EQ("x\r\n", files.Find(kPath)->contents);
}

TEST(StringListTest, LinesOutliveTheirSources) {
  TStringList list;
  {
    std::string s(100, 'x');
    list.Add(s);
    list.Insert(0, std::string(3, 'y'));
  }
  for (int i = 0; i < 1000; ++i) list.Add(std::to_string(i));
  EXPECT_EQ(std::string(3, 'y'), list[0]);
  EXPECT_EQ(std::string(100, 'x'), list[1]);
  EXPECT_EQ("999", list[1001]);
}

TEST(StringListTest, IndexOfUsesTheLocaleComparison) {
  TestLocale locale;
  VirtualFileSystem files;
  files.Create(kPath, ":Link qvn.hlp \r\n:LINK QVN.HLP\r\n:link qvn.hlp\r\n");
  TStringList list;
  list.LoadFromFile(files, kPath);
  const struct {
    const char* line;
    int index;
  } cases[] = {
      {":Link qvn.hlp", 1},
      {":link QVN.hlp ", 0},
      {":Link qvn", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.index, list.IndexOf(locale, c.line)) << c.line;
}

TEST(StringListTest, IndexOfAsksTheLocaleWhereTheBytesLeaveItOpen) {
  VirtualFileSystem files;
  files.Create(kPath, "2 Topic one\r\n:LINK QVN.HLP\r\n:Link\x01 qvn.hlp\r\n:Link qvn.hlp\r\n");
  TStringList list;
  list.LoadFromFile(files, kPath);
  const struct {
    const char* line;
    int index;
    size_t calls;
  } cases[] = {
      // Line 0 differs in a letter, line 1 only in case (the locale says
      // unequal), line 2 only by the ignored character (the locale says
      // equal).
      {":Link qvn.hlp", 2, 2},
      {":LINK QVN.HLP", 1, 0},  // the same bytes
      {":Link qvn", -1, 1},     // line 2 alone holds a byte the bytes cannot judge
  };
  for (const auto& c : cases) {
    StrictLocale locale;
    EXPECT_EQ(c.index, list.IndexOf(locale, c.line)) << c.line;
    EXPECT_EQ(c.calls, locale.asked.size()) << c.line;
  }
}

TEST(StringListTest, AnAddedLineTheBytesCannotJudgeGoesToTheLocale) {
  StrictLocale locale;
  VirtualFileSystem files;
  files.Create(kPath, "2 Topic one\r\n");  // printable alone
  TStringList list;
  list.LoadFromFile(files, kPath);
  list.Add(":Link\x01 qvn.hlp");
  EXPECT_EQ(1, list.IndexOf(locale, ":Link qvn.hlp"));
}

TEST(StringListTest, SavesEditedCrLfAndMixedFilesLineByLine) {
  VirtualFileSystem files;
  files.Create(kPath, "a\r\nb\r\nc\r\nd\ne\rf\r\n\r\ng");
  TStringList list;
  list.LoadFromFile(files, kPath);
  list.Insert(2, "new");
  list.Delete(0);
  list.Add("");
  list.SaveToFile(files, kPath);
  EXPECT_EQ("b\r\nnew\r\nc\r\nd\r\ne\r\nf\r\n\r\ng\r\n\r\n", files.Find(kPath)->contents);
}

TEST(StringListTest, IndexOutOfBoundsIsAnException) {
  TStringList list;
  list.Add("a");
  EXPECT_THROW(list.Get(1), Exception);
  EXPECT_THROW(list.Delete(-1), Exception);
  EXPECT_THROW(list.Insert(2, "b"), Exception);
  list.Insert(1, "b");
  EXPECT_EQ("b", list[1]);
}

// The message is the same whatever the cause; the code tells the cause.
// Memory running out, and a file too long for a string, are such failures
// too: the file is named, never a library fault that names nothing.
TEST(StringListTest, LoadFailuresRaiseEFOpenErrorWithTheCode) {
  VirtualFileSystem files;
  const std::vector<UnreadableFile> cases = MakeUnreadableFiles(&files, kPath);
  for (const auto& c : cases) {
    TStringList list;
    try {
      list.LoadFromFile(files, c.path);
      ADD_FAILURE() << c.path;
    } catch (const EFOpenError& e) {
      EXPECT_EQ("Cannot open file " + c.path, e.Message());
      EXPECT_EQ(c.error, e.Error()) << c.path;
    }
  }
  EXPECT_FALSE(files.Exists("C:\\missing.ohc"));
}

// A rewrite that fails at any step leaves the old file byte for byte, with
// its modification time, and no temporary file.
TEST(StringListTest, FailedSaveKeepsTheOldFile) {
  const std::string old_bytes = "one\nTwo\r\nthree";
  const std::string create = std::string("Cannot create file ") + kPath;
  const std::string write = "Stream write error";
  struct Case {
    const char* what;
    void (*inject)(VirtualFileSystem&);
    std::string message;
    Win32Error error;
  } cases[] = {
      {"read-only", [](VirtualFileSystem& f) { f.files()[kPath].attributes |= 1; }, create,
       kErrorAccessDenied},
      {"held open for reading", [](VirtualFileSystem& f) { f.HoldOpen(kPath, false); }, create,
       kErrorSharingViolation},
      {"held open for writing", [](VirtualFileSystem& f) { f.HoldOpen(kPath, true); }, create,
       kErrorSharingViolation},
      {"no new file in the directory",
       [](VirtualFileSystem& f) { f.FailCreateIn("C:\\D5\\Help\\"); }, create, kErrorAccessDenied},
      {"disk full at once", [](VirtualFileSystem& f) { f.FillDiskAfter(0); }, write,
       kErrorDiskFull},
      {"disk full part-way", [](VirtualFileSystem& f) { f.FillDiskAfter(7); }, write,
       kErrorDiskFull},
      {"disk full on the last byte", [](VirtualFileSystem& f) { f.FillDiskAfter(20); }, write,
       kErrorDiskFull},
      {"flush fails", [](VirtualFileSystem& f) { f.FailFlush(kErrorInvalidHandle); }, write,
       kErrorInvalidHandle},
      {"replace fails", [](VirtualFileSystem& f) { f.FailReplace(kPath); }, create,
       kErrorAccessDenied},
  };
  for (const Case& c : cases) {
    VirtualFileSystem files;
    files.Create(kPath, old_bytes);
    TStringList list;
    list.LoadFromFile(files, kPath);
    list.Add("four");  // 21 bytes to write
    c.inject(files);
    const VirtualFileSystem::File before = *files.Find(kPath);
    try {
      list.SaveToFile(files, kPath);
      ADD_FAILURE() << c.what;
    } catch (const EStreamError& e) {
      EXPECT_EQ(c.message, e.Message()) << c.what;
      EXPECT_EQ(c.error, e.Error()) << c.what;
    }
    const VirtualFileSystem::File* after = files.Find(kPath);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(old_bytes, after->contents) << c.what;
    EXPECT_EQ(before.attributes, after->attributes) << c.what;
    EXPECT_EQ(before.writes, after->writes) << c.what;
    EXPECT_EQ(1u, files.files().size()) << c.what;
    EXPECT_EQ(0, files.open_files()) << c.what;
  }
}

TEST(StringListTest, SaveReplacesInOneStepKeepingAttributes) {
  VirtualFileSystem files;
  files.Create(kPath, "a");
  files.files()[kPath].attributes = kFileAttributeArchive | kFileAttributeHidden;
  TStringList list;
  list.LoadFromFile(files, kPath);
  list.Add("b");
  list.SaveToFile(files, kPath);
  EXPECT_EQ("a\r\nb\r\n", files.Find(kPath)->contents);
  EXPECT_EQ(kFileAttributeArchive | kFileAttributeHidden, files.Find(kPath)->attributes);
  EXPECT_EQ(1, files.temp_files_created());
  EXPECT_EQ(1u, files.files().size());
}

TEST(StringListTest, LongLinesPassTheWriteBuffer) {
  VirtualFileSystem files;
  files.MakeDirectory("C:\\D5\\Help");
  TStringList list;
  const std::string long_line(200 * 1024, 'L');
  list.Add("short");
  list.Add(long_line);
  list.Add("tail");
  list.SaveToFile(files, kPath);
  EXPECT_EQ("short\r\n" + long_line + "\r\ntail\r\n", files.Find(kPath)->contents);
}

}  // namespace
}  // namespace qvn
