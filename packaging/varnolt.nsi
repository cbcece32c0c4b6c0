; The setup of Varnolt: one program for both architectures that puts the 64-bit programs on
; x86-64 Windows and the 32-bit ones on 32-bit Windows into the system folder, where the
; screen-saver settings list screen savers, and offers to make Varnolt the current screen saver
; of the account that started it.
;
;   makensis -DVERSION=x.y.z -DPROGRAMS32=DIR -DPROGRAMS64=DIR -DOUTFILE=FILE varnolt.nsi
;
; PROGRAMS32 and PROGRAMS64 each hold what the zip of that architecture holds: Varnolt.scr,
; Varnolt.dll and LICENSE.txt (scripts/package.sh). The files' sizes are read with stat, so the
; setup is made on a POSIX system.
;
; The setup's exit codes: 0 installed; 1 cancelled by the user; 2 failed, with nothing changed;
; 3 refused because a newer version is installed. The uninstaller's: 0 removed; 1 cancelled by
; the user, with nothing removed; 2 a file could not be removed, and Varnolt stays in the
; programs list; 3010 removed, but files in use go when Windows restarts (silent only).

!ifndef VERSION | PROGRAMS32 | PROGRAMS64 | OUTFILE
  !error "define VERSION, PROGRAMS32, PROGRAMS64 and OUTFILE"
!endif

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
ManifestDPIAwareness "PerMonitorV2,System"

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnolt"
; Per account, like the choice of screen saver: what was chosen before Varnolt was made current.
!define PREVIOUS_KEY "Software\Varnolt\Previous screen saver"
!define PREVIOUS_PARENT "Software\Varnolt"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_SENDCHANGE 2
!define MACHINE_I386 332
!define MACHINE_AMD64 34404
!define MACHINE_ARM64 43620
!define HKEY_CURRENT_USER 0x80000001
!define HKEY_USERS 0x80000003
!define KEY_SET_VALUE 2
; RRF_RT_ANY | RRF_NOEXPAND: a value of any type, an expandable string as it is stored.
!define RRF_ANY_AS_STORED 0x1000FFFF
; RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND
!define RRF_STRING_AS_STORED 0x10000006
!define ERROR_FILE_NOT_FOUND 2
; What the uninstaller returns when what it could not remove goes at the next restart: the
; code Windows setups use for "done, restart to finish".
!define EXIT_RESTART_NEEDED 3010
!define EXIT_NEWER_INSTALLED 3
!define COMPANY "The Varnolt developers"
!define COPYRIGHT "Copyright (c) ${COMPANY}"

; The sizes of what each architecture installs, for the components page, the programs list and
; the check of what was written.
!macro DefineFileSize symbol path
  !tempfile SIZE_FILE
  !system 'stat -c %s "${path}" > "${SIZE_FILE}"' = 0
  !define /file ${symbol} "${SIZE_FILE}"
  !delfile "${SIZE_FILE}"
  !undef SIZE_FILE
!macroend
!insertmacro DefineFileSize SCR32_BYTES "${PROGRAMS32}/Varnolt.scr"
!insertmacro DefineFileSize DLL32_BYTES "${PROGRAMS32}/Varnolt.dll"
!insertmacro DefineFileSize SCR64_BYTES "${PROGRAMS64}/Varnolt.scr"
!insertmacro DefineFileSize DLL64_BYTES "${PROGRAMS64}/Varnolt.dll"
!insertmacro DefineFileSize LICENSE_BYTES "${PROGRAMS64}/LICENSE.txt"

Name "Varnolt ${VERSION}"
OutFile "${OUTFILE}"
; No InstallDir: $INSTDIR is empty unless /D= names the uninstaller's folder (.onInit).
BrandingText "Varnolt ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Varnolt"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "Varnolt screen saver setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

Var arch        ; 64 or 32: the programs this Windows gets
Var saverDir    ; the system folder, as the setup reaches it with the file-system redirection off
Var saverPath   ; SCRNSAVE.EXE as the screen-saver settings name the installed saver
Var userRoot    ; the account whose screen saver the setup sets: HKEY_CURRENT_USER, or
Var userPrefix  ; HKEY_USERS with "SID\" before every key
Var userName    ; that account's name, as the pages show it
Var userKnown   ; 1 if the setup could tell which account started it
Var finishText

!define MUI_ICON "${__FILEDIR__}/../saver/resources/varnolt_saver.ico"
!define MUI_UNICON "${__FILEDIR__}/../saver/resources/varnolt_saver.ico"
!define MUI_ABORTWARNING
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Varnolt is free software under the MIT licence above, \
  which asks nothing of you to install and use it. Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${PROGRAMS64}/LICENSE.txt"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
; The details stay on the screen until the user moves on.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$finishText"
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "This removes the Varnolt screen saver: Varnolt.scr and \
  Varnolt.dll from the system folder $saverDir, and its uninstaller and licence from the folder \
  below. If Varnolt is your screen saver, the one you had before comes back."
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Uninstaller and licence:"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---- Shared by the setup and the uninstaller (un is "" or "un.") --------------------------

; Stops with a message unless the setup runs as an administrator: it writes the system folder
; and the machine's list of installed programs.
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "Run this as an administrator: it changes the system folder \
      $SYSDIR and the list of installed programs." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

; x86-64 Windows gets the 64-bit programs and 32-bit Windows the 32-bit ones. ARM64 Windows
; gets the 64-bit ones where it runs x86-64 programs (Windows 11): the 32-bit ones would run
; there with their system folder redirected to SysWOW64 and not find their renderer.
!macro ChooseArchitecture
  ${GetNativeMachineArchitecture} $0
  StrCpy $arch ""
  ${If} $0 = ${MACHINE_AMD64}
    StrCpy $arch 64
  ${ElseIf} $0 = ${MACHINE_I386}
    StrCpy $arch 32
  ${ElseIf} $0 = ${MACHINE_ARM64}
    System::Call 'kernel32::IsWow64GuestMachineSupported(i ${MACHINE_AMD64}, *i 0 r1) i .r2'
    ${If} $2 == 0
    ${AndIf} $1 <> 0
      StrCpy $arch 64
    ${EndIf}
  ${EndIf}
  ${If} $arch == ""
    MessageBox MB_ICONSTOP|MB_OK "Varnolt runs on x86-64 and 32-bit x86 Windows, and on ARM64 \
      Windows that runs x86-64 programs; this Windows is none of them (machine $0)." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ; A 32-bit setup sees the WOW64 views of the registry and of System32: on 64-bit Windows it
  ; works in the native ones, where the 64-bit programs belong.
  ${If} $arch == 64
    SetRegView 64
  ${EndIf}
  StrCpy $saverDir "$SYSDIR"
  StrCpy $saverPath "$saverDir\Varnolt.scr"
!macroend

!macro SystemFolderOn
  ${If} $arch == 64
    ${DisableX64FSRedirection}
  ${EndIf}
!macroend

!macro SystemFolderOff
  ${If} $arch == 64
    ${EnableX64FSRedirection}
  ${EndIf}
!macroend

; Runs COMMAND on KEY of the account the setup works for: "WriteRegStr", "ReadRegStr $0" and the
; like, with ARGS after the key.
!macro OnUserKey command key args
  ${If} $userPrefix == ""
    ${command} HKCU "${key}" ${args}
  ${Else}
    ${command} HKU "$userPrefix${key}" ${args}
  ${EndIf}
!macroend

!macro SharedFunctions un
  ; The account that started the setup. Elevated with an administrator's password by a standard
  ; user, the setup runs as the administrator, whose HKEY_CURRENT_USER is not the user's: the
  ; user is the one signed in to the setup's session, whose registry is loaded under
  ; HKEY_USERS. If that cannot be told, the setup's own account it is, and the pages say so.
  Function ${un}FindDesktopUser
    StrCpy $userRoot ${HKEY_CURRENT_USER}
    StrCpy $userPrefix ""
    StrCpy $userKnown 0
    ; The setup's own account: its SID in $6, its name in $userName.
    StrCpy $6 ""
    StrCpy $userName "(unknown)"
    System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .r1) i .r0'
    ${If} $0 <> 0
      System::Call 'advapi32::GetTokenInformation(p r1, i 1, @r2, i ${NSIS_MAX_STRLEN}, *i .r3) i .r0'
      ${If} $0 <> 0
        System::Call '*$2(p .r4)'
        System::Call 'advapi32::ConvertSidToStringSidW(p r4, *p .r5) i .r0'
        ${If} $0 <> 0
          System::Call '*$5(&w${NSIS_MAX_STRLEN} .r6)'
          System::Call 'kernel32::LocalFree(p r5)'
        ${EndIf}
        System::Call 'advapi32::LookupAccountSidW(p 0, p r4, w .r7, *i ${NSIS_MAX_STRLEN}, \
          w .r8, *i ${NSIS_MAX_STRLEN}, *i .r9) i .r0'
        ${If} $0 <> 0
          StrCpy $userName "$8\$7"
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    ; The account signed in to this session (WTS_CURRENT_SESSION, WTSDomainName, WTSUserName).
    StrCpy $7 ""
    StrCpy $8 ""
    System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i -1, i 7, *p .r1, *i .r2) i .r0'
    ${If} $0 <> 0
    ${AndIf} $0 != "error"
      System::Call '*$1(&w${NSIS_MAX_STRLEN} .r8)'
      System::Call 'wtsapi32::WTSFreeMemory(p r1)'
      System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i -1, i 5, *p .r1, *i .r2) i .r0'
      ${If} $0 <> 0
        System::Call '*$1(&w${NSIS_MAX_STRLEN} .r7)'
        System::Call 'wtsapi32::WTSFreeMemory(p r1)'
      ${EndIf}
    ${EndIf}
    ${If} $7 == ""
      Return
    ${EndIf}
    StrCpy $9 "$7"
    ${If} $8 != ""
      StrCpy $9 "$8\$7"
    ${EndIf}
    System::Call 'advapi32::LookupAccountNameW(p 0, w r9, @r2, *i ${NSIS_MAX_STRLEN}, \
      w .r3, *i ${NSIS_MAX_STRLEN}, *i .r4) i .r0'
    ${If} $0 == 0
    ${OrIf} $0 == "error"
      Return
    ${EndIf}
    StrCpy $5 ""
    System::Call 'advapi32::ConvertSidToStringSidW(p r2, *p .r1) i .r0'
    ${If} $0 <> 0
      System::Call '*$1(&w${NSIS_MAX_STRLEN} .r5)'
      System::Call 'kernel32::LocalFree(p r1)'
    ${EndIf}
    ${If} $5 == ""
      Return
    ${EndIf}
    ${If} $5 != $6
      ; Another account's settings: only while its registry is loaded.
      ClearErrors
      EnumRegKey $0 HKU "$5\${DESKTOP_KEY}" 0
      ${If} ${Errors}
        Return
      ${EndIf}
      StrCpy $userRoot ${HKEY_USERS}
      StrCpy $userPrefix "$5\"
    ${EndIf}
    StrCpy $userName $9
    StrCpy $userKnown 1
  FunctionEnd

  ; Copies value NAME from the account's key FROM to its key TO with its type and data as they
  ; are stored (an expandable string stays one), or deletes it from TO if FROM has none. Sets
  ; the error flag if it cannot.  Push FROM, Push TO, Push NAME, Call.
  Function ${un}CopyUserValue
    Exch $2
    Exch
    Exch $1
    Exch 2
    Exch $0
    Push $3
    Push $4
    Push $5
    Push $6
    Push $7
    ClearErrors
    StrCpy $4 0
    System::Call 'advapi32::RegGetValueW(p $userRoot, w "$userPrefix$0", w r2, \
      i ${RRF_ANY_AS_STORED}, *i .r3, p 0, *i r4 r4) i .r6'
    ${If} $6 = ${ERROR_FILE_NOT_FOUND}
      System::Call 'advapi32::RegDeleteKeyValueW(p $userRoot, w "$userPrefix$1", w r2) i .r6'
      ${If} $6 <> 0
      ${AndIf} $6 <> ${ERROR_FILE_NOT_FOUND}
        SetErrors
      ${EndIf}
    ${ElseIf} $6 = 0
      IntOp $5 $4 + 2
      System::Alloc $5
      Pop $5
      System::Call 'advapi32::RegGetValueW(p $userRoot, w "$userPrefix$0", w r2, \
        i ${RRF_ANY_AS_STORED}, *i .r3, p r5, *i r4 r4) i .r6'
      ${If} $6 = 0
        System::Call 'advapi32::RegCreateKeyExW(p $userRoot, w "$userPrefix$1", i 0, p 0, i 0, \
          i ${KEY_SET_VALUE}, p 0, *p .r7, p 0) i .r6'
        ${If} $6 = 0
          System::Call 'advapi32::RegSetValueExW(p r7, w r2, i 0, i r3, p r5, i r4) i .r6'
          System::Call 'advapi32::RegCloseKey(p r7)'
        ${EndIf}
      ${EndIf}
      System::Free $5
      ${If} $6 <> 0
        SetErrors
      ${EndIf}
    ${Else}
      SetErrors
    ${EndIf}
    Pop $7
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $0
    Pop $1
    Pop $2
  FunctionEnd

  ; Pushes 1 if the account's current screen saver is the installed Varnolt, else 0.
  Function ${un}IsVarnoltCurrent
    Push $0
    Push $1
    StrCpy $0 ""
    System::Call 'advapi32::RegGetValueW(p $userRoot, w "$userPrefix${DESKTOP_KEY}", \
      w "SCRNSAVE.EXE", i ${RRF_STRING_AS_STORED}, p 0, w .r0, *i ${NSIS_MAX_STRLEN}) i .r1'
    ${If} $1 <> 0
      StrCpy $0 ""
    ${EndIf}
    ; The settings may store it as %SystemRoot%\system32\Varnolt.scr.
    ExpandEnvStrings $0 $0
    ${If} $0 == $saverPath
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
    Pop $1
    Exch $0
  FunctionEnd

  ; Puts the account's screen saver back as the record of the choice before Varnolt has it, and
  ; deletes the record.
  Function ${un}RestorePreviousSaver
    Push $0
    Push $1
    ClearErrors
    !insertmacro OnUserKey "ReadRegStr $0" "${PREVIOUS_KEY}" '""'
    StrCpy $1 ""
    ${If} $0 == "recorded"
      Push "${PREVIOUS_KEY}"
      Push "${DESKTOP_KEY}"
      Push "SCRNSAVE.EXE"
      Call ${un}CopyUserValue
      ${If} ${Errors}
        StrCpy $1 failed
      ${EndIf}
      Push "${PREVIOUS_KEY}"
      Push "${DESKTOP_KEY}"
      Push "ScreenSaveActive"
      Call ${un}CopyUserValue
      ${If} ${Errors}
        StrCpy $1 failed
      ${EndIf}
    ${Else}
      !insertmacro OnUserKey "DeleteRegValue" "${DESKTOP_KEY}" '"SCRNSAVE.EXE"'
    ${EndIf}
    ; A record that could not be put back stays, for the next try.
    ${If} $1 == ""
      !insertmacro OnUserKey "DeleteRegKey" "${PREVIOUS_KEY}" ""
      !insertmacro OnUserKey "DeleteRegKey /ifempty" "${PREVIOUS_PARENT}" ""
    ${EndIf}
    ClearErrors
    !insertmacro OnUserKey "ReadRegStr $0" "${DESKTOP_KEY}" '"ScreenSaveActive"'
    ${If} $0 != "1"
      StrCpy $0 0
    ${EndIf}
    System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i $0, p 0, \
      i ${SPIF_SENDCHANGE})'
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro SharedFunctions ""
!insertmacro SharedFunctions "un."

; ---- The setup ------------------------------------------------------------------------------

Var installedVersion  ; of the installation this one replaces, "" on a first install
Var installedDir      ; the folder of its uninstaller
Var installedSize     ; and its EstimatedSize, put back if this run fails
Var uninstallerBytes
Var totalKB
Var createdInstDir    ; 1 if this run made the uninstaller's folder
Var committed         ; how many files this run has put in place
Var wroteMachineKey   ; 1 once this run has written the programs-list entry
Var recordedChoice    ; 1 once this run began to record the account's previous screen saver
Var changedChoice     ; 1 once it began to change that choice, with the record complete
Var madeCurrent

; The files this run writes, in the order they are put in place.
!define FILE1 "$saverDir\Varnolt.scr"
!define FILE2 "$saverDir\Varnolt.dll"
!define FILE3 "$INSTDIR\uninstall.exe"
!define FILE4 "$INSTDIR\LICENSE.txt"

; Puts FILE back as it was before this run, if the run had put its new one in place.
!macro UndoFile index file
  ${If} $committed >= ${index}
    Delete "${file}"
    ${If} ${FileExists} "${file}.old"
      Rename "${file}.old" "${file}"
    ${EndIf}
  ${EndIf}
  Delete "${file}.new"
!macroend

; Leaves everything as it was before this run: the account's screen saver, the programs-list
; entry, the files and the uninstaller's folder.
Function Rollback
  SetDetailsPrint none
  ${If} $changedChoice == 1
    Call RestorePreviousSaver
  ${ElseIf} $recordedChoice == 1
    !insertmacro OnUserKey "DeleteRegKey" "${PREVIOUS_KEY}" ""
    !insertmacro OnUserKey "DeleteRegKey /ifempty" "${PREVIOUS_PARENT}" ""
  ${EndIf}
  StrCpy $changedChoice 0
  StrCpy $recordedChoice 0
  ${If} $wroteMachineKey == 1
    ${If} $installedVersion == ""
      DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${Else}
      WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "$installedVersion"
      WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$installedSize"
    ${EndIf}
    StrCpy $wroteMachineKey 0
  ${EndIf}
  !insertmacro SystemFolderOn
  !insertmacro UndoFile 4 "${FILE4}"
  !insertmacro UndoFile 3 "${FILE3}"
  !insertmacro UndoFile 2 "${FILE2}"
  !insertmacro UndoFile 1 "${FILE1}"
  !insertmacro SystemFolderOff
  StrCpy $committed 0
  ${If} $createdInstDir == 1
    RMDir "$INSTDIR"
    StrCpy $createdInstDir 0
  ${EndIf}
  SetDetailsPrint both
FunctionEnd

; Stops the setup with a message that says what failed, after putting everything back.
!macro Fail what
  SetDetailsPrint both
  DetailPrint "Cannot ${what}"
  MessageBox MB_ICONSTOP|MB_OK "Setup cannot ${what}.$\r$\n$\r$\nNothing was changed." /SD IDOK
  Call Rollback
  SetErrorLevel 2
  Abort
!macroend

; A file the setup will replace must be a file it can write: not a folder, not a program that
; runs (the screen-saver settings run Varnolt.scr while they show its preview).
!macro CheckReplaceable file
  ${If} ${FileExists} "${file}\*.*"
    !insertmacro Fail "replace ${file}: a folder of that name is in the way"
  ${EndIf}
  ${Do}
    ${IfNot} ${FileExists} "${file}"
      ${Break}
    ${EndIf}
    FileOpen $0 "${file}" a
    ${If} $0 != ""
      FileClose $0
      ${Break}
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "${file} is in use, so Setup \
        cannot replace it.$\r$\n$\r$\nClose the screen saver settings and the screen saver, \
        then click Retry. Cancel stops Setup with nothing changed." /SD IDCANCEL IDCANCEL`
      DetailPrint "Cannot replace ${file}: it is in use"
      ${If} ${Silent}
        SetErrorLevel 2
      ${Else}
        SetErrorLevel 1
      ${EndIf}
      Abort
    ${EndIf}
  ${Loop}
!macroend

; Fails unless the file written under the temporary name has its full size.
!macro CheckStaged file bytes
  StrCpy $1 -1
  FileOpen $0 "${file}.new" r
  ${If} $0 != ""
    FileSeek $0 0 END $1
    FileClose $0
  ${EndIf}
  ${If} $1 != ${bytes}
    !insertmacro Fail "write ${file}: $1 bytes written of ${bytes}"
  ${EndIf}
!macroend

; Moves the old file aside and the new one into its place, or, if either move fails, puts the
; old one back and stops. (LogicLib's ${Errors} clears the flag it tests.)
!macro Commit file
  StrCpy $0 ""
  StrCpy $1 0
  ${If} ${FileExists} "${file}"
    Delete "${file}.old"
    ClearErrors
    Rename "${file}" "${file}.old"
    ${If} ${Errors}
      StrCpy $0 "replace ${file}: it cannot be moved aside to ${file}.old"
    ${Else}
      StrCpy $1 1
    ${EndIf}
  ${EndIf}
  ${If} $0 == ""
    ClearErrors
    Rename "${file}.new" "${file}"
    ${If} ${Errors}
      StrCpy $0 "put ${file} in place"
      ${If} $1 == 1
        Rename "${file}.old" "${file}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $0 != ""
    !insertmacro Fail "$0"
  ${EndIf}
  IntOp $committed $committed + 1
!macroend

Section "Varnolt screen saver" SecSaver
  SectionIn RO
  StrCpy $committed 0
  ; Everything is written under temporary names and checked first; only then is the old
  ; installation replaced, so a failure at any step leaves it as it was.
  !insertmacro SystemFolderOn
  !insertmacro CheckReplaceable "${FILE1}"
  !insertmacro CheckReplaceable "${FILE2}"
  !insertmacro SystemFolderOff
  ${If} ${FileExists} "$INSTDIR\*.*"
    !insertmacro CheckReplaceable "${FILE3}"
  ${Else}
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${If} ${Errors}
      !insertmacro Fail "make the folder $INSTDIR"
    ${EndIf}
    StrCpy $createdInstDir 1
  ${EndIf}

  DetailPrint "Installing Varnolt.scr and Varnolt.dll into $saverDir"
  SetDetailsPrint none
  ; "try": a file that cannot be opened sets the error flag instead of asking the user.
  SetOverwrite try
  !insertmacro SystemFolderOn
  ClearErrors
  ${If} $arch == 64
    File "/oname=${FILE1}.new" "${PROGRAMS64}/Varnolt.scr"
    File "/oname=${FILE2}.new" "${PROGRAMS64}/Varnolt.dll"
  ${Else}
    File "/oname=${FILE1}.new" "${PROGRAMS32}/Varnolt.scr"
    File "/oname=${FILE2}.new" "${PROGRAMS32}/Varnolt.dll"
  ${EndIf}
  ${If} ${Errors}
    !insertmacro Fail "write Varnolt.scr and Varnolt.dll into $saverDir"
  ${EndIf}
  ${If} $arch == 64
    !insertmacro CheckStaged "${FILE1}" ${SCR64_BYTES}
    !insertmacro CheckStaged "${FILE2}" ${DLL64_BYTES}
  ${Else}
    !insertmacro CheckStaged "${FILE1}" ${SCR32_BYTES}
    !insertmacro CheckStaged "${FILE2}" ${DLL32_BYTES}
  ${EndIf}
  !insertmacro SystemFolderOff
  SetDetailsPrint both
  DetailPrint "Writing the uninstaller and the licence into $INSTDIR"
  SetDetailsPrint none
  ClearErrors
  WriteUninstaller "${FILE3}.new"
  File "/oname=${FILE4}.new" "${PROGRAMS64}/LICENSE.txt"
  ${If} ${Errors}
    !insertmacro Fail "write the uninstaller and the licence into $INSTDIR"
  ${EndIf}
  !insertmacro CheckStaged "${FILE3}" $uninstallerBytes
  !insertmacro CheckStaged "${FILE4}" ${LICENSE_BYTES}

  !insertmacro SystemFolderOn
  !insertmacro Commit "${FILE1}"
  !insertmacro Commit "${FILE2}"
  !insertmacro SystemFolderOff
  !insertmacro Commit "${FILE3}"
  !insertmacro Commit "${FILE4}"

  SetDetailsPrint both
  DetailPrint "Adding Varnolt screen saver to the installed programs"
  StrCpy $wroteMachineKey 1
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Varnolt screen saver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$saverPath,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $totalKB
  ${If} ${Errors}
    !insertmacro Fail "write the list of installed programs (HKLM\${UNINSTALL_KEY})"
  ${EndIf}
SectionEnd

Section "Make Varnolt the current screen saver" SecCurrent
  DetailPrint "Making Varnolt the screen saver of $userName"
  Call IsVarnoltCurrent
  Pop $0
  StrCpy $1 ""
  ; Installing again keeps the record of the choice made before the first install.
  ${If} $0 == 0
    !insertmacro OnUserKey "DeleteRegKey" "${PREVIOUS_KEY}" ""
    StrCpy $recordedChoice 1
    Push "${DESKTOP_KEY}"
    Push "${PREVIOUS_KEY}"
    Push "SCRNSAVE.EXE"
    Call CopyUserValue
    ${If} ${Errors}
      StrCpy $1 failed
    ${EndIf}
    Push "${DESKTOP_KEY}"
    Push "${PREVIOUS_KEY}"
    Push "ScreenSaveActive"
    Call CopyUserValue
    ${If} ${Errors}
      StrCpy $1 failed
    ${EndIf}
    ; Marks the record as made, so that a value missing from it was missing before.
    ClearErrors
    !insertmacro OnUserKey "WriteRegStr" "${PREVIOUS_KEY}" '"" "recorded"'
    ${If} ${Errors}
      StrCpy $1 failed
    ${EndIf}
  ${EndIf}
  ${If} $1 == ""
    StrCpy $changedChoice $recordedChoice
    ClearErrors
    !insertmacro OnUserKey "WriteRegStr" "${DESKTOP_KEY}" '"SCRNSAVE.EXE" "$saverPath"'
    !insertmacro OnUserKey "WriteRegStr" "${DESKTOP_KEY}" '"ScreenSaveActive" "1"'
    ${If} ${Errors}
      StrCpy $1 failed
    ${EndIf}
  ${EndIf}
  ${If} $1 != ""
    !insertmacro Fail "make Varnolt the screen saver of $userName"
  ${EndIf}
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, \
    i ${SPIF_SENDCHANGE})'
  StrCpy $madeCurrent 1
SectionEnd

Section "-Finish"
  ; Nothing can fail any more: the old files go.
  SetDetailsPrint none
  !insertmacro SystemFolderOn
  Delete "${FILE1}.old"
  Delete "${FILE2}.old"
  !insertmacro SystemFolderOff
  Delete "${FILE3}.old"
  Delete "${FILE4}.old"
  SetDetailsPrint both
  ${If} $madeCurrent != 1
    StrCpy $finishText "Varnolt is installed. To use it, choose it in the screen saver settings."
  ${ElseIf} $userKnown == 1
    StrCpy $finishText "Varnolt is now the screen saver of the account $userName."
  ${Else}
    StrCpy $finishText "Setup could not tell which account started it, so it made Varnolt the \
      screen saver of the account it runs as, $userName. If you started Setup from another \
      account, choose Varnolt in the screen saver settings there."
  ${EndIf}
  StrCpy $finishText "$finishText$\r$\n$\r$\nClick Finish to close Setup."
SectionEnd

Function .onInit
  !insertmacro RequireAdministrator
  !insertmacro ChooseArchitecture
  ${GetParameters} $R0

  ReadRegStr $installedVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $installedDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegDWORD $installedSize HKLM "${UNINSTALL_KEY}" "EstimatedSize"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 == ""
    ; Not an installation: at most the remains of one that failed half-way.
    StrCpy $installedVersion ""
    StrCpy $installedDir ""
  ${EndIf}

  ${If} $installedVersion != ""
    ${VersionCompare} $installedVersion ${VERSION} $0
    ${If} $0 == 1
      ClearErrors
      ${GetOptions} $R0 "/ALLOWDOWNGRADE" $1
      ${If} ${Errors}
        ${If} ${Silent}
          SetErrorLevel ${EXIT_NEWER_INSTALLED}
          Quit
        ${EndIf}
        ${IfNot} ${Cmd} `MessageBox MB_ICONQUESTION|MB_YESNO|MB_DEFBUTTON2 "Varnolt \
            $installedVersion is installed, which is newer than this setup's ${VERSION}.$\r$\n\
            $\r$\nReplace it with the older version?" IDYES`
          SetErrorLevel 1
          Quit
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ; The uninstaller stays where the first install put it; /D= chooses that folder then. The
  ; setup's engine takes /D= off $CMDLINE and leaves $INSTDIR empty for one that is not a full
  ; path, last and unquoted: the command line as Windows passed it tells.
  System::Call 'kernel32::GetCommandLineW() w .r1'
  ${WordFind} "$1" "/D=" "E+1}" $2
  ${IfNot} ${Errors}
  ${AndIf} $INSTDIR == ""
    MessageBox MB_ICONSTOP|MB_OK "/D=$2 is not the full path of a folder, as the last \
      argument and without quotes." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ${If} $installedDir != ""
    ${If} $INSTDIR != ""
    ${AndIf} $INSTDIR != $installedDir
      MessageBox MB_ICONSTOP|MB_OK "Varnolt is installed with its uninstaller in \
        $installedDir, where an upgrade keeps it. Remove it first to install it with its \
        uninstaller in $INSTDIR." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $INSTDIR $installedDir
  ${ElseIf} $INSTDIR == ""
    ${If} $arch == 64
      StrCpy $INSTDIR "$PROGRAMFILES64\Varnolt"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\Varnolt"
    ${EndIf}
  ${EndIf}

  ; What this architecture installs, the uninstaller measured as it will be written.
  InitPluginsDir
  WriteUninstaller "$PLUGINSDIR\uninstall.exe"
  FileOpen $0 "$PLUGINSDIR\uninstall.exe" r
  FileSeek $0 0 END $uninstallerBytes
  FileClose $0
  Delete "$PLUGINSDIR\uninstall.exe"
  ${If} $arch == 64
    IntOp $0 ${SCR64_BYTES} + ${DLL64_BYTES}
  ${Else}
    IntOp $0 ${SCR32_BYTES} + ${DLL32_BYTES}
  ${EndIf}
  IntOp $0 $0 + ${LICENSE_BYTES}
  IntOp $0 $0 + $uninstallerBytes
  IntOp $0 $0 + 1023
  IntOp $totalKB $0 / 1024
  SectionSetSize ${SecSaver} $totalKB

  Call FindDesktopUser
  ${If} $userKnown == 1
    SectionSetText ${SecCurrent} "Make Varnolt the screen saver of $userName"
  ${Else}
    SectionSetText ${SecCurrent} "Make Varnolt the screen saver of $userName, the account Setup \
      runs as"
  ${EndIf}
  ; An upgrade keeps a choice of another screen saver, and /KEEPSAVER keeps any.
  Call IsVarnoltCurrent
  Pop $0
  ${If} $installedVersion != ""
  ${AndIf} $0 == 0
    SectionSetFlags ${SecCurrent} 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/KEEPSAVER" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecCurrent} 0
  ${EndIf}
FunctionEnd

; Where a file could not be written (a full disk), the setup stops before any section's own
; check: everything this run did is undone here.
Function .onInstFailed
  Call Rollback
  SetErrorLevel 2
FunctionEnd

; ---- The uninstaller ------------------------------------------------------------------------

Function un.onInit
  !insertmacro RequireAdministrator
  !insertmacro ChooseArchitecture
  Call un.FindDesktopUser
FunctionEnd

; Waits until FILE can be removed: interactively the user closes what holds it or cancels, and
; nothing has been removed yet; silently it is left to go at the next restart.
!macro WaitRemovable file
  ${Do}
    ${IfNot} ${FileExists} "${file}"
      ${Break}
    ${EndIf}
    FileOpen $0 "${file}" a
    ${If} $0 != ""
      FileClose $0
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      ${Break}
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "${file} is in use, so it cannot \
        be removed.$\r$\n$\r$\nThe screen saver settings run it while they show its preview: \
        close them and the screen saver, then click Retry. Cancel stops the removal with \
        nothing removed." IDCANCEL`
      DetailPrint "Not removed: ${file} is in use"
      SetErrorLevel 1
      Abort
    ${EndIf}
  ${Loop}
!macroend

; Removes FILE, or, where it is in use (silently), has Windows remove it at the next restart.
; A file held only for a moment (the uninstaller's first process ending) gets TRIES tenths of
; a second to go.
!macro RemoveFile file tries
  StrCpy $1 0
  ${Do}
    Delete "${file}"
    ${IfNot} ${FileExists} "${file}"
    ${OrIf} $1 >= ${tries}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
  ${If} ${FileExists} "${file}"
    ClearErrors
    Delete /REBOOTOK "${file}"
    ${If} ${Errors}
      DetailPrint "Cannot remove ${file}"
      MessageBox MB_ICONSTOP|MB_OK "${file} cannot be removed.$\r$\n$\r$\nVarnolt stays in the \
        list of installed programs." /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
    DetailPrint "${file} is in use: Windows removes it when it restarts"
  ${EndIf}
!macroend

Section "Uninstall"
  !insertmacro SystemFolderOn
  !insertmacro WaitRemovable "$saverDir\Varnolt.scr"
  !insertmacro WaitRemovable "$saverDir\Varnolt.dll"
  !insertmacro RemoveFile "$saverDir\Varnolt.scr" 0
  !insertmacro RemoveFile "$saverDir\Varnolt.dll" 0
  ; What a setup that was killed half-way may have left under its temporary names.
  Delete "$saverDir\Varnolt.*.new"
  Delete "$saverDir\Varnolt.*.old"
  !insertmacro SystemFolderOff

  ; The previous choice comes back only while Varnolt is still the current screen saver: a
  ; choice the user made since stays.
  Call un.IsVarnoltCurrent
  Pop $0
  ${If} $0 == 1
    Call un.RestorePreviousSaver
  ${Else}
    !insertmacro OnUserKey "DeleteRegKey" "${PREVIOUS_KEY}" ""
    !insertmacro OnUserKey "DeleteRegKey /ifempty" "${PREVIOUS_PARENT}" ""
  ${EndIf}

  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\*.new"
  Delete "$INSTDIR\*.old"
  ; Run in its folder (_?=), the uninstaller cannot remove itself: whoever ran it so removes it.
  ${If} $EXEDIR != $INSTDIR
    !insertmacro RemoveFile "$INSTDIR\uninstall.exe" 20
    RMDir "$INSTDIR"
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
      RMDir /REBOOTOK "$INSTDIR"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${If} ${RebootFlag}
    SetErrorLevel ${EXIT_RESTART_NEEDED}
  ${EndIf}
SectionEnd
