// The Unix side of a Wine prefix, for what only it can do (chmod, chattr,
// mounts): the Unix path of a Windows path, and a shell command run to its end.
#ifndef QVN_TESTS_WINE_TOOLKIT_UNIX_SIDE_H_
#define QVN_TESTS_WINE_TOOLKIT_UNIX_SIDE_H_

#include <string>

namespace qvn {
namespace toolkit {

// The Unix path of a Windows path, through Wine ("" when not under Wine).
std::string UnixPath(const std::string& path);
// Runs a /bin/sh command on the Unix side and waits until it has finished;
// returns its exit status. (Wine starts a Unix program from CreateProcessA
// but hands back no handle to wait on, so the end is signalled by a file.)
int RunUnix(const std::string& shell_command);

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_UNIX_SIDE_H_
