// What a user's own files and choices can make an elevated run do, with the
// real qvnSetup.exe under Wine: a VirtualStore copy too long to read (a
// sparse file, which costs him nothing), and PATH entries of his that lead
// off the machine (a share, a pipe). The run goes on to the product's file
// and the later IDEs, touches neither, and says what it left, in the
// change log as well.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "platform/win32/handle.h"
#include "toolkit/change_log.h"
#include "toolkit/environment.h"

namespace qvn {
namespace e2e {
namespace {

using toolkit::ScopedUserVariable;

using toolkit::ScopedEnvironment;

const char kCopyKept[] = "; the VirtualStore copy stays as it is";

class UserPathsE2ETest : public E2ETest {
 protected:
  static std::string Lib() { return Scratch("Lib"); }
  static std::string Help() { return Scratch("Help"); }
  static std::string Log() { return Scratch("Logs\\run.log"); }

  // Delphi 5 and Delphi 6 with their help, and the product.
  static void BuildIdes() {
    for (const char* ide : {"5", "6"}) {
      const std::string base = std::string("delphi") + ide;
      const std::string help = Scratch(std::string("D") + ide + "\\Help\\") + base;
      PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, base + ".hlp",
                Scratch(std::string("D") + ide + "\\Help"));
      WriteFile(help + ".ohc", ":Include vcl.toc\r\n");
      WriteFile(help + ".ohi", ":Index VCL =vcl.hlp\r\n");
      WriteFile(help + ".ohl", ":Link vcl.hlp\r\n");
    }
    WriteFile(Help() + "\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane Help\r\n");
    MakeDirs(Scratch("Logs"));
  }

  static std::vector<std::string> LoggedWarnings() {
    const std::vector<toolkit::LogBlock> blocks = toolkit::ParseLog(ReadFile(Log()));
    EXPECT_EQ(1u, blocks.size());
    return blocks.empty() ? std::vector<std::string>() : blocks.back().warnings;
  }
};

// The user's copy of delphi5.ohc, made 3 GiB long on the Unix side as a
// sparse file: read whole it would be more than a 32-bit process can hold.
TEST_F(UserPathsE2ETest, ACopyTooLongToHoldIsLeftAndTheRunGoesOn) {
  char local[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
  ASSERT_TRUE(length > 0 && length < sizeof local) << "Wine sets LOCALAPPDATA";
  const std::string copies = std::string(local) + "\\VirtualStore" + Scratch("D5\\Help").substr(2);
  const std::string copy = copies + "\\delphi5.ohc";
  DeleteTree(copies);
  BuildIdes();
  MakeDirs(copies);
  const std::string unix_copy = UnixPath(copy);
  ASSERT_EQ(0, RunUnix("truncate -s 3G '" + unix_copy + "'"));
  const uint64_t written = LastWriteTime(copy);

  ScopedEnvironment log("QVNSETUP_LOG", Log());
  const ToolRun run = RunTool("Automatic " + Lib() + " " + Help());
  EXPECT_EQ(0u, run.exit_code);
  const std::string warning = "Cannot open file " + copy + kCopyKept;
  EXPECT_EQ("qvnSetup: " + warning, run.debug_output);
  EXPECT_EQ(std::vector<std::string>({warning}), LoggedWarnings());
  // The product's file gets both lines: Delphi 5's step went on past the
  // copy, and Delphi 6's ran.
  EXPECT_EQ(
      ":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE delphi6.ohl\r\n"
      ":INCLUDE delphi5.ohl\r\n",
      ReadFile(Help() + "\\qvn.cnt"));
  for (const char* ide : {"5", "6"}) {
    const std::string help = Scratch(std::string("D") + ide + "\\Help\\delphi") + ide;
    EXPECT_EQ(":Include vcl.toc\r\n:Include qvn.toc\r\n", ReadFile(help + ".ohc")) << ide;
    EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", ReadFile(help + ".ohl")) << ide;
  }
  // The copy as it was: its length, its time, and still no room taken, so
  // nothing but the zeros of its hole; and no temporary file beside it.
  EXPECT_EQ(written, LastWriteTime(copy));
  EXPECT_EQ(0, RunUnix("test \"$(stat -c %s '" + unix_copy + "')\" = 3221225472 && " +
                       "test \"$(stat -c %b '" + unix_copy + "')\" = 0"));
  EXPECT_EQ(1u, toolkit::ListFolder(copies).size());
  DeleteTree(copies);
}

// A pipe's server end, waiting for a client: it sees whoever opens the
// name, and could act as him.
class PipeServer {
 public:
  explicit PipeServer(const std::string& name)
      : pipe_(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                               PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr)),
        connected_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    EXPECT_TRUE(pipe_.valid()) << name << " " << GetLastError();
    overlapped_.hEvent = connected_.get();
    EXPECT_FALSE(ConnectNamedPipe(pipe_.get(), &overlapped_));
    EXPECT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), GetLastError());
  }
  bool Connected(DWORD wait_ms = 0) {
    return WaitForSingleObject(connected_.get(), wait_ms) == WAIT_OBJECT_0;
  }

 private:
  ScopedHandle pipe_;
  ScopedHandle connected_;
  OVERLAPPED overlapped_ = {};
};

// The package imports qvnaux.dll, which lies nowhere the IDE looks but on
// a share that the user's Path names (Wine reaches \\host\share in the
// prefix's dosdevices\unc); the Path names a pipe too, whose server waits
// in this test. A look at either would lend the tool's identity: neither
// is looked at, and the warning says so.
TEST_F(UserPathsE2ETest, PathEntriesOffTheMachineAreNotLookedAt) {
  const char kShare[] = "\\\\host\\share";
  const char kPipe[] = "\\\\.\\pipe\\qvn_e2e";
  PutString(HKEY_LOCAL_MACHINE, "Software\\Borland\\Delphi\\5.0", "RootDir", Scratch("D5"));
  CreateKey(HKEY_CURRENT_USER, "Software\\Borland\\Delphi\\5.0\\Known Packages");
  WriteFile(Lib() + "\\qvn.bpl", ReadFile(TestExeDir() + "\\packages\\imports.bpl"));
  MakeDirs(Scratch("Logs"));
  // Wine keeps \\host\share in dosdevices/unc/host/share of the prefix.
  const std::string unix_c = UnixPath("C:\\");
  const size_t dosdevices = unix_c.rfind("/dosdevices/");
  ASSERT_NE(std::string::npos, dosdevices) << unix_c;
  const std::string unix_folder = unix_c.substr(0, dosdevices) + "/dosdevices/unc/host/share";
  ASSERT_EQ(0, RunUnix("mkdir -p '" + unix_folder + "' && cp '" +
                       UnixPath(TestExeDir() + "\\packages\\qvnaux.dll") + "' '" + unix_folder +
                       "/qvnaux.dll'"));
  // The share is there for whoever looks: Wine finds the file.
  ASSERT_NE(INVALID_FILE_ATTRIBUTES,
            GetFileAttributesA((std::string(kShare) + "\\qvnaux.dll").c_str()));
  PipeServer pipe(std::string(kPipe) + "\\qvnaux.dll");
  ScopedUserVariable path("Path", REG_EXPAND_SZ, std::string(kShare) + ";" + kPipe);

  ScopedEnvironment log("QVNSETUP_LOG", Log());
  const ToolRun run = RunTool("D5 " + Lib());
  EXPECT_EQ(0u, run.exit_code);
  const std::string warning =
      Lib() +
      "\\qvn.bpl imports qvnaux.dll, which Delphi 5 finds neither in its Bin folder nor in the "
      "system folders, the Windows folder or a folder on the PATH: Delphi 5 finds it only if "
      "another package has loaded it first. The PATH entries that are not on a local drive were "
      "not looked at: " +
      kShare + "; " + kPipe + ".";
  EXPECT_EQ("qvnSetup: " + warning, run.debug_output);
  EXPECT_EQ(std::vector<std::string>({warning}), LoggedWarnings());
  EXPECT_FALSE(pipe.Connected());
  // The pipe does see an open of that name: the test's own, here.
  ScopedHandle client(CreateFileA((std::string(kPipe) + "\\qvnaux.dll").c_str(),
                                  FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(client.valid());
  EXPECT_TRUE(pipe.Connected(5000));
  RunUnix("rm -rf '" + unix_folder + "'");
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
