// The failure line of a file operation that a link check refused: the
// tool's text, the system's text of the code the check answered with, and
// which check it was, on what; a failure of any other cause keeps the two
// texts alone.
#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/file_rewrite.h"
#include "base/help_text.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

TEST(FailureLineTest, ALinkChecksRefusalSaysWhichCheckRefusedAndOnWhat) {
  const struct {
    const char* what;
    std::function<void(VirtualFileSystem&)> set_up;
    std::function<void(FileSystem&)> operation;
    std::string line;
  } cases[] = {
      {"a read through a folder link",
       [](VirtualFileSystem& files) { files.MakeFolderLink("C:\\U\\Linked"); },
       [](FileSystem& files) { ReadHelpText(files, "C:\\U\\Linked\\x.cnt"); },
       "Cannot open file C:\\U\\Linked\\x.cnt\r\nError 1920. Refused by the link check: "
       "C:\\U\\Linked is a link: the folder is a reparse point."},
      {"a rewrite of a file that is a link",
       [](VirtualFileSystem& files) { files.files()["C:\\U\\Help\\x.cnt"].reparse_point = true; },
       [](FileSystem& files) { TFileRewrite rewrite(files, "C:\\U\\Help\\x.cnt"); },
       "Cannot create file C:\\U\\Help\\x.cnt\r\nError 1920. Refused by the link check: "
       "C:\\U\\Help\\x.cnt is a link: the file is a reparse point."},
      {"a rewrite through a folder link",
       [](VirtualFileSystem& files) { files.MakeFolderLink("C:\\U\\Linked"); },
       [](FileSystem& files) { TFileRewrite rewrite(files, "C:\\U\\Linked\\x.cnt"); },
       "Cannot create file C:\\U\\Linked\\x.cnt\r\nError 1920. Refused by the link check: "
       "C:\\U\\Linked is a link: the folder is a reparse point."},
      {"a read that the rights refuse names no check",
       [](VirtualFileSystem& files) { files.FailRead("C:\\U\\Help\\x.cnt", kErrorAccessDenied); },
       [](FileSystem& files) { ReadHelpText(files, "C:\\U\\Help\\x.cnt"); },
       "Cannot open file C:\\U\\Help\\x.cnt\r\nError 5."},
      {"nor one after a refusal of an earlier call",
       [](VirtualFileSystem& files) {
         files.MakeFolderLink("C:\\U\\Linked");
         std::string bytes;
         files.ReadWholeFile("C:\\U\\Linked\\x.cnt", &bytes);
         files.FailRead("C:\\U\\Help\\x.cnt", kErrorCantAccessFile);
       },
       [](FileSystem& files) { ReadHelpText(files, "C:\\U\\Help\\x.cnt"); },
       "Cannot open file C:\\U\\Help\\x.cnt\r\nError 1920."},
  };
  for (const auto& c : cases) {
    TestPlatform test;
    test.files.MakeDirectory("C:\\U\\Help");
    test.files.MakeDirectory("C:\\U\\Linked");
    test.files.Create("C:\\U\\Help\\x.cnt", ":Base x.hlp\r\n");
    test.files.Create("C:\\U\\Linked\\x.cnt", ":Base x.hlp\r\n");
    test.files.RefuseLinksBelow("C:\\U");
    c.set_up(test.files);
    try {
      c.operation(test.files);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(c.line, e.Describe(test.system)) << c.what;
    }
  }
}

}  // namespace
}  // namespace qvn
