#!/usr/bin/env bash
# scripts/run.sh --crash crashes the real TolvaneTest headless with a real key press and
# shows the result: the crash files, Tolvane's window in a screenshot, the signature and
# the top frames. A key that never reaches the program, and a wrong key, fail with one
# line. Runs on a Wine prefix of its own (the suite's session holds the build's).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"
export BUILD_DIR=${1:-$root/build}
export RUN_WINEPREFIX="$scratch/prefix"
unset DISPLAY

run() { timeout 600 bash "$root/scripts/run.sh" "$@" >"$scratch/out" 2>"$scratch/err"; }
# The value after "LABEL:" in the output.
shown() { sed -n "s/^  $1: *//p" "$scratch/out"; }

run --crash w
status=$?
check "the crash run succeeds (status $status: $(tail -n 1 "$scratch/err"))" test $status -eq 0
check "it says what happened" \
  test "$(head -n 1 "$scratch/out")" = "run: alt+w crashed TolvaneTest (exit code -1); Tolvane showed the crash"
log=$(shown "ErrorLog.txt")
dump=$(shown "Crash.dmp")
shot=$(shown "screenshot of Tolvane")
stored=$(shown "Tolvane's stored copy")
check "ErrorLog.txt is where it says, the report of the write" \
  test "$(head -n 1 "$log" 2>/dev/null)" = $'TolvaneTest caused an Access Violation (0xc0000005) \r'
check "Crash.dmp is where it says, a minidump" test "$(head -c 4 "$dump" 2>/dev/null)" = MDMP
check "Tolvane's copy is the report just written" cmp -s "$log" "$stored/ErrorLog.txt"
# Tolvane's window is 580 pixels wide or so; the whole screen would be 1280.
width=$(identify -format '%w' "$shot" 2>/dev/null)
check "the screenshot is of Tolvane's window (width ${width:-none})" test "${width:-0}" -gt 300 -a "${width:-0}" -lt 1000
check "the signature is the write's, from its line" grep -q \
  '^Signature: EXCEPTION_ACCESS_VIOLATION_WRITE | TolvaneTest.exe!CauseCrash(int) CauseCrash.cpp:[0-9]* | ' "$scratch/out"
check "the top frame is the fault's function" grep -q '^  #0   TolvaneTest.exe  CauseCrash(int)  CauseCrash.cpp:' "$scratch/out"
check "the frames go on to the button's handler" grep -q '^  #3   TolvaneTest.exe  CTolvaneTestDlg::OnCrashButton' "$scratch/out"

# The x64 program the same way, on a 64-bit prefix of its own.
export RUN_WINEPREFIX="$scratch/prefix64"
run --x64 --crash w
status=$?
check "the x64 crash run succeeds (status $status: $(tail -n 1 "$scratch/err"))" test $status -eq 0
log=$(shown "ErrorLog.txt")
check "its ErrorLog.txt is the x64 program's report of the write" \
  test "$(head -n 1 "$log" 2>/dev/null)" = $'TolvaneTest64 caused an Access Violation (0xc0000005) \r'
check "its report holds the x64 registers" grep -q '^RIP:    0x000000014[0-9a-f]\{7\}  RBP: 0x' "$log"
check "its Crash.dmp is a minidump" test "$(head -c 4 "$(shown "Crash.dmp")" 2>/dev/null)" = MDMP
check "its signature is the write's, from the x64 tree's symbols" grep -q \
  '^Signature: EXCEPTION_ACCESS_VIOLATION_WRITE | TolvaneTest64.exe!CauseCrash(int) CauseCrash.cpp:[0-9]* | ' "$scratch/out"
export RUN_WINEPREFIX="$scratch/prefix"

# A stand-in xdotool that finds windows but presses no key: no crash, told in one line.
fresh_fakes
real_xdotool=$(PATH=${PATH#"$fakes:"} command -v xdotool)
fake_tool xdotool '[[ $1 == key ]] && exit 0; exec '"$real_xdotool"' "$@"'
RUN_WINDOW_WAIT=10 run --crash z
status=$?
check "a key that never arrives fails the run (status $status)" test $status -eq 1
check "in one line that says no crash was reported" \
  test "$(cat "$scratch/err")" = "run: no Tolvane window showed within 10 s of alt+z: no crash was reported"

fresh_fakes
run --crash q
status=$?
check "a wrong key is refused before anything is set up (status $status)" test $status -eq 1
check "with the usage" test "$(cat "$scratch/err")" = "run: usage: scripts/run.sh [--x64] [--crash w|r|c|i|z]"

finish
