; Quorvane Lite: a second product that ships the Quorvane package with
; qvnSetup, in folders of its own, without help and without Active Setup,
; and with event functions of its own beside those of qvnSetup.iss.
;
;   ISCC lite.iss       (/DProductFiles=DIR to take the files from elsewhere)
;
; with the files of the qvnSetup release beside it. ProductFiles holds
; Bpl\qvn.bpl and Source\.
#ifndef ProductFiles
  #define ProductFiles "files"
#endif

[Setup]
AppId={{0C6F3A2D-8E41-4B7A-9F25-5D1E7B3C9A60}
AppName=Quorvane Lite
AppVersion=1.0
AppPublisher=Quorvane
DefaultDirName={autopf}\Quorvane Lite
DisableProgramGroupPage=yes
PrivilegesRequired=admin
OutputDir=.
OutputBaseFilename=lite-install

[Files]
Source: "{#ProductFiles}\Bpl\qvn.bpl"; DestDir: "{app}\Bpl"
Source: "{#ProductFiles}\Source\*"; DestDir: "{app}\Source"; Flags: recursesubdirs

#define QvnPackageDir "{app}\Bpl"
#define QvnRunOnceId "QuorvaneLiteIdeSetup"
#define QvnActiveSetup "none"
#include "qvnSetup.iss"

[Code]
function PrepareToInstall(var NeedsRestart: Boolean): String;
begin
  Log('Quorvane Lite: its own PrepareToInstall');
  Result := '';
end;

function InitializeUninstall(): Boolean;
begin
  Log('Quorvane Lite: its own InitializeUninstall');
  Result := True;
end;
