#!/usr/bin/env bash
# scripts/wine-run.sh makes a 64-bit prefix for a PE32+ program or when the session asks
# for one, a 32-bit prefix otherwise (also when the caller's WINEARCH says win64), switches
# off the crash debugger in both registry views of a 64-bit prefix, and runs programs in
# a made prefix without WINEARCH, so that Wine takes the prefix's own. wine and wineboot
# are stand-ins that record the WINEARCH they were given.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"

# A file with the DOS and PE headers' fields that name the machine, and nothing else.
pe_file() {  # pe_file PATH MACHINE_BYTES (as printf escapes)
  { printf 'MZ'; head -c 58 /dev/zero; printf '\x40\x00\x00\x00'; printf 'PE\x00\x00'; printf "$2"; } >"$1"
}
pe_file "$scratch/x64.exe" '\x64\x86'
pe_file "$scratch/x86.exe" '\x4c\x01'

setup() {
  fresh_fakes
  fake_tool wineboot 'echo "arch=${WINEARCH:-unset}" >>"'"$scratch"'/arch"; mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"'
  fake_tool wine 'echo "arch=${WINEARCH:-unset} $*" >>"'"$scratch"'/arch"'
  fake_tool wineserver
  rm -f "$scratch/arch"
}
made_with() { grep -qx "arch=$1" "$scratch/arch"; }
run() {  # run PREFIX ARGS...: wine-run.sh on the prefix
  local prefix=$1
  shift
  WINEPREFIX=$prefix timeout 60 bash "$root/scripts/wine-run.sh" "$@" >/dev/null 2>&1
}

setup
run "$scratch/p32" --prepare
check "a prefix prepared without an architecture is 32-bit" made_with win32
check "its debugger is switched off once, in the one view" test "$(grep -c 'AeDebug' "$scratch/arch")" -eq 1

setup
WINEARCH=win64 run "$scratch/p32env" --prepare
check "the caller's WINEARCH does not make a 64-bit prefix" made_with win32

setup
run "$scratch/p64" --prepare win64
check "a prefix prepared for win64 is 64-bit" made_with win64
check "the debugger of 64-bit programs is switched off in their view" grep -q 'AeDebug.*/reg:64$' "$scratch/arch"
check "and of 32-bit programs in theirs" grep -q "AeDebug.* /f$" "$scratch/arch"

setup
run "$scratch/byprogram64" "$scratch/x64.exe"
check "a PE32+ program gets a 64-bit prefix" made_with win64
check "and runs in it" grep -q "x64.exe$" "$scratch/arch"

setup
run "$scratch/byprogram32" "$scratch/x86.exe"
check "a PE32 program gets a 32-bit prefix" made_with win32

setup
run "$scratch/p64" "$scratch/x86.exe"
check "a made prefix is not made again" test "$(calls_of wineboot)" -eq 0
check "a program runs in it without WINEARCH" grep -qx "arch=unset $scratch/x86.exe" "$scratch/arch"

finish
