; Quorvane Lite: a second product that ships the Quorvane package with
; qvnSetup, in folders of its own, without help and without Active Setup.
;
;   makensis lite.nsi       (-DPRODUCT_FILES=DIR to take the files from
;                            elsewhere)
;
; with the files of the qvnSetup release beside it. PRODUCT_FILES holds
; Bpl\qvn.bpl and Source\.
!ifndef PRODUCT_FILES
  !define PRODUCT_FILES "files"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane Lite"

!define QVNSETUP_PACKAGE_DIR "$INSTDIR\Bpl"
!define QVNSETUP_ACTIVE_SETUP none
!include "qvnSetup.nsh"

Unicode true
Name "Quorvane Lite"
OutFile "lite-install.exe"
InstallDir "$PROGRAMFILES\Quorvane Lite"
RequestExecutionLevel admin

Function .onInit
  !insertmacro QvnSetupStopWhileAnIdeRuns
  SetShellVarContext all
FunctionEnd

Function un.onInit
  !insertmacro QvnSetupStopWhileAnIdeRuns
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR\Bpl"
  File "${PRODUCT_FILES}\Bpl\qvn.bpl"
  SetOutPath "$INSTDIR\Source"
  File /r "${PRODUCT_FILES}\Source\*.*"
  WriteUninstaller "$INSTDIR\uninst.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorvane Lite"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'
  !insertmacro QvnSetupInstall
SectionEnd

Section "Uninstall"
  !insertmacro QvnSetupUninstall
  Delete "$INSTDIR\Bpl\qvn.bpl"
  RMDir "$INSTDIR\Bpl"
  RMDir /r "$INSTDIR\Source"
  Delete "$INSTDIR\uninst.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
