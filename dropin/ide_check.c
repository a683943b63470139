/* qvnidecheck.dll: the Windows Installer custom action that finds a running
 * IDE (qvnSetup.wxi embeds it as the Binary "QvnIdeCheck"): an IDE that runs
 * while the tool edits its settings keeps the old ones in memory and writes
 * them back when it closes. Delphi 4 to 6 and C++Builder 4 and 5 give their
 * main window the class "TAppBuilder". The action sets the property
 * QVN_IDE_RUNNING when it finds one on the desktop it runs on, and the
 * package's launch condition then stops the install or uninstall with a
 * message. It always succeeds itself.
 *
 * Built without the C run-time (it needs none): an immediate action runs
 * in a custom action server of Windows Installer, loaded and unloaded
 * there. Exported undecorated (--kill-at), as Windows Installer looks the
 * name up as written in the CustomAction table.
 */
#include <windows.h>
#include <msiquery.h>

__declspec(dllexport) UINT __stdcall FindRunningIde(MSIHANDLE install) {
  if (FindWindowA("TAppBuilder", NULL) != NULL) MsiSetPropertyA(install, "QVN_IDE_RUNNING", "1");
  return ERROR_SUCCESS;
}
