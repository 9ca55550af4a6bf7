#!/usr/bin/env bash
# bench/run.sh stops at a failed build, shows it, and measures nothing: no second build
# without a part, no Wine. cmake and the Wine programs are stand-ins.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"

fresh_fakes
fake_tool cmake '[[ $1 == --build ]] && { echo "ld: cannot find -ltolvane_missing" >&2; exit 2; }; exit 0'
for tool in wine wineserver wineboot Xvfb; do fake_tool "$tool"; done
BUILD_DIR="$scratch/build" timeout 60 bash "$root/bench/run.sh" 3 >"$scratch/said" 2>&1
status=$?
check "a failed build fails the benchmark (status $status)" test $status -ne 0
check "the build's error is shown" grep -qF "ld: cannot find -ltolvane_missing" "$scratch/said"
check "the failure is told" grep -qF "bench: the build failed" "$scratch/said"
check "one build, no retry without a part" test "$(calls_of cmake --build)" -eq 1
check "no Wine program ran" test "$(calls_of wine)$(calls_of wineserver)$(calls_of wineboot)" = 000

finish
