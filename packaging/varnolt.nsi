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
; programs list; 3010 removed, but files in use go when Windows restarts (silent only). Both
; end with 1618 when another setup or uninstaller of Varnolt is running.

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
; The code Windows Installer gives for "another installation is already in progress": the one
; deployment tools know to try again later.
!define EXIT_ANOTHER_RUNNING 1618
; Where a silent setup notes what it decided on its own, in the temporary folder.
!define SETUP_LOG "Varnolt setup.log"
; The longest folder the uninstaller may go into: with "\uninstall.exe.new" after it and the
; terminating NUL, its path stays within MAX_PATH (260).
!define MAX_FOLDER_CHARS 241
; Taken by the setup and the uninstaller for as long as they run, in every session.
!define LOCK_NAME "Global\Varnolt setup and uninstaller"
!define ERROR_ALREADY_EXISTS 183
!define ERROR_ACCESS_DENIED 5
!define ERROR_SHARING_VIOLATION 32
!define ERROR_LOCK_VIOLATION 33
!define FILE_ATTRIBUTE_READONLY 1
!define FILE_ATTRIBUTE_NORMAL 0x80
!define GENERIC_WRITE 0x40000000
!define FILE_SHARE_READ_WRITE 3
!define OPEN_EXISTING 3
!define HKEY_LOCAL_MACHINE 0x80000002
!define RRF_RT_REG_MULTI_SZ 0x20
!define REG_MULTI_SZ 7
!define SESSION_MANAGER_KEY "System\CurrentControlSet\Control\Session Manager"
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
!define SETUP_DESCRIPTION "Varnolt screen saver setup"
VIAddVersionKey /LANG=1033 "FileDescription" "${SETUP_DESCRIPTION}"
; The uninstaller gets its own description in the setup's record (a shorter text: it is
; replaced in place).
!uninstfinalize 'perl "${__FILEDIR__}/uninstaller-record.pl" "%1" "${SETUP_DESCRIPTION}" \
  "Varnolt uninstaller"' = 0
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

; One setup or uninstaller at a time: two at once would replace and remove each other's files.
; The lock is the named mutex, held until the process ends; a second one ends at once.
!macro TakeLock
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${LOCK_NAME}") p .r1 ?e'
  Pop $0
  ; A mutex another account made may refuse us (no handle): it is held all the same.
  ${If} $1 = 0
  ${OrIf} $0 = ${ERROR_ALREADY_EXISTS}
    MessageBox MB_ICONSTOP|MB_OK "Another setup or uninstaller of Varnolt is running. Let it \
      finish, then try again." /SD IDOK
    SetErrorLevel ${EXIT_ANOTHER_RUNNING}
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
  ; Clears the read-only attribute of FILE, a file of the setup's own: it replaces and removes
  ; its files whatever their attributes.  Push FILE, Call.
  Function ${un}ClearReadOnly
    Exch $0
    Push $1
    Push $2
    System::Call 'kernel32::GetFileAttributesW(w r0) i .r1'
    IntOp $2 $1 & ${FILE_ATTRIBUTE_READONLY}
    ${If} $1 <> -1
    ${AndIf} $2 <> 0
      IntOp $1 $1 ^ ${FILE_ATTRIBUTE_READONLY}
      ${If} $1 = 0
        StrCpy $1 ${FILE_ATTRIBUTE_NORMAL}
      ${EndIf}
      System::Call 'kernel32::SetFileAttributesW(w r0, i r1)'
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd

  ; Pushes what keeps FILE from being replaced or removed once its read-only attribute is
  ; cleared: "" if nothing does (or it is not there), "in use" (a program holds it open),
  ; "denied" (its permissions), or the system's error number.  Push FILE, Call, Pop.
  Function ${un}FileObstacle
    Exch $0
    Push $1
    Push $2
    Push $0
    Call ${un}ClearReadOnly
    System::Call 'kernel32::GetFileAttributesW(w r0) i .r1'
    ${If} $1 = -1
      StrCpy $0 ""
    ${Else}
      System::Call 'kernel32::CreateFileW(w r0, i ${GENERIC_WRITE}, i ${FILE_SHARE_READ_WRITE}, \
        p 0, i ${OPEN_EXISTING}, i 0, p 0) i .r1 ?e'
      Pop $2
      ${If} $1 <> -1
        System::Call 'kernel32::CloseHandle(i r1)'
        StrCpy $0 ""
      ${ElseIf} $2 = ${ERROR_SHARING_VIOLATION}
      ${OrIf} $2 = ${ERROR_LOCK_VIOLATION}
        StrCpy $0 "in use"
      ${ElseIf} $2 = ${ERROR_ACCESS_DENIED}
        StrCpy $0 "denied"
      ${Else}
        StrCpy $0 $2
      ${EndIf}
    ${EndIf}
    Pop $2
    Pop $1
    Exch $0
  FunctionEnd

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

Var installed         ; 1 if an installation is listed, which this one replaces
Var installedVersion  ; its version, as listed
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
Var failCode          ; the exit code of a section that stops the setup: 1 cancelled, 2 failed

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
    ${If} $installed != 1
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

; Pushes 1 if PATH, as the list of what Windows does at the next restart names it ("\??\"
; before the path), is a file this run installed or the uninstaller's folder, else 0.
Function IsInstalledPath
  Exch $0
  StrCpy $1 $0 4
  ${If} $1 == "\??\"
    StrCpy $0 $0 "" 4
  ${EndIf}
  ; The comparisons ignore case, as the file system does.
  ${If} $0 == "${FILE1}"
  ${OrIf} $0 == "${FILE2}"
  ${OrIf} $0 == "${FILE3}"
  ${OrIf} $0 == "${FILE4}"
  ${OrIf} $0 == "$INSTDIR"
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Exch $0
FunctionEnd

; Takes out of the renames and deletes that Windows carries out at the next restart
; (PendingFileRenameOperations: pairs of a path and its new name, "" to delete) every one of a
; file this run installed, and of the uninstaller's folder; the others stay as they are.
Function CancelPendingRemovals
  System::Call 'advapi32::RegGetValueW(p ${HKEY_LOCAL_MACHINE}, w "${SESSION_MANAGER_KEY}", \
    w "PendingFileRenameOperations", i ${RRF_RT_REG_MULTI_SZ}, p 0, p 0, *i 0 r4) i .r0'
  ${If} $0 <> 0
    Return
  ${EndIf}
  IntOp $4 $4 + 4
  System::Alloc $4
  Pop $5
  System::Alloc $4
  Pop $6
  System::Call 'advapi32::RegGetValueW(p ${HKEY_LOCAL_MACHINE}, w "${SESSION_MANAGER_KEY}", \
    w "PendingFileRenameOperations", i ${RRF_RT_REG_MULTI_SZ}, p 0, p r5, *i r4 r4) i .r0'
  ; $7 reads the pairs, $8 writes the ones kept; $9 counts the ones taken out.
  StrCpy $7 $5
  StrCpy $8 $6
  StrCpy $9 0
  IntOp $R3 $5 + $4
  ${DoWhile} $0 = 0
    IntOp $R4 $7 + 2
    ${If} $R4 > $R3
      ${Break}
    ${EndIf}
    System::Call 'kernel32::lstrlenW(p r7) i .R0'
    ${If} $R0 = 0
      ${Break}
    ${EndIf}
    IntOp $R1 $R0 + 1
    IntOp $R1 $R1 * 2
    IntOp $R1 $R1 + $7
    System::Call 'kernel32::lstrlenW(p R1) i .R2'
    IntOp $R2 $R2 + 1
    IntOp $R2 $R2 * 2
    IntOp $R2 $R2 + $R1
    System::Call 'kernel32::lstrcpynW(w .R5, p r7, i ${NSIS_MAX_STRLEN})'
    Push $R5
    Call IsInstalledPath
    Pop $R5
    IntOp $R6 $R2 - $7
    ${If} $R5 == 1
      IntOp $9 $9 + 1
    ${Else}
      System::Call 'kernel32::RtlMoveMemory(p r8, p r7, i R6)'
      IntOp $8 $8 + $R6
    ${EndIf}
    StrCpy $7 $R2
  ${Loop}
  ${If} $0 = 0
  ${AndIf} $9 > 0
    ${If} $8 = $6
      System::Call 'advapi32::RegDeleteKeyValueW(p ${HKEY_LOCAL_MACHINE}, \
        w "${SESSION_MANAGER_KEY}", w "PendingFileRenameOperations") i .r0'
    ${Else}
      ; The list ends with an empty string.
      System::Call '*$8(&i2 0)'
      IntOp $8 $8 + 2
      IntOp $R6 $8 - $6
      System::Call 'advapi32::RegSetKeyValueW(p ${HKEY_LOCAL_MACHINE}, \
        w "${SESSION_MANAGER_KEY}", w "PendingFileRenameOperations", i ${REG_MULTI_SZ}, \
        p r6, i R6) i .r0'
    ${EndIf}
    ${If} $0 = 0
      DetailPrint "Windows no longer removes $9 of the files installed when it restarts"
    ${EndIf}
  ${EndIf}
  System::Free $5
  System::Free $6
FunctionEnd

; Stops the setup with a message that says what failed, after putting everything back.
!macro Fail what
  SetDetailsPrint both
  DetailPrint "Cannot ${what}"
  MessageBox MB_ICONSTOP|MB_OK "Setup cannot ${what}.$\r$\n$\r$\nNothing was changed." /SD IDOK
  Call Rollback
  StrCpy $failCode 2
  Abort
!macroend

; A file the setup will replace must be a file it can write: not a folder, not a program that
; runs (the screen-saver settings run Varnolt.scr while they show its preview), and neither of
; its temporary names taken by a folder. Each refusal names what is in the way; Retry looks
; again, and Cancel ends the setup with 1 (2 when silent).
!macro CheckReplaceable file
  ${If} ${FileExists} "${file}\*.*"
    !insertmacro Fail "replace ${file}: a folder of that name is in the way"
  ${EndIf}
  ${If} ${FileExists} "${file}.new\*.*"
    !insertmacro Fail "write ${file}.new: a folder of that name is in the way"
  ${EndIf}
  ${If} ${FileExists} "${file}.old\*.*"
    !insertmacro Fail "move ${file} aside to ${file}.old: a folder of that name is in the way"
  ${EndIf}
  ; A leftover of a setup that was stopped half-way, read-only or not, is replaced.
  Push "${file}.new"
  Call ClearReadOnly
  Push "${file}.old"
  Call ClearReadOnly
  ${Do}
    Push "${file}"
    Call FileObstacle
    Pop $0
    ${If} $0 == ""
      ${Break}
    ${ElseIf} $0 == "in use"
      StrCpy $1 "${file} is in use, so Setup cannot replace it.$\r$\n$\r$\nClose the screen \
        saver settings and the screen saver, then click Retry."
    ${ElseIf} $0 == "denied"
      StrCpy $1 "Setup is not allowed to replace ${file}: its permissions keep administrators \
        from changing it.$\r$\n$\r$\nGive administrators full control of it, then click Retry."
    ${Else}
      StrCpy $1 "Setup cannot open ${file} to replace it (error $0).$\r$\n$\r$\nClick Retry \
        to try again."
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "$1 Cancel stops Setup with \
        nothing changed." /SD IDCANCEL IDCANCEL`
      DetailPrint "Cannot replace ${file}: $0"
      StrCpy $failCode 1
      ${If} ${Silent}
        StrCpy $failCode 2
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

!macro DeleteOld file
  Push "${file}.old"
  Call ClearReadOnly
  Delete "${file}.old"
!macroend

Section "-Finish"
  ; Nothing can fail any more: the old files go.
  SetDetailsPrint none
  !insertmacro SystemFolderOn
  !insertmacro DeleteOld "${FILE1}"
  !insertmacro DeleteOld "${FILE2}"
  !insertmacro SystemFolderOff
  !insertmacro DeleteOld "${FILE3}"
  !insertmacro DeleteOld "${FILE4}"
  SetDetailsPrint both
  ; An uninstall that left a file in use to the next restart must not take the new one then.
  Call CancelPendingRemovals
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

; Splits version text V into its numbers ("1.0.0") and its pre-release tag ("beta" of
; "1.0.0 beta" or "1.0.0-beta", "" for a release); sets the error flag where V is no version
; (no numbers first, an empty number, an empty tag).  Push V, Call, Pop NUMBERS, Pop TAG.
Function SplitVersion
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  ClearErrors
  System::Call 'shlwapi::StrSpnW(w r0, w "0123456789.") i .r1'
  StrCpy $2 $0 $1
  StrCpy $3 $0 "" $1
  StrCpy $1 $2 1
  StrCpy $0 $2 "" -1
  System::Call 'shlwapi::StrStrW(w r2, w "..") p .r4'
  ${If} $2 == ""
  ${OrIf} $1 == "."
  ${OrIf} $0 == "."
  ${OrIf} $4 <> 0
    SetErrors
  ${EndIf}
  StrCpy $1 $3 1
  ${If} $1 == " "
  ${OrIf} $1 == "-"
    StrCpy $3 $3 "" 1
    ${If} $3 == ""
      SetErrors
    ${EndIf}
  ${EndIf}
  StrCpy $0 $2
  StrCpy $1 $3
  Pop $4
  Pop $3
  Pop $2
  Exch $1
  Exch
  Exch $0
FunctionEnd

; Takes the first number off dotted NUMBERS: sets $R2 to it without leading zeros ("0" for
; none left) and $R3 to the rest.  $R3 holds NUMBERS before.
!macro TakeNumber
  System::Call 'shlwapi::StrCSpnW(w R3, w ".") i .R4'
  StrCpy $R2 $R3 $R4
  IntOp $R4 $R4 + 1
  StrCpy $R3 $R3 "" $R4
  System::Call 'shlwapi::StrSpnW(w R2, w "0") i .R4'
  StrCpy $R2 $R2 "" $R4
  ${If} $R2 == ""
    StrCpy $R2 0
  ${EndIf}
!macroend

; Compares versions A and B number by number, of any size, a missing number counting as 0 and
; a pre-release below its release (pre-releases of one release by their tags): pushes 1 if A
; is newer, 0 if they are the same, -1 if A is older, "" if A or B is no version.
;   Push A, Push B, Call, Pop.
Function CompareVersions
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  Push $R0
  Call SplitVersion
  Pop $R5
  Pop $R6
  ${If} ${Errors}
    StrCpy $R0 ""
  ${Else}
    Push $R1
    Call SplitVersion
    Pop $R7
    Pop $R8
    ${If} ${Errors}
      StrCpy $R0 ""
    ${Else}
      StrCpy $R0 0
      ${DoWhile} $R0 = 0
        ${If} $R5 == ""
        ${AndIf} $R7 == ""
          ${Break}
        ${EndIf}
        StrCpy $R3 $R5
        !insertmacro TakeNumber
        StrCpy $R5 $R3
        StrCpy $R1 $R2
        StrCpy $R3 $R7
        !insertmacro TakeNumber
        StrCpy $R7 $R3
        ; Without leading zeros, the longer number is the larger; of the same length, the
        ; digits tell.
        StrLen $R3 $R1
        StrLen $R4 $R2
        ${If} $R3 > $R4
          StrCpy $R0 1
        ${ElseIf} $R3 < $R4
          StrCpy $R0 -1
        ${ElseIf} $R1 S> $R2
          StrCpy $R0 1
        ${ElseIf} $R1 S< $R2
          StrCpy $R0 -1
        ${EndIf}
      ${Loop}
      ${If} $R0 = 0
      ${AndIf} $R6 != $R8
        ${If} $R6 == ""
          StrCpy $R0 1
        ${ElseIf} $R8 == ""
        ${OrIf} $R6 S< $R8
          StrCpy $R0 -1
        ${Else}
          StrCpy $R0 1
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Exch
  Pop $R1
  Exch $R0
FunctionEnd

; Stops the setup before it changes anything: MESSAGE, and exit code 2.
!macro Refuse message
  MessageBox MB_ICONSTOP|MB_OK "${message}" /SD IDOK
  SetErrorLevel 2
  Quit
!macroend

; The folder that /D= names, as the command line that Windows passed holds it: the engine
; reads only /D= in capitals, cuts a long one to its own limit and swallows whatever follows
; into the folder. Sets $0 to the folder, "" without /D=, or stops the setup with 2 where it
; cannot be honoured.
Function ReadFolderSwitch
  System::Call 'kernel32::GetCommandLineW() p .r1'
  StrCpy $2 0
  ${Do}
    System::Call 'shlwapi::StrStrIW(p r1, w " /D=") p .r3'
    ${If} $3 = 0
      ${Break}
    ${EndIf}
    StrCpy $2 $3
    IntOp $1 $3 + 2
  ${Loop}
  StrCpy $0 ""
  ${If} $2 = 0
    Return
  ${EndIf}
  IntOp $2 $2 + 8
  System::Call 'kernel32::lstrlenW(p r2) i .r3'
  ; The uninstaller's longest file name, uninstall.exe.new, must fit in a Windows path.
  ${If} $3 > ${MAX_FOLDER_CHARS}
    !insertmacro Refuse "The folder that /D= names has $3 characters. Setup takes a folder of \
      at most ${MAX_FOLDER_CHARS}, so that the uninstaller's path fits Windows' limit."
  ${EndIf}
  System::Call 'kernel32::lstrcpynW(w .r0, p r2, i ${NSIS_MAX_STRLEN})'
  StrCpy $4 $0 1
  StrCpy $5 $0 2 1
  StrCpy $6 $0 2
  System::Call 'shlwapi::StrChrW(w r0, i 47) p .r7'
  ${If} $7 <> 0
    !insertmacro Refuse "/D= takes the rest of the command line as the folder, so it comes \
      last: '$0' is no folder. Put /D= and its folder after every other switch."
  ${EndIf}
  ${If} $4 == '"'
  ${OrIf} $0 == ""
  ${OrIf} $5 != ":\"
  ${AndIf} $6 != "\\"
    !insertmacro Refuse "/D=$0 is not the full path of a folder, as the last argument and \
      without quotes."
  ${EndIf}
  ; One folder by any name: C:\PROGRA~1\Varnolt, c:\program files\varnolt\ and C:\Program
  ; Files\Varnolt are the same.
  System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
  ${If} $2 > 0
    StrCpy $0 $1
  ${EndIf}
  Push $0
  Call LongPath
  Pop $0
FunctionEnd

; Pushes PATH in its long form without a backslash at the end (a root keeps its own), as it
; is if it does not exist.  Push PATH, Call, Pop.
Function LongPath
  Exch $0
  Push $1
  Push $2
  System::Call 'kernel32::GetLongPathNameW(w r0, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
  ${If} $2 > 0
  ${AndIf} $2 < ${NSIS_MAX_STRLEN}
    StrCpy $0 $1
  ${EndIf}
  StrCpy $1 $0 1 -1
  StrLen $2 $0
  ${If} $1 == "\"
  ${AndIf} $2 > 3
    StrCpy $0 $0 -1
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The uninstaller's folder on a first install must hold nothing of anyone else's, since the
; uninstaller removes what is in it. The folder an administrator names (EXPLICIT 1) must be new
; or empty: an uninstall.exe or LICENSE.txt already there belongs to another program.
; Refusing, rather than making a Varnolt folder inside it, keeps the uninstaller where the
; administrator said, so no script looks for it in vain. Varnolt's own default folder may hold
; the remains of an earlier Varnolt: the files of the setup's names.  Push EXPLICIT, Call.
Function CheckFolderFree
  Exch $R0
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    Pop $R0
    Return
  ${EndIf}
  StrCpy $R1 ""
  FindFirst $R2 $R3 "$INSTDIR\*.*"
  ${DoWhile} $R3 != ""
    ${If} $R3 != "."
    ${AndIf} $R3 != ".."
      StrCpy $R1 $R3
      ${If} $R0 != 1
        ${Switch} $R3
          ${Case} "uninstall.exe"
          ${Case} "uninstall.exe.new"
          ${Case} "uninstall.exe.old"
          ${Case} "LICENSE.txt"
          ${Case} "LICENSE.txt.new"
          ${Case} "LICENSE.txt.old"
            StrCpy $R1 ""
        ${EndSwitch}
      ${EndIf}
      ${If} $R1 != ""
        ${Break}
      ${EndIf}
    ${EndIf}
    FindNext $R2 $R3
  ${Loop}
  FindClose $R2
  ${If} $R1 != ""
    !insertmacro Refuse "$INSTDIR already holds other files ($R1 among them). Setup puts its \
      uninstaller and licence only into a new or empty folder, so that removing Varnolt \
      removes nothing else: name another folder with /D=."
  ${EndIf}
  Pop $R0
FunctionEnd

Function .onInit
  !insertmacro RequireAdministrator
  !insertmacro TakeLock
  !insertmacro ChooseArchitecture
  ${GetParameters} $R0

  ReadRegStr $installedVersion HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $installedDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegDWORD $installedSize HKLM "${UNINSTALL_KEY}" "EstimatedSize"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  StrCpy $installed 1
  ${If} $0 == ""
    ; Not an installation: at most the remains of one that failed half-way.
    StrCpy $installed 0
    StrCpy $installedVersion ""
    StrCpy $installedDir ""
  ${EndIf}

  ${If} $installed == 1
    Push $installedVersion
    Push ${VERSION}
    Call CompareVersions
    Pop $0
    ${If} $0 == ""
      ; A version the setup cannot read is neither newer nor older: the user decides, and a
      ; silent setup goes on and says so in its log.
      ${If} ${Silent}
        FileOpen $1 "$TEMP\${SETUP_LOG}" a
        ${If} $1 != ""
          FileSeek $1 0 END
          FileWrite $1 "Varnolt ${VERSION} setup: the installed version \
            '$installedVersion' cannot be read as a version; it is replaced.$\r$\n"
          FileClose $1
        ${EndIf}
      ${ElseIfNot} ${Cmd} `MessageBox MB_ICONQUESTION|MB_YESNO|MB_DEFBUTTON2 "Varnolt is \
          installed with a version Setup cannot read, '$installedVersion'.$\r$\n$\r$\n\
          Replace it with Varnolt ${VERSION}?" IDYES`
        SetErrorLevel 1
        Quit
      ${EndIf}
    ${ElseIf} $0 == 1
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

  ; The uninstaller stays where the first install put it; /D= chooses that folder then.
  Call ReadFolderSwitch
  StrCpy $INSTDIR $0
  ${If} $installed == 1
  ${AndIf} $installedDir != ""
    Push $installedDir
    Call LongPath
    Pop $1
    ${If} $INSTDIR != ""
    ${AndIf} $INSTDIR != $1
      !insertmacro Refuse "Varnolt is installed with its uninstaller in $installedDir, where \
        an upgrade keeps it. Remove it first to install it with its uninstaller in $INSTDIR."
    ${EndIf}
    StrCpy $INSTDIR $installedDir
  ${ElseIf} $INSTDIR != ""
    Push 1
    Call CheckFolderFree
  ${Else}
    ${If} $arch == 64
      StrCpy $INSTDIR "$PROGRAMFILES64\Varnolt"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\Varnolt"
    ${EndIf}
    Push 0
    Call CheckFolderFree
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
; check: everything this run did is undone here. The exit code is the stopping section's, 2
; where none set one.
Function .onInstFailed
  Call Rollback
  ${If} $failCode == ""
    StrCpy $failCode 2
  ${EndIf}
  SetErrorLevel $failCode
FunctionEnd

; ---- The uninstaller ------------------------------------------------------------------------

Function un.onInit
  !insertmacro RequireAdministrator
  !insertmacro TakeLock
  !insertmacro ChooseArchitecture
  Call un.FindDesktopUser
FunctionEnd

; Waits until FILE can be removed: interactively the user closes what holds it, or gives
; administrators the right to change it, or cancels, and nothing has been removed yet. Silently
; a file in use is left to go at the next restart, and one that cannot be changed stops the
; removal with 2.
!macro WaitRemovable file
  ${Do}
    Push "${file}"
    Call un.FileObstacle
    Pop $0
    ${If} $0 == ""
      ${Break}
    ${ElseIf} $0 == "in use"
      ${If} ${Silent}
        ${Break}
      ${EndIf}
      StrCpy $1 "${file} is in use, so it cannot be removed.$\r$\n$\r$\nThe screen saver \
        settings run it while they show its preview: close them and the screen saver, then \
        click Retry."
    ${ElseIf} $0 == "denied"
      StrCpy $1 "${file} cannot be removed: its permissions keep administrators from \
        changing it.$\r$\n$\r$\nGive administrators full control of it, then click Retry."
    ${Else}
      StrCpy $1 "${file} cannot be opened to remove it (error $0).$\r$\n$\r$\nClick Retry \
        to try again."
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "$1 Cancel stops the removal \
        with nothing removed." /SD IDCANCEL IDCANCEL`
      DetailPrint "Not removed: ${file}: $0"
      SetErrorLevel 1
      ${If} ${Silent}
        SetErrorLevel 2
      ${EndIf}
      Abort
    ${EndIf}
  ${Loop}
!macroend

; Removes FILE, or, where it is in use (silently), has Windows remove it at the next restart.
; A file held only for a moment (the uninstaller's first process ending) gets TRIES tenths of
; a second to go.
!macro RemoveFile file tries
  Push "${file}"
  Call un.ClearReadOnly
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

; Removes what a setup stopped half-way left of FILE under its temporary names, where it can:
; a read-only one too, a folder of that name never.
!macro RemoveLeftovers file
  Push "${file}.new"
  Call un.ClearReadOnly
  Delete "${file}.new"
  Push "${file}.old"
  Call un.ClearReadOnly
  Delete "${file}.old"
!macroend

Section "Uninstall"
  !insertmacro SystemFolderOn
  !insertmacro WaitRemovable "$saverDir\Varnolt.scr"
  !insertmacro WaitRemovable "$saverDir\Varnolt.dll"
  !insertmacro RemoveFile "$saverDir\Varnolt.scr" 0
  !insertmacro RemoveFile "$saverDir\Varnolt.dll" 0
  ; What a setup that was killed half-way may have left under its temporary names.
  !insertmacro RemoveLeftovers "$saverDir\Varnolt.scr"
  !insertmacro RemoveLeftovers "$saverDir\Varnolt.dll"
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

  ; Only the files the setup writes, each by its name: the folder may hold others' files.
  Push "$INSTDIR\LICENSE.txt"
  Call un.ClearReadOnly
  Delete "$INSTDIR\LICENSE.txt"
  !insertmacro RemoveLeftovers "$INSTDIR\LICENSE.txt"
  !insertmacro RemoveLeftovers "$INSTDIR\uninstall.exe"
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
