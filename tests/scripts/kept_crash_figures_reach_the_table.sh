#!/usr/bin/env bash
# KeptCrashBench's figures reach the figures table: the bench, run for real under Wine,
# prints the row sources' form, and bench/figures.py makes a row of each figure. Its cost
# reads as a figure or as below the noise, never as a saving within the noise.
# usage: kept_crash_figures_reach_the_table.sh BIN_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"
bin=$1

"$root/scripts/wine-run.sh" "$bin/KeptCrashBench.exe" 3 >"$scratch/02-KeptCrashBench.txt"
status=$?
check "the bench ends well (status $status)" test $status -eq 0
bash "$root/bench/machine.sh" 3 >"$scratch/machine.txt"
python3 -B "$root/bench/figures.py" "$scratch/figures.md" "$scratch/machine.txt" "$scratch/02-KeptCrashBench.txt"
status=$?
check "the table is written (status $status)" test $status -eq 0
check "the files alone are a row" \
  grep -qx '| KeptCrashBench | the two crash files alone | [0-9]*\.[0-9][0-9] ms |' "$scratch/figures.md"
check "the files kept are a row" \
  grep -qx '| KeptCrashBench | kept in the store (folder, old names removed, two links) | [0-9]*\.[0-9][0-9] ms |' \
  "$scratch/figures.md"
number='-\?[0-9]*\.[0-9][0-9] ms'
check "the cost is a row: a figure beyond the noise, or below it" \
  grep -qx "| KeptCrashBench | cost of keeping | \\($number (runs spread [0-9.]* ms)\\|below the noise ($number, runs spread [0-9.]* ms)\\) |" \
  "$scratch/figures.md"
# A cost the runs' spread covers is no figure of its own.
python3 - "$scratch/figures.md" <<'PY' || check "a cost as a figure lies beyond the runs' spread" false
import re, sys
for line in open(sys.argv[1]):
    m = re.match(r"\| KeptCrashBench \| cost of keeping \| (-?[\d.]+) ms \(runs spread ([\d.]+) ms\) \|", line)
    if m and abs(float(m.group(1))) <= float(m.group(2)):
        sys.exit(1)
PY
[[ $failures -eq 0 ]] || cat "$scratch/02-KeptCrashBench.txt"
finish
