#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine.
# Exits non-zero when anything fails; ctest's summary is the last output.
# Arguments go to ctest (for example -R crash to run some tests only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

source "$root/scripts/wine-session.sh"
ensure_display
start_wine_session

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

cd "$BUILD_DIR"
status=0
ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@" | tee "$BUILD_DIR/ctest-last.log" || status=$?
if [[ $whole -eq 1 ]]; then
  summary=$(grep -m 1 'tests passed, ' "$BUILD_DIR/ctest-last.log" || echo 'no summary')
  mkdir -p "$BUILD_DIR/figures"
  {
    echo "TestSuite: the whole suite by scripts/test.sh -j $jobs ($jobs tests at once) on $started, load $load at its start"
    printf '  wall time  %d min %d s\n' $((SECONDS / 60)) $((SECONDS % 60))
    echo "  result  $summary"
  } >"$BUILD_DIR/figures/TestSuite.txt"
fi
exit $status
