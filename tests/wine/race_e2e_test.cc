// A user races the tool in a folder of his: while runs go on, a program of
// his swaps the IDE's folder, which he made below the drive's root, between
// his own and one whose Help is a link to a folder he may not change (here:
// owned by another Unix user, in which Wine's access check grants the
// restricted token nothing, as Windows' would in an administrators' one).
// The swaps are MoveFileExA calls of a Wine process, so Windows' share
// modes apply to them. The build from before whose folder it is was decided
// on the folders held for the work runs beside the current one as the
// control: it must follow the link at least once, the current one never.
// Once with small help files, which the tool reads, and once with an index
// large enough that it maps the file's pages instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e_harness.h"
#include "toolkit/processes.h"

namespace qvn {
namespace e2e {
namespace {

const char kDecoyOhc[] = ":Include protected.toc\r\n";
const char kDecoyOhi[] = ":Index Protected =protected.hlp\r\n";
const char kDecoyOhl[] = ":Link protected.hlp\r\n";

class RaceE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RunUnix("test \"$(id -u)\" = 0"))
        << "these tests run as root: they plant folders owned by another Unix user";
    E2ETest::SetUp();
  }
  void TearDown() override { RemoveRaceFolders(); }
  // The IDE's folder, the one swapped for it and the decoy, whichever name
  // each has now, on the Unix side: a recursive delete from Windows would
  // go through the link.
  static void RemoveRaceFolders() {
    const std::string scratch = UnixPath(ScratchDir());
    RunUnix("cd '" + scratch + "' && rm -rf D5 D5.linked D5.swap Decoy");
  }
  // The administrators' folder, with help files of its own; index_tail
  // after its index's line.
  static void MakeDecoy(const std::string& index_tail) {
    const std::string decoy = UnixPath(Scratch("Decoy"));
    RunUnix("rm -rf '" + decoy + "'");
    WriteFile(Scratch("Decoy\\Help\\delphi5.ohc"), kDecoyOhc);
    WriteFile(Scratch("Decoy\\Help\\delphi5.ohi"), kDecoyOhi + index_tail);
    WriteFile(Scratch("Decoy\\Help\\delphi5.ohl"), kDecoyOhl);
    ASSERT_EQ(0, RunUnix("chown -R nobody '" + decoy + "' && chmod -R go-w '" + decoy + "'"));
  }
  static std::string SwapperPath() { return TestExeDir() + "\\folder_swapper.exe"; }
  static std::string ControlPath() { return TestExeDir() + "\\control\\qvnSetup.exe"; }
};

TEST_F(RaceE2ETest, AFolderSwappedWhileTheToolWorksLeadsNowhere) {
  ASSERT_TRUE(FileExists(ControlPath())) << "the control build is missing: " << ControlPath();
  std::string mapped;  // lines enough to pass 1 MiB
  while (mapped.size() < (1 << 20)) mapped += "2 Topic " + std::to_string(mapped.size()) + "\r\n";
  for (const std::string& index_tail : {std::string(), mapped}) {
    SCOPED_TRACE(index_tail.empty() ? "small help files" : "an index the tool maps");
    RemoveRaceFolders();
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi5.hlp", Scratch("D5\\Help"));
    WriteFile(Scratch("D5\\Help\\delphi5.ohc"), ":Include vcl.toc\r\n");
    WriteFile(Scratch("D5\\Help\\delphi5.ohi"), ":Index VCL =vcl5.hlp\r\n" + index_tail);
    WriteFile(Scratch("D5\\Help\\delphi5.ohl"), ":Link vcl5.hlp\r\n");
    WriteFile(Scratch("Help\\qvn.cnt"), ":Base qvn.hlp\r\n:Title Quorvane Help\r\n");
    MakeDecoy(index_tail);
    MakeDirs(Scratch("D5.linked"));
    ASSERT_EQ(0, RunUnix("ln -s '" + UnixPath(Scratch("Decoy\\Help")) + "' '" +
                         UnixPath(Scratch("D5.linked")) + "/Help'"));
    FileSnapshot decoy = SnapshotFiles(Scratch("Decoy"));
    ASSERT_FALSE(decoy.empty());

    DeleteFile(Scratch("stop"));
    toolkit::ChildProcess swapper(SwapperPath(), "\"" + SwapperPath() + "\" " + Scratch("D5") +
                                                     " " + Scratch("D5.linked") + " " +
                                                     Scratch("stop"));
    swapper.Resume();
    const std::string arguments = " D5 " + Scratch("Lib") + " " + Scratch("Help");
    int control_followed = 0, followed = 0;
    for (int round = 0; round < 16; ++round) {
      RunProgram(ControlPath(), "\"" + ControlPath() + "\"" + arguments);
      if (!(SnapshotFiles(Scratch("Decoy")) == decoy)) {
        ++control_followed;
        MakeDecoy(index_tail);
        decoy = SnapshotFiles(Scratch("Decoy"));
      }
      RunTool(arguments.substr(1));
      if (!(SnapshotFiles(Scratch("Decoy")) == decoy)) {
        ++followed;
        MakeDecoy(index_tail);
        decoy = SnapshotFiles(Scratch("Decoy"));
      }
    }
    printf("control followed the link in %d of 16 runs\n", control_followed);
    WriteFile(Scratch("stop"), "");
    ASSERT_TRUE(swapper.Wait(30000));
    EXPECT_EQ(0, followed) << "runs that wrote the administrators' files through the link";
    EXPECT_LE(1, control_followed) << "the control never lost the race: the test shows nothing";
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
