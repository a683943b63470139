; qvnSetup.iss: qvnSetup.exe in an Inno Setup script (Inno Setup 6.0 or later; tried with 6.4.1).
; The product defines, before it #includes this file:
;   QvnPackageDir          the folder of qvn.bpl, "{app}\Lib" say, no trailing backslash
;   QvnHelpDir             the folder of qvn.hlp, qvn.cnt, qvn.toc; left out: no help
;   QvnRunOnceId           its own RunOnceId for the uninstall's run of the tool
;   QvnActiveSetup         "task" (the task activesetup, unchecked, registers Active Setup) or "none"
;   QvnActiveSetupGuid     with "task": the product's own GUID, in braces
;   QvnActiveSetupVersion  with "task": "1,0,0,0", raised when a release must reach the users again
;   QvnSetupExe            the qvnSetup.exe to ship; left out: the one beside this file
; It gets the tool in {app}, run after the files are installed and before they are removed, both
; stopped while an IDE runs (a silent setup with exit code 7, its uninstaller with 1, the reason in
; the /LOG), and with "task" the Active Setup entry and its uninstall stub. Its [Code] holds event
; attributes and names of its own: the product's PrepareToInstall, InitializeUninstall and
; CurUninstallStepChanged stay its own.
#ifndef QvnSetupIssIncluded
#define QvnSetupIssIncluded

#if Ver < 0x06000000
  #error qvnSetup.iss needs Inno Setup 6.0 or later (its [Code] uses event attributes)
#endif

#ifndef QvnPackageDir
  #error define QvnPackageDir, the folder of qvn.bpl, before the #include
#endif
; A folder ending in a backslash reaches the tool as it is: the package would be registered as
; Lib\\qvn.bpl, and the Source folder beside it not found.
#if Copy(QvnPackageDir, Len(QvnPackageDir), 1) == "\"
  #error QvnPackageDir ends in a backslash; give the folder without one
#endif
#ifdef QvnHelpDir
  #if Copy(QvnHelpDir, Len(QvnHelpDir), 1) == "\"
    #error QvnHelpDir ends in a backslash; give the folder without one
  #endif
  #define QvnSetupInstallArgs 'Automatic ""' + QvnPackageDir + '"" ""' + QvnHelpDir + '""'
#else
  #define QvnSetupInstallArgs 'Automatic ""' + QvnPackageDir + '""'
#endif
; An upgrade adds the [UninstallRun] entry to the uninstall log once more; the id makes the
; uninstall run the tool once.
#ifndef QvnRunOnceId
  #error define QvnRunOnceId, the product's own RunOnceId for the uninstall's run of qvnSetup.exe
#endif
#ifndef QvnSetupExe
  #define QvnSetupExe AddBackslash(ExtractFileDir(__PATHFILENAME__)) + "qvnSetup.exe"
#endif

#ifndef QvnActiveSetup
  #error define QvnActiveSetup as "task" or "none"
#endif
#if QvnActiveSetup == "task"
  ; Its own GUID: a shared one lets one product's entry overwrite another's.
  #ifndef QvnActiveSetupGuid
    #error define QvnActiveSetupGuid, the product's own Active Setup GUID
  #endif
  #if Len(QvnActiveSetupGuid) != 38 || Copy(QvnActiveSetupGuid, 1, 1) != "{" || Copy(QvnActiveSetupGuid, 38, 1) != "}"
    #error QvnActiveSetupGuid is a GUID in braces: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  #endif
  ; Windows runs an entry once per user and Version.
  #ifndef QvnActiveSetupVersion
    #error define QvnActiveSetupVersion, such as "1,0,0,0", raised when a release must reach the users again
  #endif
  #define QvnSetupActiveSetupKey "Software\Microsoft\Active Setup\Installed Components\" + QvnActiveSetupGuid
  ; For the sections, with its "{" doubled: Inno's constants begin with one.
  #define QvnSetupActiveSetupSubkey StringChange(QvnSetupActiveSetupKey, "{", "{{")
#elif QvnActiveSetup != "none"
  #error QvnActiveSetup is "task" or "none"
#endif

#if QvnActiveSetup == "task"
[Tasks]
Name: activesetup; Description: "Set up the IDEs of every user of this machine at their next logon"; Flags: unchecked

[Files]
Source: "{#QvnSetupExe}"; DestDir: "{app}"; Tasks: not activesetup
; The uninstall stub of Active Setup runs the tool after the uninstall.
Source: "{#QvnSetupExe}"; DestDir: "{app}"; Flags: uninsneveruninstall; Tasks: activesetup

[Registry]
Root: HKLM; Subkey: "{#QvnSetupActiveSetupSubkey}"; ValueType: string; ValueName: ""; ValueData: "Quorvane IDE setup"; Flags: uninsdeletekey; Tasks: activesetup
Root: HKLM; Subkey: "{#QvnSetupActiveSetupSubkey}"; ValueType: string; ValueName: "StubPath"; ValueData: """{app}\qvnSetup.exe"" {#QvnSetupInstallArgs}"; Tasks: activesetup
Root: HKLM; Subkey: "{#QvnSetupActiveSetupSubkey}"; ValueType: string; ValueName: "Version"; ValueData: "{#QvnActiveSetupVersion}"; Tasks: activesetup
Root: HKLM; Subkey: "{#QvnSetupActiveSetupSubkey}"; ValueType: dword; ValueName: "IsInstalled"; ValueData: 1; Tasks: activesetup
; An uninstall stub left by an earlier uninstall goes.
Root: HKLM; Subkey: "{#QvnSetupActiveSetupSubkey}.Uninstall"; ValueType: none; Flags: deletekey; Tasks: activesetup
#else
[Files]
Source: "{#QvnSetupExe}"; DestDir: "{app}"
#endif

[Run]
Filename: "{app}\qvnSetup.exe"; Parameters: "{#QvnSetupInstallArgs}"; Flags: runhidden waituntilterminated

[UninstallRun]
Filename: "{app}\qvnSetup.exe"; Parameters: "Automatic"; Flags: runhidden waituntilterminated; RunOnceId: "{#QvnRunOnceId}"

[Code]
const
  QvnSetupIdeRunning = 'A Delphi or C++Builder IDE is running. Close it and run this again: ' +
    'the IDE keeps its package list and library paths in memory and writes them back ' +
    'when it closes, over what this would change.';

// Every IDE of the family has a main window of this class.
function QvnSetupIdeIsRunning(): Boolean;
begin
  Result := FindWindowByClassName('TAppBuilder') <> 0;
end;

// Before any file is installed; a silent install ends with exit code 7
// and the message in its log.
<event('PrepareToInstall')>
function QvnSetupPrepareToInstall(var NeedsRestart: Boolean): String;
begin
  Result := '';
  if QvnSetupIdeIsRunning() then
    Result := QvnSetupIdeRunning;
end;

<event('InitializeUninstall')>
function QvnSetupInitializeUninstall(): Boolean;
begin
  Result := not QvnSetupIdeIsRunning();
  if not Result then
    SuppressibleMsgBox(QvnSetupIdeRunning, mbCriticalError, MB_OK, IDOK);
end;
#if QvnActiveSetup == "task"

var
  QvnSetupActiveSetupInstalled: Boolean;

// The entry goes with the uninstall (uninsdeletekey); the stub that takes the package out of
// each user's IDEs is written when there was one.
<event('CurUninstallStepChanged')>
procedure QvnSetupCurUninstallStepChanged(CurUninstallStep: TUninstallStep);
var
  Key: String;
begin
  Key := '{#QvnSetupActiveSetupKey}';
  if CurUninstallStep = usUninstall then
    QvnSetupActiveSetupInstalled := RegKeyExists(HKLM, Key);
  if (CurUninstallStep = usPostUninstall) and QvnSetupActiveSetupInstalled then begin
    Key := Key + '.Uninstall';
    RegWriteStringValue(HKLM, Key, '', 'Quorvane IDE removal');
    RegWriteStringValue(HKLM, Key, 'StubPath', '"' + ExpandConstant('{app}') + '\qvnSetup.exe" Automatic');
    RegWriteStringValue(HKLM, Key, 'Version', '{#QvnActiveSetupVersion}');
    RegWriteDWordValue(HKLM, Key, 'IsInstalled', 1);
  end;
end;
#endif
#endif
