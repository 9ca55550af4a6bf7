#!/usr/bin/env bash
# Starts short programs of every library, and TolvaneTest.exe and Tolvane.exe closed by
# the Esc key, many at once on one Wine prefix, each with its output in a file of its
# own, and fails on any abnormal end: an exit code other than 0, SIGSEGV's 139 above all.
# Under Wine 8.0 a process that ends while one of its threads is still being started dies
# that way; it shows only now and then, so it takes many starts at once to see it.
#   programs_end_normally.sh BIN_DIR STARTS [AT_ONCE]
# STARTS are those of the console programs (STRESS_STARTS overrides it); the programs
# closed by a key take turns beside them for as long as they run.
# Runs inside the Wine session and on the display of scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin_dir=$1
starts=${STRESS_STARTS:-$2}
at_once=${3:-14}
runner="$root/scripts/wine-run.sh"
# Bounds of one start, and of the wait for a window to show.
start_timeout=120
window_timeout=60

# Program and arguments: test programs of each library, and the two GUI programs. Tests
# that share a registry key or a file, or show windows, are left out: copies of one
# program at once would disturb each other, and a window would take the keyboard.
programs=(
  "seh_tests.exe"
  "crash_output_tests.exe"
  "crash_entry_tests.exe"
  "sections_tests.exe --gtest_filter=-ModuleEntry.*:ModuleList.*"
  "afx_string_tests.exe"
  "afx_gdi_tests.exe"
  "controls_link_tests.exe --gtest_filter=LinkMessage.*"
  "support_tests.exe"
  "TolvaneTest.exe"
  "Tolvane.exe TolvaneTest.exe"
)
# Programs that run until the Esc key closes their window.
closed_by_key=" TolvaneTest.exe Tolvane.exe "
# The zone the sections tests expect (as their ctest entry sets it).
export TZ=JST-9

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One start of a program, its output in the file given; its status is the program's
# (124: still running at the bound).
run_program() {
  # shellcheck disable=SC2086  # the arguments are words
  timeout "$start_timeout" "$runner" "$bin_dir/$1" $2 >"$3" 2>&1
}

# The same for a program closed by Esc in its window. Keys go to the display's one
# foreground window, so these programs take turns in a lane of their own.
run_closed_by_key() {
  # shellcheck disable=SC2086
  timeout "$start_timeout" "$runner" "$bin_dir/$1" $2 >"$3" 2>&1 &
  local timeout_pid=$! pid="" window=""
  local deadline=$((SECONDS + window_timeout))
  while [[ -z "$window" ]] && ((SECONDS < deadline)); do
    # The program is the child of `timeout`.
    [[ -n "$pid" ]] || pid=$(awk '{print $1}' "/proc/$timeout_pid/task/$timeout_pid/children" 2>/dev/null) || true
    [[ -n "$pid" ]] && window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) || true
    [[ -n "$window" ]] || sleep 0.1
  done
  if [[ -z "$window" ]]; then
    echo "stress: no window of $1 within ${window_timeout} s" >>"$3"
  elif ! timeout 10 xdotool windowfocus --sync "$window" key Escape; then
    echo "stress: no key press reached the window of $1" >>"$3"
  fi
  wait "$timeout_pid"
}

# One line per start in the results file; abnormal ends are told with their output's end.
judge() {
  local program=$1 status=$2 output=$3
  if [[ $status -eq 0 ]]; then
    echo ok >>"$out/results"
    return
  fi
  echo abnormal >>"$out/results"
  echo "abnormal end: $program exited with $status$([[ $status -eq 124 ]] && echo " (still running after ${start_timeout} s)")"
  tail -n 5 "$output" | sed 's/^/    /'
}

console=()
keyed=()
for entry in "${programs[@]}"; do
  read -r program _ <<<"$entry"
  if [[ "$closed_by_key" == *" $program "* ]]; then keyed+=("$entry"); else console+=("$entry"); fi
done

# The lane of the programs closed by a key, beside the console programs for as long as
# they run, and at least once for each.
(
  i=0
  while ((i < ${#keyed[@]})) || [[ ! -e "$out/console-done" ]]; do
    read -r program arguments <<<"${keyed[i % ${#keyed[@]}]}" || true
    output="$out/key-$i-$program.txt"
    status=0
    run_closed_by_key "$program" "$arguments" "$output" || status=$?
    judge "$program" "$status" "$output"
    i=$((i + 1))
  done
) &
lane=$!

# The console programs, at_once of them at a time less the lane's one.
declare -A program_of=() output_of=()
reap_one() {
  local pid status=0
  wait -n -p pid "${!program_of[@]}" || status=$?
  judge "${program_of[$pid]}" "$status" "${output_of[$pid]}"
  unset "program_of[$pid]" "output_of[$pid]"
}
for ((i = 0; i < starts; i++)); do
  while ((${#program_of[@]} >= at_once - 1)); do
    reap_one
  done
  read -r program arguments <<<"${console[i % ${#console[@]}]}" || true
  output="$out/$i-$program.txt"
  run_program "$program" "$arguments" "$output" &
  program_of[$!]=$program
  output_of[$!]=$output
done
while ((${#program_of[@]} > 0)); do
  reap_one
done
touch "$out/console-done"
wait "$lane"

finished=$(wc -l <"$out/results")
abnormal=$(grep -c abnormal "$out/results" || true)
echo "$finished starts of ${#programs[@]} programs, $at_once at once: $abnormal abnormal ends"
((abnormal == 0))
