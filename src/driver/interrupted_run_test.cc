// Whole runs over the doubles, killed at every point: a wrapper stops a run
// at its k-th change, as a kill would, so that this change and everything
// after it, the unwinding run's clean-up included, never reach the doubles.
// Then the same command runs again without a fault and must reach exactly
// the state of an uninterrupted run, and the uninstall after it the state
// of an uninstall after an uninterrupted run. For every k, over a fresh
// install, a repair, an upgrade from another folder and an uninstall, each
// also with the user's VirtualStore copies of the IDEs' help files.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "driver/setup.h"
#include "platform/proxy.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;

// What the kill throws through the run: no class of the tool's own, so that
// nothing on the way takes it for an error it may go on after.
struct Killed {};

// Counts a run's changes and stops it at the k-th.
class Kill {
 public:
  explicit Kill(int at) : at_(at) {}

  // Whether the change may reach the doubles. At the k-th it may not, and
  // the run stops there; from then on none may, and nothing is thrown, as
  // the run unwinds.
  bool Change() {
    if (dead_) return false;
    ++changes_;
    if (changes_ != at_) return true;
    dead_ = true;
    if (std::uncaught_exceptions() == 0) throw Killed();
    return false;
  }
  bool dead() const { return dead_; }
  int changes() const { return changes_; }

 private:
  const int at_;
  int changes_ = 0;
  bool dead_ = false;
};

// The registry: a value written or deleted is a change. A key closed is
// none: the system closes a killed run's keys.
class KilledRegistry : public ProxyRegistry {
 public:
  KilledRegistry(Registry& inner, Kill& kill) : ProxyRegistry(inner), kill_(kill) {}

  Win32Error SetValue(RegistryKey key, const std::string& name, uint32_t type,
                      const std::string& data) override {
    return kill_.Change() ? ProxyRegistry::SetValue(key, name, type, data) : kErrorAccessDenied;
  }
  Win32Error DeleteValue(RegistryKey key, const std::string& name) override {
    return kill_.Change() ? ProxyRegistry::DeleteValue(key, name) : kErrorAccessDenied;
  }
  Win32Error SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                       const std::u16string& data) override {
    return kill_.Change() ? ProxyRegistry::SetValueW(key, name, type, data) : kErrorAccessDenied;
  }

 private:
  Kill& kill_;
};

// The files: a deletion, a temporary file made, each write to it, and a
// rename are changes.
class KilledFiles : public ProxyFileSystem {
 public:
  KilledFiles(FileSystem& inner, Kill& kill) : ProxyFileSystem(inner), kill_(kill) {}

  Win32Error DeleteFile(const std::string& path) override {
    return kill_.Change() ? ProxyFileSystem::DeleteFile(path) : kErrorAccessDenied;
  }
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override {
    if (!kill_.Change()) return kErrorAccessDenied;
    std::unique_ptr<WritableFile> made;
    const Win32Error rc = ProxyFileSystem::CreateTempFile(near_path, temp_path, &made);
    if (rc == kErrorSuccess) file->reset(new File(std::move(made), kill_));
    return rc;
  }
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override {
    return kill_.Change() ? ProxyFileSystem::ReplaceFile(target, replacement) : kErrorAccessDenied;
  }
  Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                          std::unique_ptr<WritableFile>* file) override {
    return kill_.Change() ? ProxyFileSystem::OpenToAppend(path, links_on_the_way_refused, file)
                          : kErrorAccessDenied;
  }

 private:
  class File : public WritableFile {
   public:
    File(std::unique_ptr<WritableFile> inner, Kill& kill) : inner_(std::move(inner)), kill_(kill) {}
    Win32Error Write(const char* data, size_t size) override {
      return kill_.Change() ? inner_->Write(data, size) : kErrorDiskFull;
    }
    Win32Error Flush() override { return inner_->Flush(); }

   private:
    std::unique_ptr<WritableFile> inner_;
    Kill& kill_;
  };

  Kill& kill_;
};

// --- The machine ---------------------------------------------------------------

const char kD4[] = "Software\\Borland\\Delphi\\4.0";
const char kD5[] = "Software\\Borland\\Delphi\\5.0";
const char* const kIdeKeys[] = {kD4, kD5, "Software\\Borland\\Delphi\\6.0",
                                "Software\\Borland\\C++Builder\\4.0",
                                "Software\\Borland\\C++Builder\\5.0"};
const char kWinHelp[] = "Software\\Microsoft\\Windows\\Help";
const char kStore[] = "C:\\Users\\Tester\\AppData\\Local\\VirtualStore";

const char kInstall[] = "Automatic C:\\Q\\Lib C:\\Q\\Help";
const char kOldInstall[] = "Automatic C:\\Old\\Lib C:\\Old\\Help";
const char kUninstall[] = "Automatic";

// Delphi 4 (its contents and index in one file) and Delphi 5, each with a
// foreign package, library paths and registered help, and two copies of the
// product, the one to install and an older one in another folder. With
// store, the user's VirtualStore holds copies of some of the IDEs' help
// files, each with its ".gid", so that a real file changes both under a
// copy and where none hides it.
void BuildMachine(TestPlatform& t, bool store) {
  for (const auto& ide : {std::make_pair(kD4, "delphi4"), std::make_pair(kD5, "delphi5")}) {
    const std::string key = ide.first, base = ide.second;
    const std::string root = "C:\\" + base;
    t.registry.PutString(kHkcu, key + "\\Known Packages", "$(DELPHI)\\Bin\\dclstd.bpl", "Std");
    t.registry.PutString(kHkcu, key + "\\Library", "Search Path", "$(DELPHI)\\Lib;$(DELPHI)\\Bin");
    t.registry.PutString(kHkcu, key + "\\Library", "Browsing Path", "$(DELPHI)\\Source\\Vcl");
    t.registry.PutString(kHkcu, key + "\\Palette", "Standard", "TButton;TLabel");
    t.registry.PutString(kHklm, key, "RootDir", root);
    t.registry.PutString(kHklm, kWinHelp, base + ".hlp", root + "\\Help");
    const std::string help = root + "\\Help\\" + base;
    if (base == "delphi4") {
      t.files.Create(help + ".cnt",
                     ":Base delphi4.hlp\r\n:Title Delphi 4\r\n:Include vcl.toc\r\n"
                     ":Index VCL =vcl.hlp\r\n");
      t.files.Create(help + ".cfg", ":Link vcl.hlp\r\n");
    } else {
      t.files.Create(help + ".ohc", ":Title Delphi 5\r\n:Include vcl.toc\r\n");
      t.files.Create(help + ".ohi", ":Index VCL =vcl.hlp\r\n");
      t.files.Create(help + ".ohl", ":Link vcl.hlp\r\n");
    }
    t.files.Create(help + ".gid", "gid");
  }
  t.registry.CreateKey(kHklm, kWinHelp);
  for (const char* product : {"C:\\Q", "C:\\Old"}) {
    const std::string dir = product;
    t.modules.AddPackage(dir + "\\Lib\\qvn.bpl", u"Quorvane Components");
    t.files.MakeDirectory(dir + "\\Lib");
    t.files.MakeDirectory(dir + "\\Source");
    t.files.Create(dir + "\\Help\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane\r\n1 Quorvane\r\n");
  }
  if (store) {
    const std::string d4 = std::string(kStore) + "\\delphi4\\Help\\delphi4";
    const std::string d5 = std::string(kStore) + "\\delphi5\\Help\\delphi5";
    t.files.Create(d4 + ".cfg", ":Link vcl.hlp\r\n:Link user.hlp\r\n");
    t.files.Create(d4 + ".gid", "user's gid");
    t.files.Create(d5 + ".ohc", ":Title Delphi 5\r\n:Include vcl.toc\r\n:Include user.toc\r\n");
    t.files.Create(d5 + ".gid", "user's gid");
  }
}

void RunTool(TestPlatform& t, Platform& platform, const std::string& args) {
  t.system.command_line = "qvnSetup.exe " + args;
  t.system.debug_output.clear();
  RunGuarded(platform);
}
void RunTool(TestPlatform& t, const std::string& args) { RunTool(t, t.platform(), args); }

// What using the product leaves: its palette page, and the indexes that
// Windows Help built again.
void UseProduct(TestPlatform& t) {
  for (const std::string key : {kD4, kD5})
    t.registry.PutString(kHkcu, key + "\\Palette", "Quorvane", "TQvnGrid");
  for (auto& file : t.files.files())
    if (file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".gid") == 0)
      file.second.contents = "rebuilt";
  for (const char* gid : {"C:\\delphi4\\Help\\delphi4.gid", "C:\\delphi5\\Help\\delphi5.gid"})
    t.files.Create(gid, "rebuilt");
  // The user's own Windows Help builds his, where he has copies.
  const std::string store = kStore;
  if (t.files.Exists(store + "\\delphi5\\Help\\delphi5.ohc"))
    for (const char* gid : {"\\delphi4\\Help\\delphi4.gid", "\\delphi5\\Help\\delphi5.gid"})
      t.files.Create(store + gid, "rebuilt");
}

struct Fixture {
  const char* what;
  void (*history)(TestPlatform&);
  const char* command;
};

const Fixture kFixtures[] = {
    {"a fresh install", [](TestPlatform&) {}, kInstall},
    {"a repair",
     [](TestPlatform& t) {
       RunTool(t, kInstall);
       UseProduct(t);
     },
     kInstall},
    {"an upgrade from another folder",
     [](TestPlatform& t) {
       RunTool(t, kOldInstall);
       UseProduct(t);
     },
     kInstall},
    {"an uninstall",
     [](TestPlatform& t) {
       RunTool(t, kInstall);
       UseProduct(t);
     },
     kUninstall},
};

// --- The state -----------------------------------------------------------------

std::string Escaped(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      text += c;
    } else {
      static const char kHex[] = "0123456789abcdef";
      text += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
    }
  }
  return text;
}

// Every key of the machine with all its values, and every file with its
// path, bytes and attributes (not how often it was written), one line each.
std::vector<std::string> State(TestPlatform& t) {
  std::vector<std::string> lines;
  const auto key = [&](RootKey root, const std::string& path) {
    const std::string name = (root == kHkcu ? "HKCU\\" : "HKLM\\") + path;
    if (!t.registry.KeyExists(root, path)) lines.push_back(name + " missing");
    for (const MemoryRegistry::Value& v : t.registry.Values(root, path))
      lines.push_back(name + ": \"" + v.name + "\" " + std::to_string(v.type) + " " +
                      Escaped(v.data));
  };
  for (const std::string ide : kIdeKeys) {
    for (const char* sub : {"\\Known Packages", "\\Library", "\\Palette"}) key(kHkcu, ide + sub);
    key(kHklm, ide);
  }
  key(kHklm, kWinHelp);
  for (const auto& [path, file] : t.files.files())
    lines.push_back("file " + path + " attributes " + std::to_string(file.attributes) + " links " +
                    std::to_string(file.links) + (file.reparse_point ? " link" : "") + ": " +
                    Escaped(file.contents));
  return lines;
}

// The lines of want that got lacks ("- "), then those of got that want
// lacks ("+ "): empty when the states are the same.
std::vector<std::string> Difference(const std::vector<std::string>& want,
                                    const std::vector<std::string>& got) {
  std::vector<std::string> difference;
  for (const std::string& line : want)
    if (std::find(got.begin(), got.end(), line) == got.end()) difference.push_back("- " + line);
  for (const std::string& line : got)
    if (std::find(want.begin(), want.end(), line) == want.end()) difference.push_back("+ " + line);
  return difference;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

using Lines = std::vector<std::string>;

TEST(InterruptedRunTest, KilledAtAnyChangeTheSameCommandAgainEndsAsAnUninterruptedRun) {
  for (const bool store : {false, true}) {
    for (const Fixture& fixture : kFixtures) {
      const std::string what =
          std::string(fixture.what) + (store ? ", with VirtualStore copies" : "");
      SCOPED_TRACE(what);

      // The uninterrupted run, and the uninstall after it, counting the
      // run's changes.
      TestPlatform clean;
      BuildMachine(clean, store);
      const Lines before_install = State(clean);
      fixture.history(clean);
      Kill count(0);
      KilledRegistry counted_registry(clean.registry, count);
      KilledFiles counted_files(clean.files, count);
      Platform counted = clean.With(counted_registry, counted_files, clean.locale);
      RunTool(clean, counted, fixture.command);
      ASSERT_TRUE(clean.system.debug_output.empty()) << clean.system.debug_output[0];
      const Lines done = State(clean);
      RunTool(clean, kUninstall);
      const Lines uninstalled = State(clean);
      ASSERT_GT(count.changes(), 10);
      // The uninstall gives back the machine as it was before the install,
      // but for the indexes, which Windows Help builds again, and the
      // product's own contents file, which goes with the product.
      for (const std::string& line : Difference(before_install, uninstalled)) {
        const std::string path = line.substr(0, line.find(' ', 7));
        EXPECT_TRUE(EndsWith(path, ".gid") || EndsWith(path, "\\qvn.cnt")) << line;
      }

      for (int k = 1; k <= count.changes(); ++k) {
        SCOPED_TRACE("killed at change " + std::to_string(k) + " of " +
                     std::to_string(count.changes()));
        TestPlatform t;
        BuildMachine(t, store);
        fixture.history(t);
        Kill kill(k);
        KilledRegistry registry(t.registry, kill);
        KilledFiles files(t.files, kill);
        Platform killed = t.With(registry, files, t.locale);
        RunTool(t, killed, fixture.command);
        ASSERT_TRUE(kill.dead());
        EXPECT_EQ(0, t.files.open_files());

        RunTool(t, fixture.command);
        EXPECT_EQ(Lines(), t.system.debug_output);
        EXPECT_EQ(Lines(), Difference(done, State(t)));
        RunTool(t, kUninstall);
        EXPECT_EQ(Lines(), Difference(uninstalled, State(t)));
      }
    }
  }
}

}  // namespace
}  // namespace qvn
