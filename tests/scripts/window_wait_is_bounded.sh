#!/usr/bin/env bash
# wait_for_window of scripts/wine-session.sh gives the window's id once it shows, and
# gives up after its bound saying which window did not come. xdotool is a stand-in.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"

# wait_for NAME SECONDS: the wait as the scripts do it, its id in $scratch/id and its
# messages in $scratch/said. 124: still waiting.
wait_for() {
  timeout 20 bash -c 'root=$1; source "$root/scripts/wine-session.sh"; wait_for_window "$2" "$3"' \
    wait "$root" "$1" "$2" >"$scratch/id" 2>"$scratch/said"
}

fresh_fakes
fake_tool xdotool 'exit 1'
SECONDS=0
wait_for "^Never shown$" 2
status=$?
check "a window that never shows fails the wait (status $status, 124: it waited on)" test $status -eq 1
check "the wait ends at its bound" test $SECONDS -le 4
check "the missing window is named" grep -qF "no window named ^Never shown$ showed within 2 s" "$scratch/said"

fresh_fakes
fake_tool xdotool '[[ $(grep -c search "'"$fakes"'/calls") -ge 3 ]] && echo 4242'
wait_for "^Shown late$" 10
status=$?
check "a window that shows late ends the wait (status $status)" test $status -eq 0
check "its id is given" test "$(cat "$scratch/id")" = 4242
check "only visible windows of that name are asked for" \
  test "$(calls_of xdotool "search --onlyvisible --name ^Shown late$")" -ge 3

finish
