#include "journal/journal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/file_rewrite.h"
#include "journal/journal_file_system.h"
#include "journal/journal_platform.h"
#include "journal/journal_registry.h"
#include "model/string_list.h"
#include "testing/log_lines.h"
#include "testing/string_file.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
const char kKey[] = "Software\\Borland\\Delphi\\5.0\\Library";

std::string Sz(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

// --- The registry overlay ---------------------------------------------------

class JournalRegistryTest : public ::testing::Test {
 protected:
  JournalRegistryTest() {
    test_.registry.PutString(kHkcu, kKey, "Search Path", "$(DELPHI)\\Lib");
    test_.registry.PutString(kHkcu, kKey, "Browsing Path", "$(DELPHI)\\Source");
  }
  RegistryKey Open(const std::string& path = kKey, uint32_t access = kKeyAllAccess) {
    RegistryKey key = 0;
    EXPECT_EQ(kErrorSuccess, dry_.OpenKey(kHkcu, path, access, &key));
    return key;
  }
  std::string Read(RegistryKey key, const std::string& name) {
    uint32_t type = 0;
    std::string data;
    const Win32Error rc = dry_.QueryValue(key, name, &type, &data);
    if (rc == kErrorFileNotFound) return "<missing>";
    EXPECT_EQ(kErrorSuccess, rc);
    return data;
  }
  std::vector<std::string> Names(RegistryKey key) {
    std::vector<std::string> names;
    EXPECT_EQ(kErrorSuccess, dry_.GetValueNames(key, &names));
    return names;
  }
  // The real registry is as it was set up.
  void ExpectUntouched() {
    EXPECT_EQ(2u, test_.registry.Values(kHkcu, kKey).size());
    EXPECT_EQ(Sz("$(DELPHI)\\Lib"), test_.registry.Get(kHkcu, kKey, "Search Path")->data);
    EXPECT_EQ(Sz("$(DELPHI)\\Source"), test_.registry.Get(kHkcu, kKey, "Browsing Path")->data);
  }

  TestPlatform test_;
  std::string log_;
  Journal journal_{test_.locale, std::make_unique<StringFile>(&log_)};
  JournalRegistry dry_{test_.registry, test_.locale, journal_, true};
};

TEST_F(JournalRegistryTest, ReadsAfterWritesSeeTheWrittenData) {
  const RegistryKey key = Open();
  EXPECT_EQ(kErrorSuccess, dry_.SetValue(key, "Search Path", kRegSz, Sz("$(DELPHI)\\Lib;C:\\Q")));
  EXPECT_EQ(kErrorSuccess, dry_.SetValue(key, "New", kRegExpandSz, Sz("x")));
  EXPECT_EQ(Sz("$(DELPHI)\\Lib;C:\\Q"), Read(key, "SEARCH PATH"));
  EXPECT_EQ(Sz("x"), Read(key, "New"));
  // Another handle of the same key, spelt otherwise, sees the same values.
  const RegistryKey again = Open("SOFTWARE\\Borland\\Delphi\\5.0\\LIBRARY", kKeyRead);
  EXPECT_EQ(Sz("$(DELPHI)\\Lib;C:\\Q"), Read(again, "Search Path"));
  // A new name comes after the real ones.
  EXPECT_EQ(std::vector<std::string>({"Browsing Path", "Search Path", "New"}), Names(again));
  uint32_t type = 0;
  std::string data;
  EXPECT_EQ(kErrorSuccess, dry_.QueryValue(key, "New", &type, &data));
  EXPECT_EQ(kRegExpandSz, type);
  dry_.CloseKey(key);
  dry_.CloseKey(again);
  ExpectUntouched();
  EXPECT_EQ(0, test_.registry.open_keys());
}

TEST_F(JournalRegistryTest, DeletesHideTheValueUntilItIsWrittenAgain) {
  const RegistryKey key = Open();
  EXPECT_EQ(kErrorSuccess, dry_.DeleteValue(key, "browsing path"));
  EXPECT_EQ("<missing>", Read(key, "Browsing Path"));
  EXPECT_EQ(std::vector<std::string>({"Search Path"}), Names(key));
  EXPECT_EQ(kErrorFileNotFound, dry_.DeleteValue(key, "Browsing Path"));
  EXPECT_EQ(kErrorFileNotFound, dry_.DeleteValue(key, "Never There"));
  EXPECT_EQ(kErrorSuccess, dry_.SetValue(key, "Browsing Path", kRegSz, Sz("C:\\B")));
  EXPECT_EQ(Sz("C:\\B"), Read(key, "Browsing Path"));
  // Back in its old place: it is the real value, written again.
  EXPECT_EQ(std::vector<std::string>({"Browsing Path", "Search Path"}), Names(key));
  dry_.CloseKey(key);
  ExpectUntouched();
  EXPECT_EQ(
      std::vector<std::string>({"registry HKCU\\" + std::string(kKey) +
                                    ", \"browsing path\": REG_SZ \"$(DELPHI)\\Source\" -> deleted",
                                "registry HKCU\\" + std::string(kKey) +
                                    ", \"Browsing Path\": none -> REG_SZ \"C:\\B\""}),
      Changes(log_));
}

// The names the registry could read, with the dry run's changes on them,
// and its error; a key that cannot be queried lists nothing, as in a real
// run.
TEST_F(JournalRegistryTest, NamesThatCouldBeReadTakeTheDryRunsChanges) {
  test_.registry.PutString(kHkcu, kKey, "Unreadable", "x");
  test_.registry.FailValueName(kHkcu, kKey, "Unreadable", kErrorAccessDenied);
  const RegistryKey key = Open();
  EXPECT_EQ(kErrorSuccess, dry_.DeleteValue(key, "Browsing Path"));
  EXPECT_EQ(kErrorSuccess, dry_.SetValue(key, "New", kRegSz, Sz("x")));
  std::vector<std::string> names;
  EXPECT_EQ(kErrorAccessDenied, dry_.GetValueNames(key, &names));
  EXPECT_EQ(std::vector<std::string>({"Search Path", "New"}), names);
  test_.registry.FailValueName(kHkcu, kKey, "", kErrorKeyDeleted);
  EXPECT_EQ(kErrorKeyDeleted, dry_.GetValueNames(key, &names));
  EXPECT_EQ(std::vector<std::string>(), names);
  dry_.CloseKey(key);
}

TEST_F(JournalRegistryTest, WideAndAnsiCallsSeeEachOthersWrites) {
  const RegistryKey key = Open();
  const std::u16string path = u"$(DELPHI)\\Lib;C:\\\u65e5\u672c";
  const std::u16string written = path + u'\0';
  ASSERT_EQ(kErrorSuccess, dry_.SetValueW(key, "Search Path", kRegSz, written));
  EXPECT_EQ(kErrorSuccess, dry_.SetValue(key, "Browsing Path", kRegSz, Sz("C:\\Caf\xe9")));
  uint32_t type = 0;
  std::u16string wide;
  ASSERT_EQ(kErrorSuccess, dry_.QueryValueW(key, "Search Path", &type, &wide));
  EXPECT_EQ(written, wide);
  // The ANSI view holds what the code page can.
  EXPECT_EQ(Sz("$(DELPHI)\\Lib;C:\\??"), Read(key, "Search Path"));
  ASSERT_EQ(kErrorSuccess, dry_.QueryValueW(key, "Browsing Path", &type, &wide));
  EXPECT_EQ(std::u16string(u"C:\\Caf\u00e9") + u'\0', wide);
  dry_.CloseKey(key);
  ExpectUntouched();
  // The log has the text as written, every character of it.
  EXPECT_EQ("registry HKCU\\" + std::string(kKey) +
                ", \"Search Path\": REG_SZ \"$(DELPHI)\\Lib\" -> REG_SZ "
                "\"$(DELPHI)\\Lib;C:\\\xe6\x97\xa5\xe6\x9c\xac\"",
            Changes(log_).front());
}

TEST_F(JournalRegistryTest, AKeyOpenedToReadRefusesWritesAsWindowsDoes) {
  const RegistryKey key = Open(kKey, kKeyRead);
  EXPECT_EQ(kErrorAccessDenied, dry_.SetValue(key, "Search Path", kRegSz, Sz("x")));
  EXPECT_EQ(kErrorAccessDenied, dry_.DeleteValue(key, "Search Path"));
  EXPECT_EQ(Sz("$(DELPHI)\\Lib"), Read(key, "Search Path"));
  dry_.CloseKey(key);
  EXPECT_EQ(std::vector<std::string>(), Changes(log_));
}

TEST_F(JournalRegistryTest, ARealRunWritesAndLogsOnlyWhatChanged) {
  JournalRegistry real(test_.registry, test_.locale, journal_, false);
  RegistryKey key = 0;
  ASSERT_EQ(kErrorSuccess, real.OpenKey(kHkcu, kKey, kKeyAllAccess, &key));
  EXPECT_EQ(kErrorSuccess, real.SetValue(key, "Search Path", kRegSz, Sz("$(DELPHI)\\Lib")));
  EXPECT_EQ(kErrorSuccess, real.SetValue(key, "Browsing Path", kRegSz, Sz("")));
  EXPECT_EQ(kErrorSuccess, real.DeleteValue(key, "Search Path"));
  EXPECT_EQ(kErrorFileNotFound, real.DeleteValue(key, "Search Path"));
  real.CloseKey(key);
  EXPECT_EQ(nullptr, test_.registry.Get(kHkcu, kKey, "Search Path"));
  EXPECT_EQ(Sz(""), test_.registry.Get(kHkcu, kKey, "Browsing Path")->data);
  // The unchanged write is no change.
  const std::string where = "registry HKCU\\" + std::string(kKey);
  EXPECT_EQ(std::vector<std::string>(
                {where + ", \"Browsing Path\": REG_SZ \"$(DELPHI)\\Source\" -> REG_SZ \"\"",
                 where + ", \"Search Path\": REG_SZ \"$(DELPHI)\\Lib\" -> deleted"}),
            Changes(log_));
}

// --- The file overlay -------------------------------------------------------

class JournalFileSystemTest : public ::testing::Test {
 protected:
  JournalFileSystemTest() { test_.files.Create(kFile, "one\r\ntwo\r\n"); }
  void Save(const std::vector<std::string>& lines) {
    TStringList list;
    for (const std::string& line : lines) list.Add(line);
    list.SaveToFile(dry_, kFile);
  }
  std::vector<std::string> Load() {
    TStringList list;
    list.LoadFromFile(dry_, kFile);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
    return lines;
  }
  // The disk holds the file as it was and nothing else; temp_files of its
  // own were made (by a real run) and are gone again.
  void ExpectUntouched(int temp_files = 0) {
    ASSERT_TRUE(test_.files.Exists(kFile));
    EXPECT_EQ("one\r\ntwo\r\n", test_.files.Find(kFile)->contents);
    EXPECT_EQ(0, test_.files.Find(kFile)->writes);
    EXPECT_EQ(temp_files, test_.files.temp_files_created());
    EXPECT_EQ(1u, test_.files.files().size());
  }

  static constexpr char kFile[] = "C:\\Help\\delphi5.ohi";
  TestPlatform test_;
  std::string log_;
  Journal journal_{test_.locale, std::make_unique<StringFile>(&log_)};
  JournalFileSystem dry_{test_.files, test_.locale, journal_, true};
};

TEST_F(JournalFileSystemTest, RewritesStayInMemoryAndLaterReadsSeeThem) {
  Save({"one", "new", "two"});
  EXPECT_EQ(std::vector<std::string>({"one", "new", "two"}), Load());
  // A second rewrite starts from the first.
  Save({"one", "new"});
  EXPECT_EQ(std::vector<std::string>({"one", "new"}), Load());
  EXPECT_EQ(kFileAttributeArchive, dry_.GetFileAttributes(kFile));
  EXPECT_EQ(0, dry_.CheckWritable(kFile));
  ExpectUntouched();
  EXPECT_EQ(std::vector<std::string>({"file C:\\Help\\delphi5.ohi, line 2 added: \"new\"",
                                      "file C:\\Help\\delphi5.ohi, line 3 removed: \"two\""}),
            Changes(log_));
}

TEST_F(JournalFileSystemTest, DeletesHideTheFile) {
  Save({"changed"});
  EXPECT_EQ(kErrorSuccess, dry_.DeleteFile(kFile));
  EXPECT_EQ(kErrorFileNotFound, dry_.DeleteFile(kFile));
  std::string bytes;
  EXPECT_EQ(kErrorFileNotFound, dry_.ReadWholeFile(kFile, &bytes));
  EXPECT_EQ(kInvalidFileAttributes, dry_.GetFileAttributes(kFile));
  EXPECT_EQ(kErrorFileNotFound, dry_.CheckWritable(kFile));
  ExpectUntouched();
  EXPECT_EQ("file C:\\Help\\delphi5.ohi deleted", Changes(log_).back());
}

TEST_F(JournalFileSystemTest, DeletesThatWindowsWouldRefuseAreRefused) {
  test_.files.Create("C:\\Help\\readonly.gid", "gid");
  test_.files.files()["C:\\Help\\readonly.gid"].attributes |= kFileAttributeReadOnly;
  test_.files.Create("C:\\Help\\held.gid", "gid");
  test_.files.HoldOpen("C:\\Help\\held.gid", false);
  test_.files.MakeDirectory("C:\\Help\\folder.gid");
  const struct {
    const char* path;
    Win32Error error;
  } cases[] = {
      {"C:\\Help\\readonly.gid", kErrorAccessDenied},
      {"C:\\Help\\held.gid", kErrorSharingViolation},
      {"C:\\Help\\folder.gid", kErrorAccessDenied},
      {"C:\\Help\\missing.gid", kErrorFileNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error, dry_.DeleteFile(c.path)) << c.path;
    EXPECT_EQ(test_.files.GetFileAttributes(c.path), dry_.GetFileAttributes(c.path)) << c.path;
  }
  EXPECT_EQ(std::vector<std::string>(), Changes(log_));
}

TEST_F(JournalFileSystemTest, ARewriteThatFailsLeavesNoTrace) {
  {
    TFileRewrite rewrite(dry_, kFile);
    rewrite.Write("half", 4);
  }  // never committed
  EXPECT_EQ(std::vector<std::string>({"one", "two"}), Load());
  ExpectUntouched();
  EXPECT_EQ(std::vector<std::string>(), Changes(log_));
}

TEST_F(JournalFileSystemTest, ARealRewriteIsLoggedLineByLine) {
  JournalFileSystem real(test_.files, test_.locale, journal_, false);
  TStringList list;
  list.LoadFromFile(real, kFile);
  list.Insert(0, "zero");
  list.Delete(2);
  list.SaveToFile(real, kFile);
  EXPECT_EQ("zero\r\none\r\n", test_.files.Find(kFile)->contents);
  EXPECT_EQ(kErrorSuccess, real.DeleteFile(kFile));
  EXPECT_FALSE(test_.files.Exists(kFile));
  EXPECT_EQ(1, test_.files.temp_files_created());
  // The temporary file's creation and its move are not changes of their own.
  EXPECT_EQ(std::vector<std::string>({"file C:\\Help\\delphi5.ohi, line 1 removed: \"one\"",
                                      "file C:\\Help\\delphi5.ohi, line 2 removed: \"two\"",
                                      "file C:\\Help\\delphi5.ohi, line 1 added: \"zero\"",
                                      "file C:\\Help\\delphi5.ohi, line 2 added: \"one\"",
                                      "file C:\\Help\\delphi5.ohi deleted"}),
            Changes(log_));
}

// A replace that fails in a real run fails the rewrite: the file stays, the
// temporary file goes, and nothing is logged.
TEST_F(JournalFileSystemTest, ARealRewriteWhoseReplaceFailsLeavesNoTemporaryFile) {
  JournalFileSystem real(test_.files, test_.locale, journal_, false);
  test_.files.FailReplace(kFile);
  TStringList list;
  list.Add("new");
  try {
    list.SaveToFile(real, kFile);
    ADD_FAILURE() << "no EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(kErrorAccessDenied, e.Error());
  }
  ExpectUntouched(1);
  EXPECT_EQ(std::vector<std::string>(), Changes(log_));
}

TEST_F(JournalFileSystemTest, ANewFileIsLoggedAsCreatedWithItsLines) {
  JournalFileSystem real(test_.files, test_.locale, journal_, false);
  TStringList list;
  list.Add("first");
  list.SaveToFile(real, "C:\\Help\\new.cnt");
  list.SaveToFile(dry_, "C:\\Help\\dry.cnt");
  std::string bytes;
  EXPECT_EQ(kErrorSuccess, dry_.ReadWholeFile("C:\\Help\\dry.cnt", &bytes));
  EXPECT_EQ("first\r\n", bytes);
  EXPECT_EQ(kFileAttributeArchive, dry_.GetFileAttributes("C:\\Help\\dry.cnt"));
  EXPECT_EQ(0, dry_.CheckWritable("C:\\Help\\dry.cnt"));
  EXPECT_FALSE(test_.files.Exists("C:\\Help\\dry.cnt"));
  EXPECT_EQ(
      std::vector<std::string>(
          {"file C:\\Help\\new.cnt created", "file C:\\Help\\new.cnt, line 1 added: \"first\"",
           "file C:\\Help\\dry.cnt created", "file C:\\Help\\dry.cnt, line 1 added: \"first\""}),
      Changes(log_));
}

TEST(JournalSettingsTest, AnyValueButEmptyOrZeroAsksForADryRun) {
  TestSystem system;
  EXPECT_FALSE(ReadJournalSettings(system).active());
  for (const auto& value : std::map<std::string, bool>{
           {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"true", true}}) {
    system.environment[kDryRunVariable] = value.first;
    EXPECT_EQ(value.second, ReadJournalSettings(system).dry_run) << value.first;
  }
  system.environment.clear();
  system.environment[kLogVariable] = "C:\\x.log";
  EXPECT_TRUE(ReadJournalSettings(system).active());
  EXPECT_FALSE(ReadJournalSettings(system).dry_run);
}

TEST(JournalTest, TheErrorStaysOnOneLineAndEndsTheBlock) {
  TestLocale locale;
  std::string log;
  Journal journal(locale, std::make_unique<StringFile>(&log));
  journal.Begin("2026-01-02 03:04:05", 1252, false, "qvnSetup.exe D5 C:\\nowhere");
  journal.FileRewritten("C:\\H\\a.ohl", std::string("a\nb"), "a\r\nb\r\n");
  journal.End("Can't load package C:\\nowhere\\qvn.bpl.\r\nFile not found.");
  EXPECT_EQ(std::vector<std::string>(
                {"qvnSetup 2026-01-02 03:04:05, code page 1252, command line: qvnSetup.exe D5 "
                 "C:\\nowhere",
                 "  file C:\\H\\a.ohl rewritten, its lines unchanged",
                 "  error: Can't load package C:\\nowhere\\qvn.bpl.^M^JFile not found.",
                 "qvnSetup end: 1 change"}),
            LogLines(log));
}

TEST(JournalTest, TextReadOrWrittenAsUtf16KeepsEveryCharacter) {
  TestLocale locale;
  std::string log;
  Journal journal(locale, std::make_unique<StringFile>(&log));
  const std::u16string wide = u"C:\\\u65e5\u672c;\U0001F600^\r";
  LoggedValue before{kRegSz, Sz("C:\\??;??^\r"), wide + u'\0'};
  LoggedValue after = before;
  after.data = Sz("C:\\??;??^\r");  // the same ANSI view, other text
  after.wide = std::u16string(u"C:\\\u65e5;\u672c") + u'\0';
  journal.ValueChanged("HKCU\\K", "Search Path", before, after);
  journal.ValueChanged("HKCU\\K", "Search Path", before, before);
  EXPECT_EQ(
      std::vector<std::string>({"registry HKCU\\K, \"Search Path\": REG_SZ "
                                "\"C:\\\xe6\x97\xa5\xe6\x9c\xac;\xf0\x9f\x98\x80^^^M\" -> REG_SZ "
                                "\"C:\\\xe6\x97\xa5;\xe6\x9c\xac\""}),
      Changes(log));
}

TEST(JournalTest, ControlCharactersCaretsAndQuotesStayOnTheLineAndReadBack) {
  TestLocale locale;
  std::string log;
  Journal journal(locale, std::make_unique<StringFile>(&log));
  journal.ValueChanged("HKCU\\K", "a\"b",
                       LoggedValue{kRegSz, std::string("x\r\ny^\0z\0", 8), std::nullopt},
                       LoggedValue{kRegDword, std::string("\x2a\0\0\0", 4), std::nullopt});
  EXPECT_EQ(std::vector<std::string>(
                {"registry HKCU\\K, \"a^\"b\": REG_SZ \"x^M^Jy^^^@z\" -> REG_DWORD 2A 00 00 00"}),
            Changes(log));
}

}  // namespace
}  // namespace qvn
