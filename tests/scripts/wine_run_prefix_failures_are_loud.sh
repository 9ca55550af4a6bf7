#!/usr/bin/env bash
# scripts/wine-run.sh marks a new prefix ready only when every step of making it worked,
# says which step failed, and does not wait for a persistent wineserver of the prefix to
# end. wineboot and wine are stand-ins; the persistent wineserver is a real one.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"

prepare() {  # prepare PREFIX: the status of a prepare run, its messages in $scratch/said
  WINEPREFIX=$1 timeout 60 bash "$root/scripts/wine-run.sh" --prepare >"$scratch/said" 2>&1
}
said() { grep -qF -- "$1" "$scratch/said"; }
# What wineboot leaves that the later steps use.
good_wineboot='mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"'
ready() { [[ -f "$1/.tolvane-ready" ]]; }

# wineboot fails: no mark, the step and its output are told, and the next run tries again.
fresh_fakes
fake_tool wineboot 'mkdir -p "$WINEPREFIX"; echo "wineboot: cannot open the display"; exit 3'
fake_tool wine
fake_tool wineserver
prefix="$scratch/broken"
prepare "$prefix"
check "a failed wineboot fails the run" test $? -ne 0
check "the failed step is named" said "failed: wineboot -i (exit 3)"
check "wineboot's own words are shown" said "wineboot: cannot open the display"
check "the prefix is not marked ready" eval '! ready "$prefix"'
prepare "$prefix"
check "the next run makes the prefix again" test "$(calls_of wineboot)" -eq 2

# A registry step fails.
fresh_fakes
fake_tool wineboot "$good_wineboot"
fake_tool wine '[[ $1 == reg ]] && { echo "reg: access denied"; exit 1; }; exit 0'
fake_tool wineserver
prefix="$scratch/no-registry"
prepare "$prefix"
check "a failed registry step fails the run" test $? -ne 0
check "the registry step is named" said "failed: switching off the crash dialog (exit 1)"
check "the prefix is not marked ready after it" eval '! ready "$prefix"'

# Every step works, no wineserver ran before: the run waits for the server, then marks.
fresh_fakes
fake_tool wineboot "$good_wineboot"
fake_tool wine
fake_tool wineserver
prefix="$scratch/good"
prepare "$prefix"
check "a good prefix is made" test $? -eq 0
check "it is marked ready" ready "$prefix"
check "the run waited for the wineserver to end" test "$(calls_of wineserver -w)" -eq 1

# A persistent wineserver of the prefix runs already: the run must not wait for its end.
fresh_fakes
fake_tool wineboot "$good_wineboot"
fake_tool wine
prefix="$scratch/persistent"
mkdir -p "$prefix"
WINEPREFIX=$prefix wineserver -p
prepare "$prefix"
status=$?
WINEPREFIX=$prefix wineserver -k
check "the run ends beside a persistent wineserver (status $status, 124: it waited)" test $status -eq 0
check "the prefix is marked ready beside it" ready "$prefix"

finish
