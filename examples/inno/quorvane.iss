; Installs the Quorvane components and registers them with the Borland IDEs
; through qvnSetup.exe; the uninstaller takes them out again.
;
;   ISCC quorvane.iss       (/DProductFiles=DIR /DQvnSetupExe=FILE to take
;                            the files from elsewhere)
;
; ProductFiles holds Lib\qvn.bpl, Source\ and Help\qvn.hlp, qvn.cnt, qvn.toc.
;
; For a fleet, where a software-distribution system runs the installer as
; the local system account: /VERYSILENT /TASKS=activesetup also registers
; the tool under Active Setup, so that Windows runs it once for each user
; at that user's next logon, and the uninstaller leaves a stub that takes
; the package out of each user's IDEs in the same way (see the README).
#ifndef ProductFiles
  #define ProductFiles "files"
#endif
#ifndef QvnSetupExe
  #define QvnSetupExe "qvnSetup.exe"
#endif
; (A "{" doubled, as Inno's constants begin with one.)
#define ActiveSetupKey "Software\Microsoft\Active Setup\Installed Components\{{2A5A0F1E-4DB1-44CA-8A51-03F79DBB8EB9}"
; Raise it with every release that should reach the users again.
#define ActiveSetupVersion "1,0,0,0"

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

[Tasks]
Name: activesetup; Description: "Set up the IDEs of every user of this machine at their next logon"; Flags: unchecked

[Files]
Source: "{#QvnSetupExe}"; DestDir: "{app}"; Tasks: not activesetup
; The uninstall stub of Active Setup runs the tool after the uninstall.
Source: "{#QvnSetupExe}"; DestDir: "{app}"; Flags: uninsneveruninstall; Tasks: activesetup
Source: "{#ProductFiles}\Lib\qvn.bpl"; DestDir: "{app}\Lib"
Source: "{#ProductFiles}\Source\*"; DestDir: "{app}\Source"; Flags: recursesubdirs
Source: "{#ProductFiles}\Help\qvn.hlp"; DestDir: "{app}\Help"
Source: "{#ProductFiles}\Help\qvn.cnt"; DestDir: "{app}\Help"
Source: "{#ProductFiles}\Help\qvn.toc"; DestDir: "{app}\Help"

[Registry]
Root: HKLM; Subkey: "{#ActiveSetupKey}"; ValueType: string; ValueName: ""; ValueData: "Quorvane IDE setup"; Flags: uninsdeletekey; Tasks: activesetup
Root: HKLM; Subkey: "{#ActiveSetupKey}"; ValueType: string; ValueName: "StubPath"; ValueData: """{app}\qvnSetup.exe"" Automatic ""{app}\Lib"" ""{app}\Help"""; Tasks: activesetup
Root: HKLM; Subkey: "{#ActiveSetupKey}"; ValueType: string; ValueName: "Version"; ValueData: "{#ActiveSetupVersion}"; Tasks: activesetup
Root: HKLM; Subkey: "{#ActiveSetupKey}"; ValueType: dword; ValueName: "IsInstalled"; ValueData: 1; Tasks: activesetup
; An uninstall stub left by an earlier uninstall goes.
Root: HKLM; Subkey: "{#ActiveSetupKey}.Uninstall"; ValueType: none; Flags: deletekey; Tasks: activesetup

[Run]
Filename: "{app}\qvnSetup.exe"; Parameters: "Automatic ""{app}\Lib"" ""{app}\Help"""; Flags: runhidden waituntilterminated

[UninstallRun]
Filename: "{app}\qvnSetup.exe"; Parameters: "Automatic"; Flags: runhidden waituntilterminated; RunOnceId: "QuorvaneIdeSetup"

[Code]
const
  IdeRunning = 'A Delphi or C++Builder IDE is running. Close it and run this again: ' +
    'the IDE keeps its package list and library paths in memory and writes them back ' +
    'when it closes, over what this would change.';

var
  ActiveSetupInstalled: Boolean;

// Every IDE of the family has a main window of this class.
function IdeIsRunning(): Boolean;
begin
  Result := FindWindowByClassName('TAppBuilder') <> 0;
end;

// Before any file is installed; a silent install ends with exit code 7
// and the message in its log.
function PrepareToInstall(var NeedsRestart: Boolean): String;
begin
  Result := '';
  if IdeIsRunning() then
    Result := IdeRunning;
end;

function InitializeUninstall(): Boolean;
begin
  Result := not IdeIsRunning();
  if not Result then
    SuppressibleMsgBox(IdeRunning, mbCriticalError, MB_OK, IDOK);
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
var
  Key: String;
begin
  Key := ExpandConstant('{#ActiveSetupKey}');
  if CurUninstallStep = usUninstall then
    ActiveSetupInstalled := RegKeyExists(HKLM, Key);
  if (CurUninstallStep = usPostUninstall) and ActiveSetupInstalled then begin
    Key := Key + '.Uninstall';
    RegWriteStringValue(HKLM, Key, '', 'Quorvane IDE removal');
    RegWriteStringValue(HKLM, Key, 'StubPath', '"' + ExpandConstant('{app}') + '\qvnSetup.exe" Automatic');
    RegWriteStringValue(HKLM, Key, 'Version', '{#ActiveSetupVersion}');
    RegWriteDWordValue(HKLM, Key, 'IsInstalled', 1);
  end;
end;
