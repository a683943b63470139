; Installs the Quorvane components and registers them with the Borland IDEs
; through qvnSetup.exe; the uninstaller takes them out again.
;
;   makensis quorvane.nsi       (-DPRODUCT_FILES=DIR -DQVNSETUP_EXE=FILE to
;                                take the files from elsewhere)
;
; PRODUCT_FILES holds Lib\qvn.bpl, Source\ and Help\qvn.hlp, qvn.cnt, qvn.toc.
!ifndef PRODUCT_FILES
  !define PRODUCT_FILES "files"
!endif
!ifndef QVNSETUP_EXE
  !define QVNSETUP_EXE "qvnSetup.exe"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"

!include LogicLib.nsh

Unicode true
Name "Quorvane"
; Not setup.exe: makensis warns about that name.
OutFile "quorvane-install.exe"
InstallDir "$PROGRAMFILES\Quorvane"
; The help step needs administrator rights. With "admin", a user who is not
; an administrator types an administrator's password, the installer then
; runs as that account, and so does qvnSetup.exe: the IDE settings would
; be that account's. See the README.
RequestExecutionLevel admin
ShowInstDetails show

; Every IDE of the family has a main window of this class. It keeps its
; package list and library paths in memory and writes them back when it
; closes, over what qvnSetup.exe changed: stop before anything is done.
; A silent run ends with exit code 2.
!macro StopWhileAnIdeRuns
  FindWindow $0 "TAppBuilder"
  ${If} $0 <> 0
    MessageBox MB_OK|MB_ICONSTOP "A Delphi or C++Builder IDE is running. Close it and run this again: the IDE keeps its package list and library paths in memory and writes them back when it closes, over what this would change." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
!macroend

Function .onInit
  !insertmacro StopWhileAnIdeRuns
FunctionEnd

Function un.onInit
  !insertmacro StopWhileAnIdeRuns
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${QVNSETUP_EXE}"
  SetOutPath "$INSTDIR\Lib"
  File "${PRODUCT_FILES}\Lib\qvn.bpl"
  SetOutPath "$INSTDIR\Source"
  File /r "${PRODUCT_FILES}\Source\*.*"
  SetOutPath "$INSTDIR\Help"
  File "${PRODUCT_FILES}\Help\qvn.hlp"
  File "${PRODUCT_FILES}\Help\qvn.cnt"
  File "${PRODUCT_FILES}\Help\qvn.toc"
  WriteUninstaller "$INSTDIR\uninst.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'

  ; qvnSetup.exe always exits with 0: an error flag means that it could
  ; not be started at all.
  ClearErrors
  ExecWait '"$INSTDIR\qvnSetup.exe" Automatic "$INSTDIR\Lib" "$INSTDIR\Help"' $0
  IfErrors 0 +2
    DetailPrint "qvnSetup.exe could not be started: the IDEs were not set up"
SectionEnd

Section "Uninstall"
  ; While its files are still there: the tool reads nothing of them on
  ; uninstall, but it is one of them.
  ExecWait '"$INSTDIR\qvnSetup.exe" Automatic'
  Delete "$INSTDIR\Lib\qvn.bpl"
  RMDir "$INSTDIR\Lib"
  RMDir /r "$INSTDIR\Source"
  Delete "$INSTDIR\Help\qvn.hlp"
  Delete "$INSTDIR\Help\qvn.cnt"
  Delete "$INSTDIR\Help\qvn.toc"
  RMDir "$INSTDIR\Help"
  Delete "$INSTDIR\qvnSetup.exe"
  Delete "$INSTDIR\uninst.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
