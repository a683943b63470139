; Installs the Quorvane components and registers them with the Borland IDEs
; through qvnSetup.exe; the uninstaller takes them out again.
;
;   ISCC quorvane.iss       (/DProductFiles=DIR to take the files from
;                            elsewhere)
;
; with the files of the qvnSetup release (qvnSetup.iss, qvnSetup.exe) beside
; it. ProductFiles holds Lib\qvn.bpl, Source\ and Help\qvn.hlp, qvn.cnt,
; qvn.toc.
;
; For a fleet, where a software-distribution system runs the installer as
; the local system account: /VERYSILENT /TASKS=activesetup also registers
; the tool under Active Setup, so that Windows runs it once for each user
; at that user's next logon, and the uninstaller leaves a stub that takes
; the package out of each user's IDEs in the same way (see the README).
#ifndef ProductFiles
  #define ProductFiles "files"
#endif

[Setup]
AppId={{5EF6FEEF-A669-4DC9-A457-16F5FB6F8812}
AppName=Quorvane
AppVersion=1.0
AppPublisher=Quorvane
DefaultDirName={autopf}\Quorvane
DisableProgramGroupPage=yes
; The help step needs administrator rights; see the README for who the
; tool then runs as.
PrivilegesRequired=admin
OutputDir=.
OutputBaseFilename=quorvane-install

[Files]
Source: "{#ProductFiles}\Lib\qvn.bpl"; DestDir: "{app}\Lib"
Source: "{#ProductFiles}\Source\*"; DestDir: "{app}\Source"; Flags: recursesubdirs
Source: "{#ProductFiles}\Help\qvn.hlp"; DestDir: "{app}\Help"
Source: "{#ProductFiles}\Help\qvn.cnt"; DestDir: "{app}\Help"
Source: "{#ProductFiles}\Help\qvn.toc"; DestDir: "{app}\Help"

#define QvnPackageDir "{app}\Lib"
#define QvnHelpDir "{app}\Help"
#define QvnRunOnceId "QuorvaneIdeSetup"
#define QvnActiveSetup "task"
#define QvnActiveSetupGuid "{2A5A0F1E-4DB1-44CA-8A51-03F79DBB8EB9}"
; Raise it with every release that should reach the users again.
#define QvnActiveSetupVersion "1,0,0,0"
#include "qvnSetup.iss"
