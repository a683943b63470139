; qvnSetup.nsh: qvnSetup.exe in an NSIS script (NSIS 3.0 or later; tried with 3.08).
; The product defines, before it includes this file:
;   QVNSETUP_PACKAGE_DIR          the folder of qvn.bpl, "$INSTDIR\Lib" say, no trailing backslash
;   QVNSETUP_HELP_DIR             the folder of qvn.hlp, qvn.cnt, qvn.toc; left out: no help
;   QVNSETUP_ACTIVE_SETUP         "switch" (/ACTIVESETUP on the command line registers Active Setup) or "none"
;   QVNSETUP_ACTIVE_SETUP_GUID    with "switch": the product's own GUID, in braces
;   QVNSETUP_ACTIVE_SETUP_VERSION with "switch": "1,0,0,0", raised when a release must reach the users again
;   QVNSETUP_EXE                  the qvnSetup.exe to ship; left out: the one beside this file
; and inserts QvnSetupStopWhileAnIdeRuns in .onInit and un.onInit, QvnSetupInstall at the end of
; its install section, QvnSetupUninstall at the start of its uninstall section. It gets the tool in
; $INSTDIR, run after the product's files are in place and before they go, both stopped while an
; IDE runs (a silent run with exit code 2), and with "switch" the Active Setup entry and its stub.
; It defines no function: the product's .onInit and un.onInit are its own.
!ifndef QVNSETUP_NSH_INCLUDED
!define QVNSETUP_NSH_INCLUDED

!ifndef QVNSETUP_PACKAGE_DIR
  !error "qvnSetup.nsh: define QVNSETUP_PACKAGE_DIR, the folder of qvn.bpl, before the !include"
!endif
; A folder ending in a backslash reaches the tool as it is: the package would be registered as
; Lib\\qvn.bpl, and the Source folder beside it not found.
!searchreplace _QVNSETUP_TAIL "${QVNSETUP_PACKAGE_DIR}|" "\|" "|"
!if "${_QVNSETUP_TAIL}" != "${QVNSETUP_PACKAGE_DIR}|"
  !error "qvnSetup.nsh: QVNSETUP_PACKAGE_DIR ends in a backslash; give the folder without one"
!endif
!undef _QVNSETUP_TAIL
!ifdef QVNSETUP_HELP_DIR
  !searchreplace _QVNSETUP_TAIL "${QVNSETUP_HELP_DIR}|" "\|" "|"
  !if "${_QVNSETUP_TAIL}" != "${QVNSETUP_HELP_DIR}|"
    !error "qvnSetup.nsh: QVNSETUP_HELP_DIR ends in a backslash; give the folder without one"
  !endif
  !undef _QVNSETUP_TAIL
  !define _QVNSETUP_INSTALL_ARGS `Automatic "${QVNSETUP_PACKAGE_DIR}" "${QVNSETUP_HELP_DIR}"`
!else
  !define _QVNSETUP_INSTALL_ARGS `Automatic "${QVNSETUP_PACKAGE_DIR}"`
!endif
!ifndef QVNSETUP_EXE
  !define QVNSETUP_EXE "${__FILEDIR__}\qvnSetup.exe"
!endif

!ifndef QVNSETUP_ACTIVE_SETUP
  !error "qvnSetup.nsh: define QVNSETUP_ACTIVE_SETUP as switch or none"
!endif
!if "${QVNSETUP_ACTIVE_SETUP}" == "switch"
  ; Its own GUID: a shared one lets one product's entry overwrite another's.
  !ifndef QVNSETUP_ACTIVE_SETUP_GUID
    !error "qvnSetup.nsh: define QVNSETUP_ACTIVE_SETUP_GUID, the product's own Active Setup GUID"
  !endif
  !searchparse /noerrors "${QVNSETUP_ACTIVE_SETUP_GUID}" "{" _QVNSETUP_GUID_BODY "}"
  !ifndef _QVNSETUP_GUID_BODY
    !error "qvnSetup.nsh: QVNSETUP_ACTIVE_SETUP_GUID is written with its braces: {...}"
  !endif
  !undef _QVNSETUP_GUID_BODY
  ; Windows runs an entry once per user and Version.
  !ifndef QVNSETUP_ACTIVE_SETUP_VERSION
    !error "qvnSetup.nsh: define QVNSETUP_ACTIVE_SETUP_VERSION, such as 1,0,0,0, raised when a release must reach the users again"
  !endif
  !define _QVNSETUP_ACTIVE_SETUP_KEY "Software\Microsoft\Active Setup\Installed Components\${QVNSETUP_ACTIVE_SETUP_GUID}"
  !include FileFunc.nsh
!else if "${QVNSETUP_ACTIVE_SETUP}" != "none"
  !error "qvnSetup.nsh: QVNSETUP_ACTIVE_SETUP is switch or none, not ${QVNSETUP_ACTIVE_SETUP}"
!endif

!include LogicLib.nsh

; Every IDE of the family has a main window of this class. It keeps its package list and library
; paths in memory and writes them back when it closes, over what qvnSetup.exe changed: stop
; before anything is done. Abort in .onInit ends a silent run with exit code 2.
!macro QvnSetupStopWhileAnIdeRuns
  Push $0
  FindWindow $0 "TAppBuilder"
  ${If} $0 <> 0
    MessageBox MB_OK|MB_ICONSTOP "A Delphi or C++Builder IDE is running. Close it and run this again: the IDE keeps its package list and library paths in memory and writes them back when it closes, over what this would change." /SD IDOK
    Pop $0
    Abort
  ${EndIf}
  Pop $0
!macroend

; After the product's files: the tool reads the package and the help files.
!macro QvnSetupInstall
  Push $OUTDIR
  SetOutPath "$INSTDIR"
  File "${QVNSETUP_EXE}"
  Exch $0
  SetOutPath $0
  Pop $0
  ; qvnSetup.exe always exits with 0: an error flag means that it could not be started at all.
  ClearErrors
  ExecWait `"$INSTDIR\qvnSetup.exe" ${_QVNSETUP_INSTALL_ARGS}`
  ${If} ${Errors}
    DetailPrint "qvnSetup.exe could not be started: the IDEs were not set up"
  ${EndIf}
  !if "${QVNSETUP_ACTIVE_SETUP}" == "switch"
    Push $0
    ${GetOptions} $CMDLINE "/ACTIVESETUP" $0
    ${IfNot} ${Errors}
      WriteRegStr HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}" "" "Quorvane IDE setup"
      WriteRegStr HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}" "StubPath" `"$INSTDIR\qvnSetup.exe" ${_QVNSETUP_INSTALL_ARGS}`
      WriteRegStr HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}" "Version" "${QVNSETUP_ACTIVE_SETUP_VERSION}"
      WriteRegDWORD HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}" "IsInstalled" 1
      ; An uninstall stub left by an earlier uninstall goes.
      DeleteRegKey HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}.Uninstall"
    ${EndIf}
    Pop $0
  !endif
!macroend

; Before the product's files go: the uninstall section runs in the order written, and ExecWait of
; a deleted qvnSetup.exe only sets the error flag.
!macro QvnSetupUninstall
  ExecWait `"$INSTDIR\qvnSetup.exe" Automatic`
  !if "${QVNSETUP_ACTIVE_SETUP}" == "switch"
    ; With Active Setup the tool stays, for the stub that takes the package out of each user's
    ; IDEs at the next logon.
    Push $0
    ClearErrors
    ReadRegStr $0 HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}" "StubPath"
    ${If} ${Errors}
      Delete "$INSTDIR\qvnSetup.exe"
    ${Else}
      DeleteRegKey HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}"
      WriteRegStr HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}.Uninstall" "" "Quorvane IDE removal"
      WriteRegStr HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}.Uninstall" "StubPath" `"$INSTDIR\qvnSetup.exe" Automatic`
      WriteRegStr HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}.Uninstall" "Version" "${QVNSETUP_ACTIVE_SETUP_VERSION}"
      WriteRegDWORD HKLM "${_QVNSETUP_ACTIVE_SETUP_KEY}.Uninstall" "IsInstalled" 1
    ${EndIf}
    Pop $0
  !else
    Delete "$INSTDIR\qvnSetup.exe"
  !endif
!macroend

!endif
