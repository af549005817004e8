; The Windows installer: 64-bit and Unicode (the x86 stub cannot run on a 64-bit-only system and
; would still exit 0 having installed nothing). Program Files, a Start-menu entry, a firewall rule
; per program that admits inbound UDP only from the discovery source ports, and an uninstaller
; that leaves nothing. Defines from packaging/windows/CMakeLists.txt: VERSION, STAGE, OUTFILE.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "Korvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane"
!define RULE "Korvane discovery replies"
; DH, MO_I and WS-Discovery answer from these ports.
!define SOURCE_PORTS "8600,10000,3702"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A rule step that fails (no firewall service, a policy that forbids it) leaves the install as it is:
; the search then meets the firewall's first-run prompt instead.
!macro AllowReplies PROGRAM
  nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${RULE}" dir=in action=allow protocol=UDP remoteport=${SOURCE_PORTS} program="$INSTDIR\${PROGRAM}" enable=yes'
  Pop $0
  DetailPrint "firewall rule for ${PROGRAM}: $0"
!macroend

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Korvane"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\korvane-cli.exe"
  File "${STAGE}\README.txt"
!if /FileExists "${STAGE}\korvane.exe"
  File "${STAGE}\korvane.exe"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
!if /FileExists "${STAGE}\korvane.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\korvane.exe"
!else
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} (command line).lnk" "$SYSDIR\cmd.exe" '/k "$INSTDIR\korvane-cli.exe" --help' "$INSTDIR\korvane-cli.exe"
!endif
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Korvane developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  !insertmacro AllowReplies "korvane-cli.exe"
!if /FileExists "${STAGE}\korvane.exe"
  !insertmacro AllowReplies "korvane.exe"
!endif
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${RULE}"'
  Pop $0
  Delete "$INSTDIR\korvane-cli.exe"
  Delete "$INSTDIR\korvane.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}\*.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
