#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine: the x64 tree's suite
# (build/x64, on its own 64-bit prefix), then the 32-bit one.
# Exits non-zero when anything fails; ctest's summary of the 32-bit suite is the last
# output, after a line naming the x64 suite's failures when it had any.
# Arguments go to both ctest runs (for example -R crash to run some tests only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
x64_dir=$BUILD_DIR/x64

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

source "$root/scripts/wine-session.sh"
ensure_display

# The whole suite's time goes into the figures table (bench/run.sh), with the number of
# tests run at once: a run of some tests only (-R, -E, -L, ...) says nothing of it.
jobs=$(nproc)
whole=1
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    -j | --parallel) jobs=${args[i + 1]:-$jobs} ;;
    -j*) jobs=${args[i]#-j} ;;
    --parallel=*) jobs=${args[i]#--parallel=} ;;
    -*) whole=0 ;;
  esac
done
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load=$(cut -d ' ' -f 1-3 /proc/loadavg)
SECONDS=0

# The x64 tree when it is built (the build makes it unless asked for some targets only).
x64_status=0
x64_summary=
if [[ -f "$x64_dir/CTestTestfile.cmake" ]]; then
  start_wine_session "$x64_dir/wineprefix" win64
  (cd "$x64_dir" && ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@") | tee "$x64_dir/ctest-last.log" ||
    x64_status=$?
  x64_summary="; x64: $(grep -m 1 'tests passed, ' "$x64_dir/ctest-last.log" || echo 'no summary')"
fi

start_wine_session
cd "$BUILD_DIR"
status=0
ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@" | tee "$BUILD_DIR/ctest-last.log" || status=$?
if [[ $x64_status -ne 0 ]]; then
  echo "test: the x64 suite failed ($x64_dir/ctest-last.log)"
  [[ $status -ne 0 ]] || status=$x64_status
fi
if [[ $whole -eq 1 ]]; then
  summary=$(grep -m 1 'tests passed, ' "$BUILD_DIR/ctest-last.log" || echo 'no summary')$x64_summary
  mkdir -p "$BUILD_DIR/figures"
  {
    echo "TestSuite: the whole suite by scripts/test.sh -j $jobs ($jobs tests at once) on $started, load $load at its start"
    printf '  wall time  %d min %d s\n' $((SECONDS / 60)) $((SECONDS % 60))
    echo "  result  $summary"
  } >"$BUILD_DIR/figures/TestSuite.txt"
fi
exit $status
