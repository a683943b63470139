#include "file_system_contract.h"

#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "model/string_list.h"
#include "platform/error_codes.h"
#include "platform/temp_file_names.h"

namespace qvn {

void FileSystemContractTest::SaveNew() {
  TStringList list;
  list.Add("new");
  list.SaveToFile(backend_->files(), target_);
}

namespace {

TEST_P(FileSystemContractTest, ReadsShareForReadingOnly) {
  FileSystem& fs = backend_->files();
  {
    auto reader = backend_->HoldOpen(target_, Hold::kReadSharingReads);
    EXPECT_EQ("old\r\n", Bytes(target_));
  }
  {
    auto writer = backend_->HoldOpen(target_, Hold::kWriteSharingAll);
    std::string bytes;
    EXPECT_EQ(kErrorSharingViolation, fs.ReadWholeFile(target_, &bytes));
  }
  std::string bytes;
  EXPECT_EQ(kErrorFileNotFound, fs.ReadWholeFile(backend_->dir() + "\\missing", &bytes));
}

// A view holds the bytes a read gives, with the read's errors; while it
// lives, the file may be read and checked writable, and a rewrite's
// temporary file written (a view holds no handle to it), but not put in
// its place: Windows replaces no file whose pages a view maps.
TEST_P(FileSystemContractTest, AViewHoldsWhatAReadReadsUntilItGoes) {
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir();
  // Large enough to be mapped where the system maps files.
  const std::string mapped = dir + "\\large.ohi";
  std::string large;
  while (large.size() < (1 << 20) + 4096)
    large += "2 Topic " + std::to_string(large.size()) + "\r\n";
  backend_->Put(dir + "\\empty.ohi", "");
  backend_->Put(mapped, large);
  for (const std::string& path : {target_, dir + "\\empty.ohi", mapped}) {
    std::unique_ptr<FileView> view;
    ASSERT_EQ(kErrorSuccess, fs.ViewWholeFile(path, &view)) << path;
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(Bytes(path), view->bytes()) << path;
  }

  std::unique_ptr<FileView> view;
  EXPECT_EQ(kErrorFileNotFound, fs.ViewWholeFile(dir + "\\missing", &view));
  {
    auto writer = backend_->HoldOpen(target_, Hold::kWriteSharingAll);
    EXPECT_EQ(kErrorSharingViolation, fs.ViewWholeFile(target_, &view));
  }
  EXPECT_EQ(nullptr, view);

  ASSERT_EQ(kErrorSuccess, fs.ViewWholeFile(mapped, &view));
  { auto reader = backend_->HoldOpen(mapped, Hold::kReadSharingReads); }
  EXPECT_EQ(kErrorSuccess, fs.CheckWritable(mapped));
  std::string temp;
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(kErrorSuccess, fs.CreateTempFile(mapped, &temp, &file));
  EXPECT_EQ(kErrorSuccess, file->Write("new\r\n", 5));
  EXPECT_EQ(kErrorSuccess, file->Flush());
  file.reset();
  if (!backend_->DryRun()) {
    EXPECT_EQ(kErrorAccessDenied, fs.ReplaceFile(mapped, temp));
  }
  EXPECT_EQ(large, view->bytes());
  view.reset();
  EXPECT_EQ(kErrorSuccess, fs.ReplaceFile(mapped, temp));
  EXPECT_EQ("new\r\n", Bytes(mapped));
}

TEST_P(FileSystemContractTest, CheckWritableRefusesAFileHeldOpen) {
  FileSystem& fs = backend_->files();
  EXPECT_EQ(0, fs.CheckWritable(target_));
  {
    auto reader = backend_->HoldOpen(target_, Hold::kReadSharingReads);
    EXPECT_EQ(kErrorSharingViolation, fs.CheckWritable(target_));
  }
  EXPECT_EQ(kErrorFileNotFound, fs.CheckWritable(backend_->dir() + "\\missing"));
  EXPECT_EQ("old\r\n", Bytes(target_));
}

TEST_P(FileSystemContractTest, TempFileIsNewExclusiveAndBesideTheTarget) {
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir();
  std::string first, second;
  std::unique_ptr<WritableFile> a, b;
  ASSERT_EQ(0, fs.CreateTempFile(target_, &first, &a));
  ASSERT_EQ(0, fs.CreateTempFile(target_, &second, &b));
  EXPECT_NE(first, second);
  EXPECT_EQ(dir + "\\", first.substr(0, dir.size() + 1));
  EXPECT_EQ(kErrorSuccess, a->Write("abc", 3));
  EXPECT_EQ(kErrorSuccess, a->Flush());
  std::string bytes;
  EXPECT_EQ(kErrorSharingViolation, fs.ReadWholeFile(first, &bytes));  // shared with nobody
  a.reset();
  b.reset();
  EXPECT_EQ("abc", Bytes(first));
  EXPECT_EQ("", Bytes(second));
  EXPECT_NE(0, fs.CreateTempFile(dir + "\\no such dir\\x.ohl", &first, &a));
}

// The temporary file is named after its target, no longer than the
// target's name and never the target's name itself, so that the next
// rewrite of the same file takes the same names.
TEST_P(FileSystemContractTest, TempFileIsNamedAfterItsTarget) {
  if (backend_->DryRun()) GTEST_SKIP() << "a dry run names and leaves nothing on the disk";
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir() + "\\";
  const struct {
    std::string target, first, second;
  } cases[] = {
      {"delphi5.ohl", "~alphi5.ohl", "~blphi5.ohl"},
      {"qvn.cnt", "~an.cnt", "~bn.cnt"},
      {"ab", "~a", "~b"},
      // A target named as a temporary file would be keeps its name free.
      {"~alphi5.ohl", "~blphi5.ohl", "~clphi5.ohl"},
      {"~Blphi5.ohl", "~alphi5.ohl", "~clphi5.ohl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    backend_->Put(dir + c.target, "old\r\n");
    std::string first, second;
    std::unique_ptr<WritableFile> a, b;
    ASSERT_EQ(0, fs.CreateTempFile(dir + c.target, &first, &a));
    ASSERT_EQ(0, fs.CreateTempFile(dir + c.target, &second, &b));  // while the first is open
    EXPECT_EQ(dir + c.first, first);
    EXPECT_EQ(dir + c.second, second);
    a.reset();
    b.reset();
    EXPECT_EQ(kErrorSuccess, fs.DeleteFile(first));
    EXPECT_EQ(kErrorSuccess, fs.DeleteFile(second));
    EXPECT_EQ("old\r\n", Bytes(dir + c.target));
  }
  // A name of one character has room for none.
  std::string temp;
  std::unique_ptr<WritableFile> file;
  backend_->Put(dir + "x", "x");
  EXPECT_NE(0, fs.CreateTempFile(dir + "x", &temp, &file));
  EXPECT_EQ(nullptr, file);
}

// A double-byte character at the start of the name goes whole: its second
// byte, here that of a backslash, never stands alone in the temporary
// file's name.
TEST_P(FileSystemContractTest, TempFileNameKeepsDoubleByteCharactersWhole) {
  if (!backend_->DoubleByte()) GTEST_SKIP() << "paths are not in code page 932";
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir() + "\\";
  const std::string so = "\x83\x5c";  // a katakana letter that ends in 0x5C
  const struct {
    std::string target, temp;
  } cases[] = {
      {so + ".ohl", "~a.ohl"},
      {"d" + so + "5.ohl", "~a5.ohl"},  // one byte, then a character of two
      {"de" + so + ".ohl", "~a" + so + ".ohl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.temp);
    backend_->Put(dir + c.target, "old\r\n");
    std::string temp;
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(0, fs.CreateTempFile(dir + c.target, &temp, &file));
    EXPECT_EQ(dir + c.temp, temp);
    file.reset();
    // What a killed run left is taken back by the next rewrite.
    TStringList list;
    list.Add("new");
    list.SaveToFile(fs, dir + c.target);
    EXPECT_EQ("new\r\n", Bytes(dir + c.target));
    EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(temp));
  }
}

// Every name a temporary file takes is the shared rule's (TempFileNames),
// in the rule's order, each while the earlier ones are open: the names a
// killed run of one implementation left are those the next run of any
// looks at.
TEST_P(FileSystemContractTest, TempFilesTakeTheRulesNamesInItsOrder) {
  if (backend_->DryRun()) GTEST_SKIP() << "a dry run names and leaves nothing on the disk";
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir() + "\\";
  for (const std::string target : {"delphi5.ohl", "~dlphi5.ohl"}) {
    SCOPED_TRACE(target);
    backend_->Put(dir + target, "old\r\n");
    std::vector<std::unique_ptr<WritableFile>> open;
    std::vector<std::string> taken;
    for (const std::string& name : TempFileNames(target, [](char) { return false; })) {
      std::string temp;
      open.emplace_back();
      ASSERT_EQ(0, fs.CreateTempFile(dir + target, &temp, &open.back()));
      EXPECT_EQ(dir + name, temp);
      taken.push_back(temp);
    }
    open.clear();
    for (const std::string& temp : taken) EXPECT_EQ(kErrorSuccess, fs.DeleteFile(temp));
    EXPECT_EQ("old\r\n", Bytes(dir + target));
  }
}

// What a killed rewrite leaves, a temporary file half or wholly written, is
// deleted by the next rewrite of the same file, whichever of its names it
// has; a live one, which its run holds open, is left alone and the next
// name is taken.
TEST_P(FileSystemContractTest, TheNextRewriteReclaimsWhatAKilledOneLeft) {
  if (backend_->DryRun()) GTEST_SKIP() << "a dry run names and leaves nothing on the disk";
  const std::string dir = backend_->dir() + "\\";
  backend_->Put(dir + "~alphi5.ohl", "half wr");
  backend_->Put(dir + "~dlphi5.ohl", "old\r\nwhole\r\n");
  SaveNew();
  EXPECT_EQ("new\r\n", Bytes(target_));
  EXPECT_EQ(std::vector<std::string>({"delphi5.ohl"}), backend_->FileNames());

  backend_->Put(dir + "~alphi5.ohl", "live");
  backend_->Put(dir + "~clphi5.ohl", "left");
  {
    auto live = backend_->HoldOpen(dir + "~alphi5.ohl", Hold::kReadSharingNone);
    SaveNew();
  }
  EXPECT_EQ("live", Bytes(dir + "~alphi5.ohl"));
  EXPECT_EQ(std::vector<std::string>({"delphi5.ohl", "~alphi5.ohl"}), backend_->FileNames());
  // Once that run is gone, its file is a leftover too.
  SaveNew();
  EXPECT_EQ(std::vector<std::string>({"delphi5.ohl"}), backend_->FileNames());
}

// What may not be the tool's own stays, and stops no rewrite: the "~1",
// "~2"... of earlier versions, another file's temporary name, a read-only
// file, a folder, a file with a second name, and a link (below a refused
// root, where a user can plant one) under the target's temporary names.
TEST_P(FileSystemContractTest, ARewriteReclaimsOnlyWhatIsItsOwn) {
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir() + "\\";
  const std::string user = dir + "user";
  backend_->MakeDir(user);
  const std::string target = user + "\\delphi5.ohl";
  backend_->Put(target, "old\r\n");
  backend_->Put(dir + "elsewhere.txt", "elsewhere\r\n");
  const std::vector<std::string> kept = {"~1",           "~2",          "~alphi5.ohc",
                                         "~alphi5.ohlx", "~blphi5.ohl", "~dlphi5.ohl",
                                         "~elphi5.ohl",  "~flphi5.ohl"};
  for (const char* old_name : {"~1", "~2", "~alphi5.ohc", "~alphi5.ohlx"})
    backend_->Put(user + "\\" + old_name, "not the tool's");
  backend_->Put(user + "\\~blphi5.ohl", "read-only");
  backend_->SetAttributes(user + "\\~blphi5.ohl", kFileAttributeReadOnly);
  backend_->MakeDir(user + "\\~clphi5.ohl");
  backend_->Put(user + "\\~dlphi5.ohl", "two names");
  backend_->MakeHardLink(user + "\\~elphi5.ohl", user + "\\~dlphi5.ohl");
  backend_->MakeFileLink(user + "\\~flphi5.ohl", dir + "elsewhere.txt");
  fs.RefuseLinksBelow(user);
  TStringList list;
  list.Add("new");
  list.SaveToFile(fs, target);
  EXPECT_EQ("new\r\n", Bytes(target));
  for (const std::string& name : kept)
    EXPECT_NE(kInvalidFileAttributes, fs.GetFileAttributes(user + "\\" + name)) << name;
  EXPECT_NE(kInvalidFileAttributes, fs.GetFileAttributes(user + "\\~clphi5.ohl"));
  EXPECT_EQ("elsewhere\r\n", Bytes(dir + "elsewhere.txt"));
  // The temporary file took the first name that was free: none is left.
  EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(user + "\\~alphi5.ohl"));
  EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(user + "\\~glphi5.ohl"));
}

// Ten temporary names, "~a" to "~j", and no more: when each of them is
// taken by what is not the tool's to delete, the rewrite cannot create its
// file and takes no eleventh name.
TEST_P(FileSystemContractTest, ARewriteTakesNoEleventhTemporaryName) {
  if (backend_->DryRun()) GTEST_SKIP() << "a dry run names and leaves nothing on the disk";
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir() + "\\";
  for (char letter = 'a'; letter <= 'j'; ++letter) {
    const std::string taken = dir + "~" + letter + "lphi5.ohl";
    backend_->Put(taken, "read-only");
    backend_->SetAttributes(taken, kFileAttributeReadOnly);
  }
  std::string temp;
  std::unique_ptr<WritableFile> file;
  EXPECT_EQ(kErrorFileExists, fs.CreateTempFile(target_, &temp, &file));
  EXPECT_EQ(nullptr, file);
  EXPECT_THROW(SaveNew(), EFCreateError);
  EXPECT_EQ("old\r\n", Bytes(target_));
  EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(dir + "~klphi5.ohl"));
  EXPECT_EQ(11, backend_->FilesInDir());
}

TEST_P(FileSystemContractTest, ReplaceKeepsTheTargetsAttributes) {
  FileSystem& fs = backend_->files();
  backend_->SetAttributes(target_, kFileAttributeHidden | kFileAttributeArchive);
  const uint32_t attributes = fs.GetFileAttributes(target_);
  SaveNew();
  EXPECT_EQ("new\r\n", Bytes(target_));
  EXPECT_EQ(attributes, fs.GetFileAttributes(target_));
  EXPECT_EQ(1, backend_->FilesInDir());

  // A missing target is simply created, with the archive bit alone.
  const std::string fresh = backend_->dir() + "\\fresh.cnt";
  TStringList list;
  list.SaveToFile(fs, fresh);
  EXPECT_EQ("", Bytes(fresh));
  EXPECT_EQ(kFileAttributeArchive, fs.GetFileAttributes(fresh));
  EXPECT_EQ(2, backend_->FilesInDir());
}

TEST_P(FileSystemContractTest, FileHeldOpenByAnotherProgramStaysAsItWas) {
  FileSystem& fs = backend_->files();
  for (Hold how : {Hold::kReadSharingNone, Hold::kReadSharingReads}) {
    auto other = backend_->HoldOpen(target_, how);
    try {
      SaveNew();
      ADD_FAILURE() << static_cast<int>(how);
    } catch (const EFCreateError& e) {
      EXPECT_EQ("Cannot create file " + target_, e.Message());
    }
    EXPECT_EQ(1, backend_->FilesInDir()) << static_cast<int>(how);
  }
  EXPECT_EQ("old\r\n", Bytes(target_));
  // The replace step itself refuses a target that another program holds.
  std::string temp;
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(0, fs.CreateTempFile(target_, &temp, &file));
  file.reset();
  {
    auto other = backend_->HoldOpen(target_, Hold::kReadSharingNone);
    EXPECT_EQ(kErrorAccessDenied, fs.ReplaceFile(target_, temp));
  }
  EXPECT_EQ("old\r\n", Bytes(target_));
  EXPECT_EQ(kErrorSuccess, fs.DeleteFile(temp));
  EXPECT_EQ(1, backend_->FilesInDir());
}

// What Windows refuses to delete, with the code it gives: nothing there, a
// folder, a read-only file, a file that another program holds open; and
// the replace of a file held open, which leaves both files as they were.
// (Wine run as root replaces a read-only file, which Windows refuses and
// the tool never asks for.)
TEST_P(FileSystemContractTest, RefusedDeletesAndReplacesAnswerAsWindowsDoes) {
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir();
  const std::string read_only = dir + "\\readonly.gid", held = dir + "\\held.gid";
  const std::string folder = dir + "\\folder.gid", gone = dir + "\\gone.gid";
  backend_->Put(read_only, "kept");
  backend_->SetAttributes(read_only, kFileAttributeReadOnly);
  backend_->Put(held, "kept");
  backend_->Put(gone, "gone");
  backend_->MakeDir(folder);
  {
    auto other = backend_->HoldOpen(held, Hold::kReadSharingReads);
    const struct {
      std::string path;
      Win32Error error;
    } deletes[] = {
        {dir + "\\missing.gid", kErrorFileNotFound},
        {folder, kErrorAccessDenied},
        {read_only, kErrorAccessDenied},
        {held, kErrorSharingViolation},
    };
    for (const auto& c : deletes) EXPECT_EQ(c.error, fs.DeleteFile(c.path)) << c.path;
    std::string temp;
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(kErrorSuccess, fs.CreateTempFile(held, &temp, &file));
    ASSERT_EQ(kErrorSuccess, file->Write("new", 3));
    // Open still, the temporary file itself can be neither put in place nor
    // deleted.
    EXPECT_EQ(kErrorSharingViolation, fs.ReplaceFile(gone, temp));
    EXPECT_EQ(kErrorSharingViolation, fs.DeleteFile(temp));
    file.reset();
    EXPECT_EQ(kErrorAccessDenied, fs.ReplaceFile(held, temp));
    EXPECT_EQ("new", Bytes(temp));
    EXPECT_EQ(kErrorSuccess, fs.DeleteFile(temp));
  }
  EXPECT_EQ("kept", Bytes(read_only));
  EXPECT_EQ("kept", Bytes(held));
  EXPECT_EQ(kFileAttributeDirectory, fs.GetFileAttributes(folder) & kFileAttributeDirectory);
  EXPECT_EQ(kErrorSuccess, fs.DeleteFile(gone));
  EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(gone));
  EXPECT_EQ("<unreadable>", Bytes(gone));
  EXPECT_EQ(kErrorFileNotFound, fs.DeleteFile(gone));
  EXPECT_EQ(3, backend_->FilesInDir());
}

// The temporary file of a rewrite has a name no longer than the file's own,
// so a file whose path is as long as Windows takes (259 characters, MAX_PATH
// with its NUL) can be rewritten: an IDE's help file, and the product's
// qvn.cnt, whose name is shorter than any name with a number in it.
TEST_P(FileSystemContractTest, AFileAtTheLongestPathCanBeRewritten) {
  FileSystem& fs = backend_->files();
  for (const std::string name : {"delphi5.ohc", "qvn.cnt"}) {
    const size_t kLongest = 259;
    const std::string folder =
        backend_->dir() + "\\" +
        std::string(kLongest - backend_->dir().size() - 2 - name.size(), 'h');
    backend_->MakeDir(folder);
    const std::string path = folder + "\\" + name;
    ASSERT_EQ(kLongest, path.size());
    backend_->Put(path, "old\r\n");
    // A leftover of an earlier rewrite there is taken back as well.
    const std::string leftover = folder + "\\~a" + name.substr(2);
    ASSERT_EQ(kLongest, leftover.size());
    backend_->Put(leftover, "ol");
    TStringList list;
    list.Add("new");
    list.SaveToFile(fs, path);
    EXPECT_EQ("new\r\n", Bytes(path)) << name;
    // A dry run deletes nothing on the disk.
    if (!backend_->DryRun()) {
      EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(leftover)) << name;
    }
    // The limit is there: a path longer than any that Windows or Wine takes
    // fails as such, not as a missing file.
    std::string bytes;
    EXPECT_EQ(kErrorFilenameExcedRange, fs.ReadWholeFile(path + "xx", &bytes));
  }
}

TEST_P(FileSystemContractTest, ReadOnlyFileStaysAsItWas) {
  backend_->SetAttributes(target_, kFileAttributeReadOnly);
  EXPECT_TRUE(backend_->files().GetFileAttributes(target_) & kFileAttributeReadOnly);
  EXPECT_THROW(SaveNew(), EFCreateError);
  EXPECT_EQ("old\r\n", Bytes(target_));
  EXPECT_EQ(1, backend_->FilesInDir());
}

TEST_P(FileSystemContractTest, AppendingCreatesAMissingFileAndWritesAtTheEnd) {
  FileSystem& fs = backend_->files();
  const std::string log = backend_->dir() + "\\qvn.log";
  for (const char* line : {"one\r\n", "two\r\n"}) {
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(0, fs.OpenToAppend(log, false, &file));
    EXPECT_EQ(kErrorSuccess, file->Write(line, 5));
  }
  EXPECT_EQ("one\r\ntwo\r\n", Bytes(log));
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(0, fs.OpenToAppend(target_, false, &file));
  EXPECT_EQ(kErrorSuccess, file->Write("more", 4));
  file.reset();
  EXPECT_EQ("old\r\nmore", Bytes(target_));
}

TEST_P(FileSystemContractTest, AppendingRefusesAllButASingleRegularFile) {
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir();
  backend_->Put(dir + "\\readonly.log", "kept\r\n");
  backend_->SetAttributes(dir + "\\readonly.log", kFileAttributeReadOnly);
  backend_->Put(dir + "\\first.log", "kept\r\n");
  backend_->MakeHardLink(dir + "\\second.log", dir + "\\first.log");
  const struct {
    const char* what;
    std::string path;
    Win32Error error;
  } cases[] = {
      {"a missing folder", dir + "\\no such dir\\qvn.log", kErrorPathNotFound},
      {"a folder", dir, kErrorAccessDenied},
      {"a read-only file", dir + "\\readonly.log", kErrorAccessDenied},
      {"a file with a second name", dir + "\\second.log", kErrorTooManyLinks},
  };
  for (const auto& c : cases) {
    std::unique_ptr<WritableFile> file;
    EXPECT_EQ(c.error, fs.OpenToAppend(c.path, false, &file)) << c.what;
    EXPECT_EQ(nullptr, file) << c.what;
  }
  EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(dir + "\\no such dir"));
  EXPECT_EQ("kept\r\n", Bytes(dir + "\\readonly.log"));
  EXPECT_EQ("kept\r\n", Bytes(dir + "\\first.log"));
  EXPECT_EQ(4, backend_->FilesInDir());
}

// Below a folder that an unelevated user can change, nothing that a link
// would redirect is read, written, made or deleted; what lies outside keeps
// its bytes. Above such a folder, links stay followed.
// A user's folder with a Help folder of his own files in it, and a
// protected folder beside it, whose files a link of his could lead to.
struct UserFolders {
  explicit UserFolders(FileSystemBackend& backend)
      : user(backend.dir() + "\\user"), help(user + "\\Help"), safe(backend.dir() + "\\protected") {
    backend.MakeDir(user);
    backend.MakeDir(help);
    backend.MakeDir(safe);
    backend.Put(safe + "\\secret.txt", "secret\r\n");
    backend.Put(safe + "\\victim.gid", "victim");
    backend.Put(safe + "\\other.txt", "other\r\n");
    backend.Put(help + "\\real.ohc", "real\r\n");
    backend.Put(help + "\\real.gid", "gid");
  }
  const std::string user, help, safe;
};

// A read and a writability check of path both refused with error.
void ExpectRefused(FileSystem& fs, const std::string& path, long error, const char* what) {
  std::string bytes;
  EXPECT_EQ(error, fs.ReadWholeFile(path, &bytes)) << what;
  EXPECT_EQ("", bytes) << what;
  std::unique_ptr<FileView> view;
  EXPECT_EQ(error, fs.ViewWholeFile(path, &view)) << what;
  EXPECT_EQ(nullptr, view) << what;
  EXPECT_EQ(error, fs.CheckWritable(path)) << what;
}

TEST_P(FileSystemContractTest, BelowARefusedRootNoLinkIsFollowed) {
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir();
  const UserFolders folders(*backend_);
  const std::string &user = folders.user, &help = folders.help, &safe = folders.safe;
  backend_->MakeFileLink(help + "\\sym.ohc", safe + "\\secret.txt");
  backend_->MakeFileLink(help + "\\sym.gid", safe + "\\victim.gid");
  backend_->MakeHardLink(help + "\\hard.ohc", safe + "\\other.txt");
  backend_->MakeFolderLink(user + "\\Linked", safe);
  fs.RefuseLinksBelow(user);

  const struct {
    const char* what;
    std::string path;
    long error;
  } cases[] = {
      {"a file link", help + "\\sym.ohc", kErrorCantAccessFile},
      {"a hard link", help + "\\hard.ohc", kErrorTooManyLinks},
      {"a folder link on the way", user + "\\Linked\\secret.txt", kErrorCantAccessFile},
  };
  for (const auto& c : cases) ExpectRefused(fs, c.path, c.error, c.what);
  std::unique_ptr<WritableFile> file;
  std::string temp;
  EXPECT_EQ(kErrorCantAccessFile, fs.CreateTempFile(user + "\\Linked\\secret.txt", &temp, &file));
  EXPECT_EQ(nullptr, file);
  EXPECT_EQ(kErrorCantAccessFile,
            fs.ReplaceFile(user + "\\Linked\\secret.txt", help + "\\real.ohc"));
  EXPECT_EQ(kErrorCantAccessFile, fs.OpenToAppend(user + "\\Linked\\new.log", true, &file));
  EXPECT_EQ(kErrorCantAccessFile, fs.DeleteFile(help + "\\sym.gid"));
  EXPECT_EQ(kErrorCantAccessFile, fs.DeleteFile(user + "\\Linked\\victim.gid"));
  EXPECT_EQ("secret\r\n", Bytes(safe + "\\secret.txt"));
  EXPECT_EQ("victim", Bytes(safe + "\\victim.gid"));
  EXPECT_EQ("other\r\n", Bytes(safe + "\\other.txt"));
  EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(safe + "\\new.log"));

  // The user's own files are edited as anywhere else.
  std::string bytes;
  EXPECT_EQ(0, fs.ReadWholeFile(help + "\\real.ohc", &bytes));
  EXPECT_EQ("real\r\n", bytes);
  TStringList list;
  list.Add("new");
  list.SaveToFile(fs, help + "\\real.ohc");
  EXPECT_EQ("new\r\n", Bytes(help + "\\real.ohc"));
  EXPECT_EQ(kErrorSuccess, fs.DeleteFile(help + "\\real.gid"));
  EXPECT_EQ(kInvalidFileAttributes, fs.GetFileAttributes(help + "\\real.gid"));

  // A refused root that is itself reached through a link is followed.
  backend_->MakeFolderLink(dir + "\\moved", safe);
  fs.RefuseLinksBelow(dir + "\\moved");
  EXPECT_EQ("victim", Bytes(dir + "\\moved\\victim.gid"));
}

// A folder held for a run of operations changes none of their answers: a
// link planted in it while it is held is refused as without the hold, the
// user's own files are read, rewritten and deleted, and a hold that goes
// before the one inside it leaves that one working. (That nothing held can
// be swapped meanwhile is shown over the real file system alone.)
TEST_P(FileSystemContractTest, AHeldFolderAnswersAsWithoutTheHold) {
  FileSystem& fs = backend_->files();
  const UserFolders folders(*backend_);
  const std::string &user = folders.user, &help = folders.help, &safe = folders.safe;
  fs.RefuseLinksBelow(user);
  {
    std::unique_ptr<FolderHold> outer = fs.HoldFolder(user);
    const std::unique_ptr<FolderHold> held = fs.HoldFolder(help);
    backend_->MakeFileLink(help + "\\sym.ohc", safe + "\\secret.txt");
    backend_->MakeFileLink(help + "\\sym.gid", safe + "\\victim.gid");
    backend_->MakeHardLink(help + "\\hard.ohc", safe + "\\secret.txt");
    ExpectRefused(fs, help + "\\sym.ohc", kErrorCantAccessFile, "a file link");
    ExpectRefused(fs, help + "\\hard.ohc", kErrorTooManyLinks, "a hard link");
    EXPECT_EQ(kErrorCantAccessFile, fs.DeleteFile(help + "\\sym.gid"));

    std::string bytes;
    EXPECT_EQ(kErrorSuccess, fs.ReadWholeFile(help + "\\real.ohc", &bytes));
    EXPECT_EQ("real\r\n", bytes);
    TStringList list;
    list.Add("new");
    list.SaveToFile(fs, help + "\\real.ohc");
    EXPECT_EQ("new\r\n", Bytes(help + "\\real.ohc"));
    EXPECT_EQ(kErrorSuccess, fs.DeleteFile(help + "\\real.gid"));
    EXPECT_EQ(kErrorFileNotFound, fs.DeleteFile(help + "\\real.gid"));

    outer.reset();
    list.Add("newer");
    list.SaveToFile(fs, help + "\\real.ohc");
    EXPECT_EQ("new\r\nnewer\r\n", Bytes(help + "\\real.ohc"));
    EXPECT_EQ(kErrorCantAccessFile, fs.CheckWritable(help + "\\sym.ohc"));
  }
  EXPECT_EQ("secret\r\n", Bytes(safe + "\\secret.txt"));
  EXPECT_EQ("victim", Bytes(safe + "\\victim.gid"));
  EXPECT_EQ(kErrorCantAccessFile, fs.CheckWritable(help + "\\sym.ohc"));
}

// A folder that is not there cannot be judged: it counts as the user's,
// nothing is held, and the reason is kept.
TEST_P(FileSystemContractTest, AFolderThatIsNotThereIsRefusedAsTheUsers) {
  const FolderDecision decision = backend_->files().DecideFolder(backend_->dir() + "\\missing");
  EXPECT_EQ(FolderKind::kUser, decision.kind);
  EXPECT_EQ(kErrorPathNotFound, decision.refused);
  EXPECT_EQ(nullptr, decision.hold);
}

// A file longer than the tool reads, made at no cost as a sparse file, is
// refused by its size before anything is allocated for it: an error code
// like any other, not a library fault of a string too long.
TEST_P(FileSystemContractTest, AFileTooLongToHoldIsRefusedUnread) {
  FileSystem& fs = backend_->files();
  const std::string huge = backend_->dir() + "\\huge.ohc";
  for (const uint64_t size : {uint64_t{3} << 30, kLongestReadableFile + 1}) {
    SCOPED_TRACE(size);
    backend_->PutSparse(huge, size);
    std::string bytes;
    EXPECT_EQ(kErrorNotEnoughMemory, fs.ReadWholeFile(huge, &bytes));
    std::unique_ptr<FileView> view;
    EXPECT_EQ(kErrorNotEnoughMemory, fs.ViewWholeFile(huge, &view));
    TStringList list;
    try {
      list.LoadFromFile(fs, huge);
      ADD_FAILURE();
    } catch (const EFOpenError& e) {
      EXPECT_EQ(kErrorNotEnoughMemory, e.Error());
    }
  }
}

// What the tool asks of paths it only looks at: a probe answers as the
// attributes do for a file and a folder, a long form undoes the 8.3 names
// that the system hands out, and only a drive of the machine is local.
TEST_P(FileSystemContractTest, ProbesAndLongFormsAnswerAsTheSystemDoes) {
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir();
  const std::string folder = dir + "\\A long folder name";
  backend_->MakeDir(folder);
  backend_->Put(folder + "\\file.ohc", "x");
  const auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };

  const std::string short_folder = backend_->ShortPathOf(folder);
  EXPECT_NE(upper(folder), upper(short_folder));
  EXPECT_EQ(upper(folder + "\\file.ohc"), upper(fs.LongPathOf(short_folder + "\\file.ohc")));
  EXPECT_EQ(upper(folder), upper(fs.LongPathOf(folder)));
  EXPECT_EQ("", fs.LongPathOf(dir + "\\missing\\file.ohc"));
  EXPECT_EQ("", fs.LongPathOf(short_folder + "\\missing.ohc"));

  const uint32_t file = fs.ProbeAttributes(folder + "\\file.ohc");
  EXPECT_EQ(fs.GetFileAttributes(folder + "\\file.ohc"), file);
  EXPECT_NE(kInvalidFileAttributes, file);
  EXPECT_EQ(0u, file & kFileAttributeDirectory);
  EXPECT_NE(0u, fs.ProbeAttributes(folder) & kFileAttributeDirectory);
  EXPECT_NE(kInvalidFileAttributes, fs.ProbeAttributes(folder));
  EXPECT_EQ(kInvalidFileAttributes, fs.ProbeAttributes(dir + "\\missing.ohc"));

  EXPECT_TRUE(fs.OnLocalDrive(folder));
  for (const std::string& elsewhere :
       {std::string("\\\\host\\share\\x"), std::string("\\\\.\\pipe\\x"), "\\\\?\\" + dir,
        std::string("relative\\x"), std::string("C:relative"), std::string("")})
    EXPECT_FALSE(fs.OnLocalDrive(elsewhere)) << elsewhere;
}

// A path made full from its text alone, as the file calls then take it:
// what the tool checks a folder that a user named against (his shell
// folders on XP) before it works there. Nothing needs to be on the disk.
TEST_P(FileSystemContractTest, AFullPathIsMadeFromTheTextAlone) {
  FileSystem& fs = backend_->files();
  const std::string dir = backend_->dir();
  std::string slashed = dir;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  const struct {
    std::string path, full;
  } cases[] = {
      {dir + "\\missing\\x", dir + "\\missing\\x"},
      {dir + "\\a\\..\\b\\.\\x", dir + "\\b\\x"},
      {slashed + "/a/./x", dir + "\\a\\x"},
      {dir + "\\\\a\\\\x", dir + "\\a\\x"},
      {dir + "\\x. . ", dir + "\\x"},
      {dir + "\\x\\", dir + "\\x\\"},
      {dir + "\\x\\..", dir},
      {dir + "\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x", dir.substr(0, 2) + "\\x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.full, fs.FullPathOf(c.path)) << c.path;
}

}  // namespace
}  // namespace qvn
