#!/usr/bin/env bash
# scripts/xvfb.sh waits a bounded time for Xvfb to report its display and says why it
# gives up: Xvfb ending at once, or never reporting. Xvfb is a stand-in.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"

cat >"$scratch/start-display.sh" <<END
unset DISPLAY
export XVFB_WAIT_SECONDS=2
source "$root/scripts/xvfb.sh"
start_own_xvfb || exit \$?
echo "\$DISPLAY" >"$scratch/display"
stop_own_xvfb
END
# Starts a display as the scripts do; its messages go to $scratch/said. 124: still waiting.
start() { timeout 20 bash "$scratch/start-display.sh" >"$scratch/said" 2>&1; }
said() { grep -qF -- "$1" "$scratch/said"; }

fresh_fakes
fake_tool Xvfb 'echo $$ >"'"$scratch"'/xvfb.pid"; exec sleep 60'
SECONDS=0
start
status=$?
check "an Xvfb that reports nothing fails the start (status $status, 124: it waited on)" test $status -eq 1
check "the wait ends near its bound" test $SECONDS -le 6
check "the bound is told" said "Xvfb reported no display within 2 s"
check "the silent Xvfb is stopped" eval '! kill -0 "$(cat "$scratch/xvfb.pid")" 2>/dev/null'

fresh_fakes
fake_tool Xvfb 'echo "Xvfb: cannot establish any listening sockets" >&2; exit 1'
SECONDS=0
start
status=$?
check "an Xvfb that ends at once fails the start (status $status)" test $status -eq 1
check "it fails at once" test $SECONDS -le 3
check "its end is told" said "Xvfb ended (exit 1) before it reported a display"

fresh_fakes
fake_tool Xvfb 'echo 77 >&3; exec sleep 60'
start
status=$?
check "an Xvfb that reports its display starts (status $status)" test $status -eq 0
check "DISPLAY is the reported one" test "$(cat "$scratch/display" 2>/dev/null)" = ":77"

finish
