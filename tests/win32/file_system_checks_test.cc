// Each link, deletion and durability check of the Win32 file system on its
// own, under Wine, through the seams of this test program (api_seams.h):
// where two checks guard one thing, each is shown with the other taken
// away, and where Wine does not do what Windows does (a link opened as
// itself, a short name, a folder of the administrators'), the seams model
// Windows as Microsoft documents it. Links are Unix symbolic links, which
// is what a user's junction or symbolic link is to the tool under Wine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api_seams.h"
#include "help/contents_file.h"
#include "ide/run_state.h"
#include "model/string_list.h"
#include "platform/error_codes.h"
#include "platform/proxy.h"
#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"
#include "toolkit/files.h"
#include "toolkit/unix_side.h"

namespace qvn {
namespace {

using seams::ApiSeams;
using seams::TracedCall;

// A folder of the temporary folder with a user's folder (user\Help, his
// own files there) and a protected one beside it, whose files a link of
// his could lead to.
class FileSystemChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    dir_ = std::string(temp) + "qvn_checks";
    Clean();
    for (const std::string& folder : {dir_, User(), Help(), Safe()}) toolkit::MakeDirs(folder);
    toolkit::WriteFile(Safe() + "\\secret.txt", "secret\r\n");
    toolkit::WriteFile(Safe() + "\\victim.gid", "victim");
    toolkit::WriteFile(Help() + "\\real.ohc", "real\r\n");
  }
  void TearDown() override { Clean(); }

  std::string User() const { return dir_ + "\\user"; }
  std::string Help() const { return User() + "\\Help"; }
  std::string Safe() const { return dir_ + "\\protected"; }

  // Makes link a Unix symbolic link to the existing target.
  static void Link(const std::string& link, const std::string& target) {
    ASSERT_EQ(0, toolkit::RunUnix("ln -s '" + toolkit::UnixPath(target) + "' '" +
                                  toolkit::UnixPath(link) + "'"))
        << link;
  }
  // The bytes of path as a plain read finds them, "<missing>" if none.
  static std::string Bytes(const std::string& path) {
    return toolkit::FileExists(path) ? toolkit::ReadFile(path) : "<missing>";
  }
  // The protected files as they were made.
  void ExpectProtectedUnchanged() {
    EXPECT_EQ("secret\r\n", Bytes(Safe() + "\\secret.txt"));
    EXPECT_EQ("victim", Bytes(Safe() + "\\victim.gid"));
  }
  static void Rewrite(FileSystem& files, const std::string& path, const std::string& line) {
    TStringList list;
    list.Add(line);
    list.SaveToFile(files, path);
  }

  std::string dir_;

 private:
  // rm on the Unix side takes links away as themselves. Outside Wine no
  // link was planted (Link needs the Unix side), and the tests that plant
  // none run there as well.
  void Clean() {
    const std::string unix_dir = toolkit::UnixPath(dir_);
    if (unix_dir.empty())
      toolkit::DeleteTree(dir_);
    else
      toolkit::RunUnix("chmod -R u+w '" + unix_dir + "' 2>/dev/null; rm -rf '" + unix_dir + "'");
  }
};

// The checks that tell a link below a refused root: the reparse point on
// the handle of what was opened as itself (FILE_FLAG_OPEN_REPARSE_POINT,
// Windows only: Wine opens what a link leads to), the reparse point its
// folder lists (Wine lists one for a folder link alone), and the final
// path (Vista on). Before Vista the first two are all there is, and each
// must refuse a folder link without the other; a file link is told by
// the handle or the final path. With none of them (the control) the link
// is followed, which shows that the fixture can fail.
TEST_F(FileSystemChecksTest, EachLinkCheckRefusesALinkOnItsOwn) {
  const struct {
    const char* what;
    bool handle, listing, final_path;
    // How the check says it refused the folder link and the file link.
    const char *folder_words, *file_words;
  } checks[] = {
      {"the handle alone", true, false, false, "the folder is a reparse point",
       "the file is a reparse point"},
      {"the listing alone", false, true, false, "the folder is a reparse point", ""},
      {"the final path alone", false, false, true, "the folder's final path is not the entry's",
       "the file's final path is not the entry's"},
      {"none (the control)", false, false, false, "", ""},
  };
  // Which check refused, and on what, for the failure's line.
  const auto said = [](FileSystem& files, const std::string& path, const char* words) {
    const std::string refusal = files.LinkRefusal();
    const std::string end = "\\" + path + " is a link: " + words;
    return refusal.size() >= end.size() &&
           lstrcmpiA(refusal.substr(refusal.size() - end.size()).c_str(), end.c_str()) == 0;
  };
  Link(User() + "\\Linked", Safe());
  Link(Help() + "\\sym.ohc", Safe() + "\\secret.txt");
  Link(Help() + "\\sym.gid", Safe() + "\\victim.gid");
  for (const auto& c : checks) {
    SCOPED_TRACE(c.what);
    ApiSeams seams(dir_);
    if (c.handle) seams.LinksOpenedAsThemselves();
    if (!c.listing) seams.NoReparsePointsListed();
    if (!c.final_path) seams.NoFinalPaths();
    Win32FileSystem files;
    files.RefuseLinksBelow(User());
    const bool refused = c.handle || c.listing || c.final_path;
    std::string bytes;
    const Win32Error read = files.ReadWholeFile(User() + "\\Linked\\secret.txt", &bytes);
    if (!refused) {
      EXPECT_EQ(kErrorSuccess, read);
      EXPECT_EQ("secret\r\n", bytes);
      EXPECT_EQ("", files.LinkRefusal());
      continue;
    }
    // A folder link on the way, to every operation.
    EXPECT_EQ(kErrorCantAccessFile, read);
    EXPECT_EQ("", bytes);
    EXPECT_TRUE(said(files, "user\\Linked", c.folder_words)) << files.LinkRefusal();
    EXPECT_EQ(kErrorCantAccessFile, files.CheckWritable(User() + "\\Linked\\secret.txt"));
    EXPECT_EQ(kErrorCantAccessFile, files.DeleteFile(User() + "\\Linked\\victim.gid"));
    std::unique_ptr<WritableFile> file;
    std::string temp;
    EXPECT_EQ(kErrorCantAccessFile,
              files.CreateTempFile(User() + "\\Linked\\secret.txt", &temp, &file));
    EXPECT_EQ(kErrorCantAccessFile,
              files.ReplaceFile(User() + "\\Linked\\secret.txt", Help() + "\\real.ohc"));
    EXPECT_EQ(kErrorCantAccessFile, files.OpenToAppend(User() + "\\Linked\\new.log", true, &file));
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(kErrorCantAccessFile, files.DecideFolder(User() + "\\Linked").refused);
    EXPECT_TRUE(said(files, "user\\Linked", c.folder_words)) << files.LinkRefusal();
    // A call that no check refuses leaves no words of an earlier one.
    EXPECT_EQ(kErrorSuccess, files.ReadWholeFile(Help() + "\\real.ohc", &bytes));
    EXPECT_EQ("", files.LinkRefusal());
    // A file link, which only the handle or the final path tells: no
    // listing is asked of a file (Wine's shows nothing of one either).
    if (c.listing) continue;
    EXPECT_EQ(kErrorCantAccessFile, files.ReadWholeFile(Help() + "\\sym.ohc", &bytes));
    EXPECT_TRUE(said(files, "Help\\sym.ohc", c.file_words)) << files.LinkRefusal();
    EXPECT_EQ(kErrorCantAccessFile, files.CheckWritable(Help() + "\\sym.ohc"));
    EXPECT_EQ(kErrorCantAccessFile, files.DeleteFile(Help() + "\\sym.gid"));
    EXPECT_EQ(kErrorCantAccessFile, files.ReplaceFile(Help() + "\\real.ohc", Help() + "\\sym.ohc"));
  }
  ExpectProtectedUnchanged();
  EXPECT_FALSE(toolkit::FileExists(Safe() + "\\new.log"));
  EXPECT_EQ("real\r\n", Bytes(Help() + "\\real.ohc"));
}

// A path is below a refused root whatever the letter case of either, as
// Windows names them: a path in other case escapes no link refusal.
TEST_F(FileSystemChecksTest, ARefusedRootHoldsForAPathInOtherLetterCase) {
  Link(User() + "\\Linked", Safe());
  const auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  const auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  const struct {
    std::string root, path;
  } cases[] = {
      {User(), upper(User()) + "\\LINKED\\SECRET.TXT"},
      {upper(User()), lower(User()) + "\\linked\\secret.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Win32FileSystem files;
    files.RefuseLinksBelow(c.root);
    std::string bytes;
    EXPECT_EQ(kErrorCantAccessFile, files.ReadWholeFile(c.path, &bytes));
    EXPECT_EQ("", bytes);
    EXPECT_EQ(kErrorCantAccessFile,
              files.DeleteFile(c.path.substr(0, c.path.rfind('\\')) + "\\victim.gid"));
  }
  ExpectProtectedUnchanged();
}

// A deletion below a refused root goes through the handle that was opened
// and checked: a user who swaps the name for a link right before the
// deletion (at the seam in front of whichever call deletes) loses at most
// his own file, where a deletion by name would delete what the link leads
// to (Wine's DeleteFileA of a link deletes its target).
TEST_F(FileSystemChecksTest, ADeletionGoesThroughTheHandleThatWasChecked) {
  const std::string gid = Help() + "\\delphi5.gid";
  toolkit::WriteFile(gid, "gid");
  ApiSeams seams(dir_);
  bool swapped = false;
  seams.BeforeChange(gid, [&] {
    swapped = MoveFileA(gid.c_str(), (gid + ".moved").c_str()) != 0;
    Link(gid, Safe() + "\\victim.gid");
  });
  Win32FileSystem files;
  files.RefuseLinksBelow(User());
  EXPECT_EQ(kErrorSuccess, files.DeleteFile(gid));
  EXPECT_TRUE(swapped);
  ExpectProtectedUnchanged();
}

// A leftover temporary file is reclaimed only where nobody has it open:
// another program's file that it holds open sharing everything, deletion
// too, stays, outside a refused root and below one.
TEST_F(FileSystemChecksTest, ALeftoverHeldOpenSharingAllIsLeftAlone) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "below a refused root" : "outside");
    const std::string target = Help() + "\\delphi5.ohl", leftover = Help() + "\\~alphi5.ohl";
    toolkit::WriteFile(target, "old\r\n");
    toolkit::WriteFile(leftover, "another program's");
    Win32FileSystem files;
    if (refused) files.RefuseLinksBelow(User());
    {
      ScopedHandle other(CreateFileA(leftover.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(other.valid());
      Rewrite(files, target, "new");
    }
    EXPECT_EQ("new\r\n", Bytes(target));
    EXPECT_EQ("another program's", Bytes(leftover));
    EXPECT_FALSE(toolkit::FileExists(Help() + "\\~blphi5.ohl"));  // no temporary file left
    toolkit::DeleteFile(leftover);
  }
}

// A temporary name that is another file's short name (Windows gives
// "~alphi old.ohl" the 8.3 name ~ALPHI~1.OHL; the seams model it, as Wine
// makes short names of another form) is not a leftover: the file is
// listed under its own name, and stays. Every listing asked by a path on
// the way is ended: the handles the process holds are as many after as
// before (where the system counts them; Wine 8 says 0 always, and there
// the listings begun and ended show it).
TEST_F(FileSystemChecksTest, AnotherFilesShortNameIsNoLeftoverAndEveryListingEnds) {
  const std::string target = Help() + "\\delphi~1.ohl", other = Help() + "\\~alphi old.ohl";
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "below a refused root" : "outside");
    toolkit::WriteFile(target, "old\r\n");
    toolkit::WriteFile(other, "another file");
    toolkit::WriteFile(Help() + "\\~clphi~1.ohl", "a leftover");
    ApiSeams seams(dir_);
    seams.ShortName(Help() + "\\~alphi~1.ohl", other);
    Win32FileSystem files;
    if (refused) files.RefuseLinksBelow(User());
    const long handles = seams::ProcessHandleCount();
    Rewrite(files, target, "new");
    EXPECT_EQ(handles, seams::ProcessHandleCount());
    EXPECT_EQ(0, seams.FindsOpen());
    int finds = 0;
    for (const TracedCall& call : seams.trace()) finds += call.what == "find";
    EXPECT_LE(1, finds);  // the listings by path were asked
    EXPECT_EQ("new\r\n", Bytes(target));
    EXPECT_EQ("another file", Bytes(other));
    EXPECT_FALSE(toolkit::FileExists(Help() + "\\~clphi~1.ohl"));
    EXPECT_FALSE(toolkit::FileExists(Help() + "\\~blphi~1.ohl"));
  }
}

// The temporary file put in place below a refused root is checked in the
// held folder as any file is: a link or a second name there is refused,
// and what it leads to is not renamed into the user's folder; and it comes
// from the target's own folder alone (before Vista, with no final path to
// tell another folder's file).
TEST_F(FileSystemChecksTest, AReplacementBelowARefusedRootIsCheckedInTheHeldFolder) {
  const std::string target = Help() + "\\real.ohc";
  Link(Help() + "\\~aal.ohc", Safe() + "\\secret.txt");
  ASSERT_TRUE(
      CreateHardLinkA((Help() + "\\~bal.ohc").c_str(), (Safe() + "\\victim.gid").c_str(), nullptr));
  toolkit::MakeDirs(User() + "\\Other");
  toolkit::WriteFile(User() + "\\Other\\~cal.ohc", "elsewhere\r\n");
  ApiSeams seams(dir_);
  Win32FileSystem files;
  files.RefuseLinksBelow(User());
  const struct {
    std::string replacement;
    Win32Error error;
  } cases[] = {
      {Help() + "\\~aal.ohc", kErrorCantAccessFile},
      {Help() + "\\~bal.ohc", kErrorTooManyLinks},
      {User() + "\\Other\\~cal.ohc", static_cast<Win32Error>(ERROR_NOT_SAME_DEVICE)},
  };
  for (const auto& c : cases) {
    // Only the final path tells a file link under Wine.
    seams.NoFinalPaths(c.error != kErrorCantAccessFile);
    EXPECT_EQ(c.error, files.ReplaceFile(target, c.replacement)) << c.replacement;
  }
  EXPECT_EQ("real\r\n", Bytes(target));
  EXPECT_EQ("elsewhere\r\n", Bytes(User() + "\\Other\\~cal.ohc"));
  ExpectProtectedUnchanged();
}

// Below a refused root the replacement keeps the target's attributes, set
// through its handle, and is renamed through the handle that was checked:
// it is open, shared with nobody, from the check to the rename, so a user
// who tries to swap it for a file of his at the last moment (at the seam
// in front of whichever call renames) cannot, where a rename by name would
// put his file in place.
TEST_F(FileSystemChecksTest, AReplacementIsRenamedThroughTheHandleThatWasChecked) {
  const std::string target = Help() + "\\delphi5.ohc";
  toolkit::WriteFile(target, "old\r\n");
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const std::string temp = Help() + "\\~alphi5.ohc";
  ApiSeams seams(dir_);
  bool swapped = false;
  seams.BeforeChange(temp, [&] {
    swapped = MoveFileA(temp.c_str(), (temp + ".moved").c_str()) != 0;
    if (swapped) toolkit::WriteFile(temp, "forged\r\n");
  });
  Win32FileSystem files;
  files.RefuseLinksBelow(User());
  Rewrite(files, target, "new");
  EXPECT_FALSE(swapped);
  EXPECT_EQ("new\r\n", Bytes(target));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            GetFileAttributesA(target.c_str()));
}

// In a folder held for several rewrites, each replacement takes its own
// target's attributes: those its handle showed when it was last checked
// there, or, where another file was checked after it, those the folder
// lists for it.
TEST_F(FileSystemChecksTest, EachReplacementInAHeldFolderKeepsItsOwnTargetsAttributes) {
  const std::string system = Help() + "\\delphi5.ohc", hidden = Help() + "\\delphi5.ohi";
  toolkit::WriteFile(system, "old\r\n");
  toolkit::WriteFile(hidden, "old\r\n");
  ASSERT_TRUE(SetFileAttributesA(system.c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  Win32FileSystem files;
  files.RefuseLinksBelow(User());
  const std::unique_ptr<FolderHold> hold = files.HoldFolder(Help());
  ASSERT_NE(nullptr, hold);
  // Each replaced right after the other file was checked, then right
  // after its own check.
  const auto replace = [&](const std::string& target, const std::string& checked_last) {
    std::string temp;
    std::unique_ptr<WritableFile> file;
    ASSERT_EQ(kErrorSuccess, files.CreateTempFile(target, &temp, &file));
    ASSERT_EQ(kErrorSuccess, file->Write("new\r\n", 5));
    ASSERT_EQ(kErrorSuccess, file->Flush());
    file.reset();
    ASSERT_EQ(kErrorSuccess, files.CheckWritable(checked_last));
    ASSERT_EQ(kErrorSuccess, files.ReplaceFile(target, temp));
  };
  replace(hidden, system);
  replace(system, system);
  EXPECT_EQ("new\r\n", Bytes(system));
  EXPECT_EQ("new\r\n", Bytes(hidden));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE),
            GetFileAttributesA(system.c_str()));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            GetFileAttributesA(hidden.c_str()));
}

// Durability, from the calls one help edit makes: the temporary file is
// flushed before it is put in place; outside a refused root by a rename
// that writes through, below one by a rename through its handle that is
// then flushed, in the place of writing through.
TEST_F(FileSystemChecksTest, AHelpEditFlushesBeforeARenameThatWritesThrough) {
  // An install of Delphi 5's help index line.
  class Installing : public ProxyProcess {
   public:
    using ProxyProcess::ProxyProcess;
    std::string CommandLine() override { return "qvnSetup.exe D5 C:\\Lib C:\\Help"; }
  };
  Win32Registry registry;
  Win32FileSystem files;
  Win32Locale locale;
  Win32System system;
  Installing process(system);
  Win32ModuleLoader modules;
  DebuggerWarnings warnings{system};
  Platform platform{registry, files, locale, process, system, system, system, warnings, modules};
  SetRunState(process, 1);
  const std::string ohl = Help() + "\\delphi5.ohl", temp = Help() + "\\~alphi5.ohl";
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "below a refused root" : "outside");
    toolkit::WriteFile(ohl, ":Link vcl5.hlp\r\n");
    if (refused) files.RefuseLinksBelow(User());
    ApiSeams seams(dir_);
    ASSERT_TRUE(EditContentsFile(platform, ohl, ":Link qvn.hlp", ""));
    EXPECT_EQ(":Link vcl5.hlp\r\n:Link qvn.hlp\r\n", Bytes(ohl));
    // What happened to the two files, in order.
    std::vector<std::string> seen;
    for (const TracedCall& call : seams.trace()) {
      if (call.what == "open" || call.what == "find") continue;
      const bool ours = seams::KeyOf(call.path) == seams::KeyOf(temp) ||
                        seams::KeyOf(call.path) == seams::KeyOf(ohl);
      if (!ours) continue;
      std::string text = call.what + " " + call.path.substr(Help().size() + 1);
      if (!call.to.empty()) text += " to " + call.to.substr(call.to.rfind('\\') + 1);
      if (call.what == "move")
        text += (call.detail & MOVEFILE_REPLACE_EXISTING) && (call.detail & MOVEFILE_WRITE_THROUGH)
                    ? " replacing, writing through"
                    : " without writing through";
      seen.push_back(text);
    }
    const std::vector<std::string> expected =
        refused ? std::vector<std::string>{"flush ~alphi5.ohl", "rename ~alphi5.ohl to delphi5.ohl",
                                           "flush ~alphi5.ohl"}
                : std::vector<std::string>{
                      "flush ~alphi5.ohl",
                      "move ~alphi5.ohl to delphi5.ohl replacing, writing through"};
    EXPECT_EQ(expected, seen);
  }
}

// Whose a folder is, decided on the folders held from the volume's root
// down, with the descriptors that the seams give them (Wine makes every
// folder the user's; here every folder is the administrators' unless the
// case says otherwise): a link in a folder of theirs that they own is
// followed; any other link is refused, and refused links then leave the
// folder to no operation; a folder below one of the user's is his. Links
// are refused from then on below the last folder above the user's first
// one, for the paths in that first one (not only in the folder decided),
// and in an add-only folder for the paths in it; elsewhere links stay
// followed.
TEST_F(FileSystemChecksTest, WhoseAFolderIsIsDecidedOnTheFoldersHeldFromTheRootDown) {
  const char kAdministrators[] = "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
  const char kUsers[] = "O:BAD:(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)";
  const char kAddOnly[] = "O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x100006;;;BU)";
  const char kOwnedByAdministrators[] = "O:BAD:(A;;FA;;;SY)";
  const char kOwnedByAUser[] = "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)";
  const std::string a = dir_ + "\\A", b = dir_ + "\\B", u = dir_ + "\\U", d = dir_ + "\\D";
  for (const std::string& folder : {a, b + "\\C", u + "\\A2", d}) toolkit::MakeDirs(folder);
  toolkit::WriteFile(b + "\\C\\f.txt", "through the link");
  toolkit::WriteFile(u + "\\A2\\f.txt", "the user's");
  Link(a + "\\L", b);
  Link(u + "\\L", b);
  Link(dir_ + "\\moved", Safe());
  for (const std::string& folder : {u, u + "\\A2", d})
    Link(folder + "\\sym.txt", Safe() + "\\secret.txt");
  const std::string kSecret = "secret\r\n", kRefused = "<refused>";
  const struct {
    const char* what;
    std::string folder;
    const char* link_owner;  // of A\L
    FolderKind kind;
    Win32Error refused;
    std::vector<std::pair<std::string, std::string>> reads;  // path -> bytes after
  } cases[] = {
      {"an administrators' link in their folder",
       a + "\\L\\C",
       kOwnedByAdministrators,
       FolderKind::kAdministrators,
       kErrorSuccess,
       {{a + "\\L\\C\\f.txt", "through the link"}}},
      {"a user's link in their folder",
       a + "\\L\\C",
       kOwnedByAUser,
       FolderKind::kUser,
       kErrorCantAccessFile,
       {{a + "\\L\\C\\f.txt", kRefused}}},
      {"an administrators' link in a folder of the user's",
       u + "\\L\\C",
       kOwnedByAdministrators,
       FolderKind::kUser,
       kErrorCantAccessFile,
       {{u + "\\L\\C\\f.txt", kRefused}}},
      {"a folder below one of the user's",
       u + "\\A2",
       kOwnedByAdministrators,
       FolderKind::kUser,
       kErrorSuccess,
       {{u + "\\A2\\sym.txt", kRefused},
        {u + "\\sym.txt", kRefused},
        {u + "\\A2\\f.txt", "the user's"},
        {dir_ + "\\moved\\secret.txt", kSecret}}},
      {"an add-only folder",
       d,
       kOwnedByAdministrators,
       FolderKind::kAddOnly,
       kErrorSuccess,
       {{d + "\\sym.txt", kRefused}, {dir_ + "\\moved\\secret.txt", kSecret}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ApiSeams seams(dir_);
    seams.OtherDescriptors(kAdministrators);
    seams.Descriptor(u, kUsers);
    seams.Descriptor(d, kAddOnly);
    seams.LinkDescriptor(a + "\\L", c.link_owner);
    seams.LinkDescriptor(u + "\\L", c.link_owner);
    Win32FileSystem files;
    {
      const FolderDecision decision = files.DecideFolder(c.folder);
      EXPECT_EQ(c.kind, decision.kind);
      EXPECT_EQ(c.refused, decision.refused);
      EXPECT_EQ(c.refused == kErrorSuccess, decision.hold != nullptr);
    }
    for (const auto& read : c.reads) {
      std::string bytes;
      const Win32Error error = files.ReadWholeFile(read.first, &bytes);
      EXPECT_EQ(read.second, error == kErrorSuccess          ? bytes
                             : error == kErrorCantAccessFile ? kRefused
                                                             : std::to_string(error))
          << read.first;
    }
    if (c.kind != FolderKind::kUser || c.refused != kErrorSuccess) continue;
    // The user's folder above the one decided stays held as long as the
    // file system (the run): it cannot be swapped for a link meanwhile.
    EXPECT_FALSE(MoveFileA(u.c_str(), (u + ".real").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    // The folder decided goes with its decision; swapped then for a link of
    // his, the refusal still covers it.
    const std::string decided = u + "\\A2";
    ASSERT_TRUE(MoveFileA(decided.c_str(), (decided + ".real").c_str())) << GetLastError();
    toolkit::MakeDirs(dir_ + "\\decoy\\A2");
    toolkit::WriteFile(dir_ + "\\decoy\\A2\\f.txt", "the decoy");
    Link(decided, dir_ + "\\decoy\\A2");
    std::string bytes;
    EXPECT_EQ(kErrorCantAccessFile, files.ReadWholeFile(decided + "\\f.txt", &bytes));
    EXPECT_EQ("", bytes);
    ASSERT_EQ(0, toolkit::RunUnix("rm '" + toolkit::UnixPath(decided) + "'"));
    ASSERT_TRUE(MoveFileA((decided + ".real").c_str(), decided.c_str())) << GetLastError();
  }
  ExpectProtectedUnchanged();
}

// The folders above a folder decided stay held as long as the file system
// (the run), and a later decision below them goes on from their handles:
// each is opened once. The folder decided is opened and its descriptor
// read afresh for each decision, also where it is held as one above
// another, and it goes with its decision.
TEST_F(FileSystemChecksTest, TheFoldersAboveADecidedOneAreHeldForTheRun) {
  const char kAdministrators[] = "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
  const char kUsers[] = "O:BAD:(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)";
  const std::string top = dir_ + "\\T", lib = top + "\\Lib", help = top + "\\Help";
  for (const std::string& folder : {lib, help}) toolkit::MakeDirs(folder);
  ApiSeams seams(dir_);
  seams.OtherDescriptors(kAdministrators);
  const auto opens_of = [&](const std::string& path) {
    int opens = 0;
    for (const TracedCall& call : seams.trace())
      opens += call.what == "open" && lstrcmpiA(call.path.c_str(), path.c_str()) == 0;
    return opens;
  };
  std::optional<Win32FileSystem> files(std::in_place);
  {
    const FolderDecision decided = files->DecideFolder(lib);
    EXPECT_EQ(FolderKind::kAdministrators, decided.kind);
    EXPECT_EQ(1, opens_of(top));
    EXPECT_EQ(1, opens_of(lib));
  }
  ASSERT_TRUE(MoveFileA(lib.c_str(), (lib + ".moved").c_str())) << GetLastError();
  ASSERT_TRUE(MoveFileA((lib + ".moved").c_str(), lib.c_str())) << GetLastError();
  EXPECT_FALSE(MoveFileA(top.c_str(), (top + ".moved").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  seams.ClearTrace();
  {
    const FolderDecision decided = files->DecideFolder(help);
    EXPECT_EQ(FolderKind::kAdministrators, decided.kind);
    EXPECT_EQ(kErrorSuccess, decided.refused);
    EXPECT_EQ(0, opens_of(dir_));
    EXPECT_EQ(0, opens_of(top));
    EXPECT_EQ(1, opens_of(help));
  }
  seams.ClearTrace();
  seams.Descriptor(top, kUsers);
  {
    const FolderDecision decided = files->DecideFolder(top);
    EXPECT_EQ(FolderKind::kUser, decided.kind);
    EXPECT_EQ(1, opens_of(top));
  }
  files.reset();
  EXPECT_TRUE(MoveFileA(top.c_str(), (top + ".moved").c_str())) << GetLastError();
  EXPECT_TRUE(MoveFileA((top + ".moved").c_str(), top.c_str())) << GetLastError();
}

// A log that a user chose is opened so that a server it leads to (a pipe
// of his) can only identify the tool, never act as it: with and without
// links refused on the way, new or there already. Wine ignores the quality
// of service (its pipe server always gets an impersonation token), so the
// flags of the open are what shows it.
TEST_F(FileSystemChecksTest, ALogIsOpenedForIdentificationOnly) {
  const std::string log = User() + "\\qvn.log";
  for (const bool links_refused : {false, true}) {
    for (const bool there : {false, true}) {
      SCOPED_TRACE(std::string(links_refused ? "links refused, " : "") +
                   (there ? "an existing log" : "a new log"));
      if (there)
        toolkit::WriteFile(log, "earlier\r\n");
      else
        toolkit::DeleteFile(log);
      ApiSeams seams(dir_);
      Win32FileSystem files;
      std::unique_ptr<WritableFile> file;
      ASSERT_EQ(kErrorSuccess, files.OpenToAppend(log, links_refused, &file));
      int opens = 0;
      for (const TracedCall& call : seams.trace()) {
        if (call.what != "open" || seams::KeyOf(call.path) != seams::KeyOf(log)) continue;
        ++opens;
        EXPECT_EQ(static_cast<uint32_t>(SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION),
                  call.detail & (SECURITY_SQOS_PRESENT | SECURITY_VALID_SQOS_FLAGS));
      }
      // CREATE_NEW first, then, where the log is there, OPEN_EXISTING.
      EXPECT_EQ(there ? 2 : 1, opens);
    }
  }
}

}  // namespace
}  // namespace qvn
