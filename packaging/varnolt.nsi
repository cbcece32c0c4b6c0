; The setup of Varnolt: one program for both architectures that puts the 64-bit programs on
; 64-bit Windows and the 32-bit ones elsewhere into the system folder, where the screen-saver
; settings list screen savers, and offers to make Varnolt the current screen saver.
;
;   makensis -DVERSION=x.y.z -DPROGRAMS32=DIR -DPROGRAMS64=DIR -DOUTFILE=FILE varnolt.nsi
;
; PROGRAMS32 and PROGRAMS64 each hold Varnolt.scr and Varnolt.dll (scripts/package.sh).

!ifndef VERSION | PROGRAMS32 | PROGRAMS64 | OUTFILE
  !error "define VERSION, PROGRAMS32, PROGRAMS64 and OUTFILE"
!endif

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include LogicLib.nsh
!include x64.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnolt"
; Per user, like the choice of screen saver: what was chosen before Varnolt was made current.
!define PREVIOUS_KEY "Software\Varnolt\Previous screen saver"
!define PREVIOUS_PARENT "Software\Varnolt"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_SENDCHANGE 2

Name "Varnolt ${VERSION}"
OutFile "${OUTFILE}"
; The uninstaller's folder; the programs themselves go into the system folder.
InstallDir "$PROGRAMFILES\Varnolt"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Varnolt"
VIAddVersionKey /LANG=1033 "FileDescription" "Varnolt screen saver setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "The Varnolt developers"

!define MUI_ICON "${__FILEDIR__}/../saver/resources/varnolt_saver.ico"
!define MUI_UNICON "${__FILEDIR__}/../saver/resources/varnolt_saver.ico"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var saverPath  ; SCRNSAVE.EXE as this machine's screen-saver settings name the installed saver
Var saverDir   ; its folder, as the setup reaches it with the file-system redirection off

; A 32-bit setup sees the WOW64 views of the registry and of System32: on 64-bit Windows it
; works in the native ones, where the 64-bit programs belong.
!macro ChooseViews
  ${If} ${RunningX64}
    SetRegView 64
    StrCpy $saverDir "$SYSDIR"
  ${ElseIf} ${IsWow64}
    ; A 64-bit Windows that does not run x86-64 programs gets the 32-bit ones, which live in
    ; SysWOW64 there.
    StrCpy $saverDir "$WINDIR\SysWOW64"
  ${Else}
    StrCpy $saverDir "$SYSDIR"
  ${EndIf}
  StrCpy $saverPath "$saverDir\Varnolt.scr"
!macroend

Function .onInit
  !insertmacro ChooseViews
  ${If} ${RunningX64}
    StrCpy $INSTDIR "$PROGRAMFILES64\Varnolt"
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro ChooseViews
FunctionEnd

; Stops the setup before anything is written, with a message that says what and where.
!macro Refuse what
  DetailPrint "Cannot write ${what}"
  MessageBox MB_ICONSTOP|MB_OK "Setup cannot write ${what}.$\r$\n$\r$\nNothing was installed. \
    Run the setup as an administrator, or close the program that holds the file." /SD IDOK
  SetErrorLevel 2
  Quit
!macroend

; Fails unless FILE can be written: an existing file is opened for appending and left as it
; is, a new one is made and deleted again. FileOpen leaves the handle empty when it fails.
!macro CheckWritable file
  ${If} ${FileExists} "${file}"
    FileOpen $0 "${file}" a
    StrCpy $2 existing
  ${Else}
    FileOpen $0 "${file}" w
    StrCpy $2 new
  ${EndIf}
  ${If} $0 == ""
    !insertmacro Refuse "${file}"
  ${EndIf}
  FileClose $0
  ${If} $2 == new
    Delete "${file}"
  ${EndIf}
!macroend

Section "Varnolt screen saver" SecSaver
  SectionIn RO
  ${DisableX64FSRedirection}

  ; Everything that will be written is tried first, so that a refusal leaves nothing behind.
  !insertmacro CheckWritable "$saverDir\Varnolt.scr"
  !insertmacro CheckWritable "$saverDir\Varnolt.dll"
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${If} ${Errors}
      !insertmacro Refuse "the folder $INSTDIR"
    ${EndIf}
  ${EndIf}
  !insertmacro CheckWritable "$INSTDIR\uninstall.exe"
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Varnolt screen saver"
  ${If} ${Errors}
    RMDir "$INSTDIR"
    !insertmacro Refuse "the list of installed programs (HKLM\${UNINSTALL_KEY})"
  ${EndIf}

  SetOutPath "$saverDir"
  ; "try" sets the error flag where a file cannot be written, instead of asking the user.
  SetOverwrite try
  ${If} ${RunningX64}
    ClearErrors
    File "${PROGRAMS64}/Varnolt.scr"
    File "${PROGRAMS64}/Varnolt.dll"
  ${Else}
    ClearErrors
    File "${PROGRAMS32}/Varnolt.scr"
    File "${PROGRAMS32}/Varnolt.dll"
  ${EndIf}
  ${If} ${Errors}
    Delete "$saverDir\Varnolt.scr"
    Delete "$saverDir\Varnolt.dll"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    RMDir "$INSTDIR"
    !insertmacro Refuse "the screen saver into $saverDir"
  ${EndIf}
  ${EnableX64FSRedirection}

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Varnolt developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$saverPath,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SecSaver} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Make Varnolt the current screen saver" SecCurrent
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ; Installing again keeps the choice made before the first install.
  ${If} $0 != $saverPath
    DeleteRegKey HKCU "${PREVIOUS_KEY}"
    ClearErrors
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${IfNot} ${Errors}
      WriteRegStr HKCU "${PREVIOUS_KEY}" "SCRNSAVE.EXE" $0
    ${EndIf}
    ClearErrors
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${IfNot} ${Errors}
      WriteRegStr HKCU "${PREVIOUS_KEY}" "ScreenSaveActive" $0
    ${EndIf}
    ; Marks the record as made, so that a value missing from it was missing before.
    WriteRegStr HKCU "${PREVIOUS_KEY}" "" "recorded"
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $saverPath
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_SENDCHANGE})'
SectionEnd

; Puts VALUE of the desktop settings back as the record has it, or removes it if it had none.
!macro RestoreDesktopValue value
  ClearErrors
  ReadRegStr $1 HKCU "${PREVIOUS_KEY}" "${value}"
  ${If} ${Errors}
    DeleteRegValue HKCU "${DESKTOP_KEY}" "${value}"
  ${Else}
    WriteRegStr HKCU "${DESKTOP_KEY}" "${value}" $1
  ${EndIf}
!macroend

Section "Uninstall"
  ; The previous choice comes back only while Varnolt is still the current screen saver: a
  ; choice the user made since stays.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == $saverPath
    ReadRegStr $0 HKCU "${PREVIOUS_KEY}" ""
    ${If} $0 == "recorded"
      !insertmacro RestoreDesktopValue "SCRNSAVE.EXE"
      !insertmacro RestoreDesktopValue "ScreenSaveActive"
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${EndIf}
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${If} $0 != "1"
      StrCpy $0 0
    ${EndIf}
    System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i $0, p 0, i ${SPIF_SENDCHANGE})'
  ${EndIf}
  DeleteRegKey HKCU "${PREVIOUS_KEY}"
  DeleteRegKey /ifempty HKCU "${PREVIOUS_PARENT}"

  ${DisableX64FSRedirection}
  Delete "$saverDir\Varnolt.scr"
  Delete "$saverDir\Varnolt.dll"
  ${EnableX64FSRedirection}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
