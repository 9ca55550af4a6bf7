#!/usr/bin/env bash
# Builds the crash report benchmark and runs it under Wine: bench/run.sh [RUNS]
# (BUILD_DIR as for scripts/build.sh). Prints median times; judges nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}

# The build stays quiet unless it fails; then it is all that is shown.
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
if ! BUILD_TARGETS="ReportBench KeptCrashBench HandlersBench CompressBench CancelBench CrashHost Tolvane WineWarmUp" bash "$root/scripts/build.sh" >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "bench: the build failed; nothing was measured" >&2
  exit 1
fi

source "$root/scripts/wine-session.sh"
ensure_display
start_wine_session
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/ReportBench.exe" "${1:-15}"
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/KeptCrashBench.exe" "${1:-15}"
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/HandlersBench.exe" "${1:-15}"
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/CompressBench.exe" "${1:-15}"
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/CancelBench.exe" "${1:-15}"
