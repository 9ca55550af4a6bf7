#!/usr/bin/env bash
# Times the crash analysis alone: bench/analyze.sh [RUNS] (default 5). Builds what it
# needs, crashes the crash host under Wine, prints the medians; judges nothing. The same
# row source is part of bench/run.sh, which writes the figures table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
BUILD_TARGETS="CrashHost RecordingStub WineWarmUp" bash "$root/scripts/build.sh" >/dev/null

source "$root/scripts/wine-session.sh"
ensure_display
start_wine_session
python3 -B "$root/bench/analyze_bench.py" "${1:-5}"
