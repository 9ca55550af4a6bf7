#!/usr/bin/env bash
# Runs every benchmark under Wine and writes the figures table: bench/run.sh [RUNS]
# (default 15 runs of each case; BUILD_DIR as for scripts/build.sh). Prints each row
# source's figures as it goes, then writes docs/figures.md (FIGURES_TABLE to write another
# file) with the machine's lines read at the start. Judges nothing.
#   bench/run.sh --table   writes the table again from the last run's outputs, with the
#                          whole suite's time that scripts/test.sh recorded since
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
table=${FIGURES_TABLE:-$root/docs/figures.md}
outputs="$BUILD_DIR/figures/bench"

# The table from the outputs kept in the build folder.
write_table() {
  local suite=()
  [[ -f "$BUILD_DIR/figures/TestSuite.txt" ]] && suite=("$BUILD_DIR/figures/TestSuite.txt")
  python3 -B "$root/bench/figures.py" "$table" "$outputs/machine.txt" "$outputs"/[0-9]*.txt "${suite[@]}"
  echo "bench: wrote $table"
}

if [[ "${1:-}" == "--table" ]]; then
  [[ -f "$outputs/machine.txt" ]] || { echo "bench: no earlier run's outputs in $outputs" >&2; exit 1; }
  write_table
  exit 0
fi
runs=${1:-15}

# The row sources, in the table's order (bench/README.md says how to add one): Windows
# programs of bench/, run under Wine with RUNS, and host scripts, run with python3 and RUNS.
# Those also in x64_sources run from the x64 tree too (build/x64, on its own 64-bit
# prefix), right after the 32-bit run; their rows' source is named "NAME (x64)".
windows_sources=(ReportBench KeptCrashBench HandlersBench FirstChanceBench InstallSpaceBench GuardBench CompressBench CancelBench DumpBench)
x64_sources=(ReportBench HandlersBench FirstChanceBench InstallSpaceBench GuardBench)
host_sources=(analyze_bench.py)
x64_dir=$BUILD_DIR/x64

# Before anything of ours loads the machine.
load=$(cut -d ' ' -f 1-3 /proc/loadavg)

# The build stays quiet unless it fails; then it is all that is shown.
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
if ! BUILD_TARGETS="${windows_sources[*]} CrashHost RecordingStub Tolvane WineWarmUp" \
  BUILD_X64_TARGETS="${x64_sources[*]}" bash "$root/scripts/build.sh" >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "bench: the build failed; nothing was measured" >&2
  exit 1
fi

rm -rf "$outputs"
mkdir -p "$outputs"
bash "$root/bench/machine.sh" "$runs" "$load" >"$outputs/machine.txt"

source "$root/scripts/wine-session.sh"
ensure_display
start_wine_session "$x64_dir/wineprefix" win64
start_wine_session

# The x64 run of a source: its titles say the build ("ReportBench (x64): ...").
run_x64() {
  WINEPREFIX="$x64_dir/wineprefix" "$root/scripts/wine-run.sh" "$x64_dir/bin/$1.exe" "$runs" |
    sed -E 's/^([^ :][^:]*):/\1 (x64):/'
}

n=0
for source in "${windows_sources[@]}" "${host_sources[@]}"; do
  n=$((n + 1))
  output=$(printf '%s/%02d-%s.txt' "$outputs" "$n" "${source%.*}")
  if [[ "$source" == *.py ]]; then
    python3 -B "$root/bench/$source" "$runs" | tee "$output"
    continue
  fi
  "$root/scripts/wine-run.sh" "$BUILD_DIR/bin/$source.exe" "$runs" | tee "$output"
  if [[ " ${x64_sources[*]} " == *" $source "* ]]; then
    n=$((n + 1))
    run_x64 "$source" | tee "$(printf '%s/%02d-%s-x64.txt' "$outputs" "$n" "$source")"
  fi
done

write_table
