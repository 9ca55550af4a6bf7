#!/usr/bin/env bash
# scripts/test.sh runs the x64 tree's suite (when that tree is built) on a 64-bit prefix of
# its own, then the 32-bit suite, both with the arguments given; a failure of the x64
# suite alone fails the run and is said after the 32-bit summary; the whole suite's result
# names both. cmake, ctest and Wine are stand-ins; a display is given and the prefixes are
# marked ready, so that no Xvfb starts and no prefix is made.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"

build="$scratch/build"
mkdir -p "$build/wineprefix" "$build/x64/wineprefix"
touch "$build/wineprefix/.tolvane-ready" "$build/x64/wineprefix/.tolvane-ready" "$build/x64/CTestTestfile.cmake"

run_suites() {  # run_suites X64_CTEST_STATUS ARGS...: test.sh's status, its output in $scratch/said
  local x64_status=$1
  shift
  fresh_fakes
  for tool in cmake wine wineboot; do fake_tool "$tool"; done
  fake_tool wineserver 'echo "wineserver $WINEPREFIX $*" >>"'"$scratch"'/servers"'
  fake_tool ctest 'echo "ctest in $PWD with $WINEPREFIX"  >>"'"$scratch"'/ctests"
if [[ $PWD == */x64 ]]; then echo "50% tests passed, 1 tests failed out of 2"; exit '"$x64_status"'; fi
echo "100% tests passed, 0 tests failed out of 3"'
  rm -f "$scratch/ctests" "$scratch/servers" "$build/figures/TestSuite.txt"
  DISPLAY=:99 BUILD_DIR="$build" bash "$root/scripts/test.sh" "$@" >"$scratch/said" 2>&1
}

run_suites 0 -j 4
status=$?
check "both suites passing pass the run (status $status)" test $status -eq 0
check "the x64 suite runs first, in its tree, on its prefix" \
  test "$(head -n 1 "$scratch/ctests")" = "ctest in $build/x64 with $build/x64/wineprefix"
check "then the 32-bit suite, on the build's prefix" \
  test "$(sed -n 2p "$scratch/ctests")" = "ctest in $build with $build/wineprefix"
check "each with the arguments given" test "$(grep -c -- '-j 4$' "$fakes/calls")" -eq 2
check "the 32-bit summary is the last line" test "$(tail -n 1 "$scratch/said")" = "100% tests passed, 0 tests failed out of 3"
check "the whole suite's result names both" \
  grep -qx "  result  100% tests passed, 0 tests failed out of 3; x64: 50% tests passed, 1 tests failed out of 2" \
  "$build/figures/TestSuite.txt"
check "both prefixes' servers are stopped at the end" \
  eval 'grep -qx "wineserver $build/x64/wineprefix -k" "$scratch/servers" && grep -qx "wineserver $build/wineprefix -k" "$scratch/servers"'

run_suites 8 -R seh
status=$?
check "a failed x64 suite fails the run (status $status)" test $status -ne 0
check "and is said after the 32-bit summary" \
  test "$(tail -n 1 "$scratch/said")" = "test: the x64 suite failed ($build/x64/ctest-last.log)"

rm "$build/x64/CTestTestfile.cmake"
run_suites 8
check "without an x64 tree only the 32-bit suite runs" test "$(wc -l <"$scratch/ctests")" -eq 1

finish
