#!/bin/bash
# The account the setup sets the screen saver of. Where Windows names another account as signed
# in to the session than the one the setup runs as (a standard user's setup elevated with an
# administrator's password), the setup and the uninstaller work on that account's settings
# under HKEY_USERS and leave their own account's alone. Where the setup cannot tell (no session
# information), it works on its own account and says so on its pages.
#
# Wine has one account. A stand-in wtsapi32.dll, built here, names NT AUTHORITY\SYSTEM as the
# session's account, whose settings the test makes under HKEY_USERS\S-1-5-18; a disabled
# wtsapi32 leaves the setup unable to tell.
set -euo pipefail
source "$(dirname "$0")/package_lib.sh"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/host_lib.sh"

e2e_init package-account
setup=$(package_file varnolt-VERSION-setup.exe)
command -v i686-w64-mingw32-gcc-win32 >/dev/null || e2e_fail "no i686 MinGW compiler (scripts/setup.sh)"
cat >"$E2E_DIR/wtsapi32.c" <<'SOURCE'
#include <windows.h>
#include <wtsapi32.h>

static WCHAR domain[] = L"NT AUTHORITY";
static WCHAR user[] = L"SYSTEM";

WINBOOL WINAPI WTSQuerySessionInformationW(HANDLE server, DWORD session, WTS_INFO_CLASS what,
                                           LPWSTR* buffer, DWORD* bytes) {
    (void)server;
    (void)session;
    if (what != WTSDomainName && what != WTSUserName) return FALSE;
    *buffer = what == WTSDomainName ? domain : user;
    *bytes = (lstrlenW(*buffer) + 1) * sizeof(WCHAR);
    return TRUE;
}

VOID WINAPI WTSFreeMemory(PVOID memory) { (void)memory; }
SOURCE
i686-w64-mingw32-gcc-win32 -O2 -shared -Wl,--kill-at -o "$E2E_DIR/wtsapi32.dll" "$E2E_DIR/wtsapi32.c" ||
    e2e_fail "cannot build the stand-in wtsapi32.dll"

e2e_start_xvfb 1024x768x24
host_prepare_prefix
saver='C:\windows\system32\Varnolt.scr'
own='C:\windows\system32\own.scr'
other='C:\windows\system32\other.scr'
otherDesktop='HKU\S-1-5-18\Control Panel\Desktop'
e2e_wine reg add "$PACKAGE_DESKTOP_KEY" /v SCRNSAVE.EXE /t REG_SZ /d "$own" /f >/dev/null
e2e_wine reg add "$otherDesktop" /v SCRNSAVE.EXE /t REG_SZ /d "$other" /f >/dev/null
# The setup is a 32-bit program: its system folder is SysWOW64.
cp "$E2E_DIR/wtsapi32.dll" "$WINEPREFIX/drive_c/windows/syswow64/"

expect_savers() {
    e2e_expect_eq "the setup's own account's screen saver $1" "$own" \
        "$(package_reg_value "$PACKAGE_DESKTOP_KEY" SCRNSAVE.EXE)"
    e2e_expect_eq "the session account's screen saver $1" "$2" \
        "$(package_reg_value "$otherDesktop" SCRNSAVE.EXE)"
}

WINEDLLOVERRIDES=wtsapi32=n package_run_silent "$setup"
e2e_expect_eq "exit code of the setup" 0 "$PACKAGE_STATUS"
expect_savers "after installing" "$saver"
e2e_expect_eq "the session account's record" "$other" \
    "$(package_reg_value 'HKU\S-1-5-18\Software\Varnolt\Previous screen saver' SCRNSAVE.EXE)"
! package_reg_key_exists "$PACKAGE_OWN_KEY" || e2e_fail "the setup's own account got a record"

cp "$WINEPREFIX/drive_c/Program Files/Varnolt/uninstall.exe" "$E2E_DIR/uninstall-copy.exe"
WINEDLLOVERRIDES=wtsapi32=n package_run_probed "$(e2e_winpath "$E2E_DIR/uninstall-copy.exe")" /S \
    '_?=C:\Program Files\Varnolt'
e2e_expect_eq "exit code of the uninstaller" 0 "$PACKAGE_STATUS"
expect_savers "after uninstalling" "$other"
! package_reg_key_exists 'HKU\S-1-5-18\Software\Varnolt' || e2e_fail "the record is left"

# Unable to tell, the setup names the account it runs as, before and after it installs.
window=$PACKAGE_SETUP_WINDOW
WINEDLLOVERRIDES=wtsapi32=d e2e_wine_start setup "$setup"
package_wait_text "$window" "License Agreement" 30
package_click "$window" "Next >"
package_wait_text "$window" ", the account Setup runs as" 20
package_click "$window" Install
package_wait_text "$window" "Installation Complete" 30
package_click "$window" "Next >"
package_wait_text "$window" "Setup could not tell which account started it, so it made Varnolt \
the screen saver of the account it runs as" 20
package_click "$window" Finish
e2e_wait_exit setup 20
e2e_expect_eq "exit code of the setup that could not tell" 0 "$E2E_STATUS"
e2e_expect_eq "the setup's own account's screen saver" "$saver" \
    "$(package_reg_value "$PACKAGE_DESKTOP_KEY" SCRNSAVE.EXE)"
