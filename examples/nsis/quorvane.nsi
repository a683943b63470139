; Installs the Quorvane components and registers them with the Borland IDEs
; through qvnSetup.exe; the uninstaller takes them out again.
;
;   makensis quorvane.nsi       (-DPRODUCT_FILES=DIR to take the files from
;                                elsewhere)
;
; with the files of the qvnSetup release (qvnSetup.nsh, qvnSetup.exe) beside
; it. PRODUCT_FILES holds Lib\qvn.bpl, Source\ and Help\qvn.hlp, qvn.cnt,
; qvn.toc.
;
; For a fleet, where a software-distribution system runs the installer as
; the local system account: /S /ACTIVESETUP also registers the tool under
; Active Setup, so that Windows runs it once for each user at that user's
; next logon, and the uninstaller leaves a stub that takes the package out
; of each user's IDEs in the same way (see the README).
!ifndef PRODUCT_FILES
  !define PRODUCT_FILES "files"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"

!define QVNSETUP_PACKAGE_DIR "$INSTDIR\Lib"
!define QVNSETUP_HELP_DIR "$INSTDIR\Help"
!define QVNSETUP_ACTIVE_SETUP switch
!define QVNSETUP_ACTIVE_SETUP_GUID "{2A5A0F1E-4DB1-44CA-8A51-03F79DBB8EB9}"
!define QVNSETUP_ACTIVE_SETUP_VERSION "1,0,0,0"
!include "qvnSetup.nsh"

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

Function .onInit
  !insertmacro QvnSetupStopWhileAnIdeRuns
FunctionEnd

Function un.onInit
  !insertmacro QvnSetupStopWhileAnIdeRuns
FunctionEnd

Section "Install"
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
  ; After the product's files.
  !insertmacro QvnSetupInstall
SectionEnd

Section "Uninstall"
  ; Before the product's files go.
  !insertmacro QvnSetupUninstall
  Delete "$INSTDIR\Lib\qvn.bpl"
  RMDir "$INSTDIR\Lib"
  RMDir /r "$INSTDIR\Source"
  Delete "$INSTDIR\Help\qvn.hlp"
  Delete "$INSTDIR\Help\qvn.cnt"
  Delete "$INSTDIR\Help\qvn.toc"
  RMDir "$INSTDIR\Help"
  Delete "$INSTDIR\uninst.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
