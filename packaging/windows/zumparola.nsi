; The game's Windows installer, in Italian, for 64-bit Windows. scripts/windows makes it with
;   makensis -INPUTCHARSET UTF8 -DVERSION=… -DSTAGE=… -DLISTS=… -DICON=… -DOUTFILE=… -DSIZE_KB=… zumparola.nsi
; where STAGE is the program's folder and LISTS holds files.nsh (what to install) and unfiles.nsh
; (what the uninstaller removes: exactly those files and folders, nothing more).
; "/S" installs (and uninstalls) silently, "/D=folder" picks another folder.

Unicode true
; The 64-bit stub: the default 32-bit one writes into the 32-bit views of Program Files and
; of the registry.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

!define PRODUCT "ZUMPAROLA"
!define PUBLISHER "Banda del Carotino"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zumparola"
!define UNINSTALLER "disinstalla.exe"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1040 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1040 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1040 "FileDescription" "Installazione di ${PRODUCT}"
VIAddVersionKey /LANG=1040 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "LegalCopyright" "${PUBLISHER}, GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\zumparola.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Avvia ${PRODUCT}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/licenze/zumparola/GPL-3"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"

Section "${PRODUCT}"
    ; Shortcuts for every user of the computer, as a school's shared machines need.
    SetShellVarContext all
    !include "${LISTS}/files.nsh"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    CreateDirectory "${START_MENU}"
    CreateShortcut "${START_MENU}\${PRODUCT}.lnk" "$INSTDIR\zumparola.exe" "" "$INSTDIR\zumparola.exe" 0
    CreateShortcut "${START_MENU}\${PRODUCT} (modalità classe).lnk" "$INSTDIR\zumparola.exe" "--fullscreen" \
        "$INSTDIR\zumparola.exe" 0 SW_SHOWNORMAL "" "${PRODUCT} a tutto schermo, per la LIM o il proiettore"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zumparola.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "${START_MENU}\${PRODUCT}.lnk"
    Delete "${START_MENU}\${PRODUCT} (modalità classe).lnk"
    RMDir "${START_MENU}"
    !include "${LISTS}/unfiles.nsh"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: a folder the user chose may hold other things.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
