; The Windows installer: a per-user install (no administrator rights) into the
; user's programs folder, a Start menu shortcut and an uninstaller listed in
; Apps. The settings (HKCU\Software\Quillpost) stay when the program goes.
; makensis -DVERSION=2.42.718 -DSTAGE=folder -DICON=quillpost.ico -DOUTFILE=setup.exe quillpost.nsi
; 64-bit, as the programs are (and as Wine without its 32-bit half runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillpost"

Name "Quillpost ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillpost"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
LicenseData "${STAGE}/share/quillpost/licenses/quillpost/LICENSE"
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Quillpost"
VIAddVersionKey "CompanyName" "Corvane Software"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 Corvane Software"
VIAddVersionKey "FileDescription" "Quillpost setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Quillpost"
    SetShellVarContext current
    SetOutPath "$INSTDIR\bin"
    File "${STAGE}/bin/quillpost.exe"
    File "${STAGE}/bin/quillpost-cli.exe"
    SetOutPath "$INSTDIR\share"
    File /r "${STAGE}/share/quillpost"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    SetOutPath "$INSTDIR\bin"
    CreateShortcut "$SMPROGRAMS\Quillpost.lnk" "$INSTDIR\bin\quillpost.exe" "" "$INSTDIR\bin\quillpost.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quillpost"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Corvane Software"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\quillpost.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Quillpost.lnk"
    Delete "$INSTDIR\bin\quillpost.exe"
    Delete "$INSTDIR\bin\quillpost-cli.exe"
    RMDir "$INSTDIR\bin"
    RMDir /r "$INSTDIR\share\quillpost"
    RMDir "$INSTDIR\share"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
