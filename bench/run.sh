#!/usr/bin/env bash
# Builds the crash report benchmark and runs it under Wine: bench/run.sh [RUNS]
# (BUILD_DIR as for scripts/build.sh). Prints median times; judges nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
BUILD_TARGETS="ReportBench Tolvane WineWarmUp" bash "$root/scripts/build.sh" >/dev/null 2>&1 ||
  BUILD_TARGETS="ReportBench WineWarmUp" bash "$root/scripts/build.sh" >/dev/null

source "$root/scripts/xvfb.sh"
ensure_display
export WINEPREFIX="$BUILD_DIR/wineprefix"
"$root/scripts/wine-run.sh" --prepare >/dev/null
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  stop_own_xvfb
}
trap cleanup EXIT
wineserver -p
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/WineWarmUp.exe" </dev/null >/dev/null 2>&1 || true
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/ReportBench.exe" "${1:-15}"
