#!/usr/bin/env bash
# The figures table: bench/figures.py writes the machine lines and a row per figure from
# small outputs in the row sources' form, and refuses a line out of that form;
# bench/machine.sh names the machine; scripts/test.sh records the whole suite's time with
# the number of tests run at once, and not for a run of some tests; bench/run.sh runs the
# x64 tree's benchmarks beside the 32-bit ones. Tools are stand-ins.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"
table="$scratch/figures.md"

fresh_fakes
fake_tool wine '[[ $1 == --version ]] && echo wine-8.0-standin'
fake_tool nproc 'echo 7'
bash "$root/bench/machine.sh" 3 "0.50 0.40 0.30" >"$scratch/machine.txt"
check "the date is today's, in UTC" grep -qx "date: $(date -u +%Y-%m-%d) [0-9][0-9]:[0-9][0-9] UTC" "$scratch/machine.txt"
check "the cores are nproc's" grep -qx "cores: 7" "$scratch/machine.txt"
check "the load is the one read at the start" grep -qx "load: 0.50 0.40 0.30" "$scratch/machine.txt"
check "Wine's version is named" grep -qx "wine: wine-8.0-standin" "$scratch/machine.txt"
check "the runs are named" grep -qx "runs: 3" "$scratch/machine.txt"
bash "$root/bench/machine.sh" 3 >"$scratch/machine-now.txt"
check "without a load given, /proc/loadavg's is taken" \
  grep -qx "load: [0-9.]* [0-9.]* [0-9.]*" "$scratch/machine-now.txt"

printf 'FirstBench: 3 runs; medians\r\n  whole thing            12.50 ms\r\n    a part of it  2.25 ms\r\n  crash to exit:\r\n    a fault           1723.01 ms (text     13.78 ms,   1%%)\r\n  size     4096 bytes\r\n' \
  >"$scratch/01-first.txt"
printf 'SecondBench: one | two\n  write    dump     12761 bytes -> gzipped    3025 bytes (  23.7%%)\n' >"$scratch/02-second.txt"
python3 -B "$root/bench/figures.py" "$table" "$scratch/machine.txt" "$scratch/01-first.txt" "$scratch/02-second.txt"
status=$?
check "the table is written (status $status)" test $status -eq 0
check "it names the date" grep -qx -- "- Date: $(date -u +%Y-%m-%d) [0-9:]* UTC" "$table"
check "it names the cores" grep -qx -- "- Cores (nproc): 7" "$table"
check "it names the load at the start" grep -qx -- "- Load at the start (/proc/loadavg: 1, 5 and 15 minutes): 0.50 0.40 0.30" "$table"
check "it names Wine's version" grep -qx -- "- Wine: wine-8.0-standin" "$table"
check "a row per figure, in order" test "$(grep -c '^| [A-Z]' "$table")" -eq 6
check "a plain row" grep -qxF "| FirstBench | whole thing | 12.50 ms |" "$table"
check "a row below a row, as a part of it" grep -qxF "| FirstBench | whole thing: a part of it | 2.25 ms |" "$table"
check "a row below its heading, the spaces tidied" \
  grep -qxF "| FirstBench | crash to exit: a fault | 1723.01 ms (text 13.78 ms, 1%) |" "$table"
check "the heading ends with its rows" grep -qxF "| FirstBench | size | 4096 bytes |" "$table"
check "a label of two words with a wide gap ends at the number" \
  grep -qxF "| SecondBench | write dump | 12761 bytes -> gzipped 3025 bytes (23.7%) |" "$table"
check "how each source measures, with a bar kept as text" grep -qxF -- "- SecondBench: one | two" "$table"

printf 'BrokenBench: 3 runs\n  fine   1 ms\n  nogaphere\n' >"$scratch/03-broken.txt"
rm -f "$table"
python3 -B "$root/bench/figures.py" "$table" "$scratch/machine.txt" "$scratch/03-broken.txt" 2>"$scratch/said"
status=$?
check "a line out of the form stops the table (status $status)" test $status -ne 0 -a ! -e "$table"
check "naming the file, the line and the text" \
  grep -qF "figures: $scratch/03-broken.txt:3: not a row \"label  value\": nogaphere" "$scratch/said"
grep -v '^wine' "$scratch/machine.txt" >"$scratch/machine-short.txt"
python3 -B "$root/bench/figures.py" "$table" "$scratch/machine-short.txt" "$scratch/01-first.txt" 2>"$scratch/said"
check "a machine without Wine's line stops the table" grep -qF "machine-short.txt: no wine" "$scratch/said"

# scripts/test.sh on a build folder of its own, with a stand-in ctest; a display is given,
# so that no Xvfb starts, and a prefix marked ready, so that none is made.
fresh_fakes
for tool in cmake wine wineserver wineboot; do fake_tool "$tool"; done
fake_tool ctest 'echo "100% tests passed, 0 tests failed out of 3"'
build="$scratch/build"
mkdir -p "$build/wineprefix"
touch "$build/wineprefix/.tolvane-ready"
DISPLAY=:99 BUILD_DIR="$build" bash "$root/scripts/test.sh" -j 4 >"$scratch/said" 2>&1
status=$?
suite="$build/figures/TestSuite.txt"
check "the whole suite's run succeeds (status $status)" test $status -eq 0
check "ctest ran with the jobs asked for" test "$(grep -c -- '-j 4$' "$fakes/calls")" -eq 1
check "its time is recorded with the tests run at once" \
  grep -q "^TestSuite: the whole suite by scripts/test.sh -j 4 (4 tests at once) on $(date -u +%Y-%m-%d)" "$suite"
check "as rows of the table" \
  python3 -B "$root/bench/figures.py" "$table" "$scratch/machine.txt" "$suite"
check "the wall time and the result are rows" \
  test "$(grep -c '^| TestSuite | \(wall time\|result\) | [0-9]' "$table")" -eq 2
rm -f "$suite"
DISPLAY=:99 BUILD_DIR="$build" bash "$root/scripts/test.sh" -j 4 -R app_ >"$scratch/said" 2>&1
check "a run of some tests records no suite time" test ! -e "$suite"

# bench/run.sh on a build folder of its own with stand-ins: every source runs from the
# 32-bit tree, those that build for x64 once more from build/x64 on the x64 prefix, right
# after, and the table names those rows' source "NAME (x64)".
fresh_fakes
for tool in cmake wineserver wineboot; do fake_tool "$tool"; done
fake_tool wine '[[ $1 == --version ]] && { echo wine-8.0-standin; exit 0; }
echo "ran $WINEPREFIX $1" >>"$(dirname "$0")/runs"
name=$(basename "$1" .exe); printf "%s: 3 runs; medians\n  a figure  1.00 ms\n" "$name"'
real_python=$(command -v python3)
fake_tool python3 '[[ $2 == */analyze_bench.py ]] && { printf "AnalyzeBench: 3 runs\n  one dump  2.00 ms\n"; exit 0; }
exec '"$real_python"' "$@"'
build="$scratch/bench-build"
for prefix in "$build/wineprefix" "$build/x64/wineprefix"; do
  mkdir -p "$prefix"
  touch "$prefix/.tolvane-ready"
done
table="$scratch/bench-figures.md"
DISPLAY=:99 BUILD_DIR="$build" FIGURES_TABLE="$table" bash "$root/bench/run.sh" 3 >"$scratch/said" 2>&1
status=$?
check "the benchmarks' run succeeds (status $status)" test $status -eq 0
check "a 32-bit source runs from the 32-bit tree on its prefix" \
  grep -qx "ran $build/wineprefix $build/bin/ReportBench.exe" "$fakes/runs"
check "and again from the x64 tree on the x64 prefix, right after" \
  eval 'grep -A1 -x "ran $build/wineprefix $build/bin/ReportBench.exe" "$fakes/runs" |
        grep -qx "ran $build/x64/wineprefix $build/x64/bin/ReportBench.exe"'
check "a source that is not in the x64 tree runs once" \
  test "$(grep -c "bin/KeptCrashBench.exe" "$fakes/runs")" -eq 1
check "the x64 tree builds its sources" grep -q "^cmake --build $build/x64 -j [0-9]* --target ReportBench " "$fakes/calls"
check "the x64 rows name their source so, beside the x86 ones" \
  eval 'grep -A1 -xF "| ReportBench | a figure | 1.00 ms |" "$table" |
        grep -qxF "| ReportBench (x64) | a figure | 1.00 ms |"'

finish
