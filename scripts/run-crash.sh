#!/usr/bin/env bash
# Crashes TolvaneTest headless and shows the result: scripts/run.sh [--x64] --crash KEY
# (KEY one of w, r, c, i, z: the buttons' mnemonics). Sourced by run.sh after the build.
# Starts the program on an Xvfb of its own (so the key reaches the program and no other
# window), presses Alt+KEY for real, waits for Tolvane's window, takes a screenshot of it,
# and prints where ErrorLog.txt and Crash.dmp are, with the analysis's signature and top
# frames. Every failed step ends the script with one line that names it.

# Bounds of the waits, in seconds.
RUN_WINDOW_WAIT=${RUN_WINDOW_WAIT:-60}
RUN_EXIT_WAIT=${RUN_EXIT_WAIT:-60}
# How many frames of the faulting thread are shown.
RUN_TOP_FRAMES=${RUN_TOP_FRAMES:-6}

run_fail() {
  echo "run: $*" >&2
  exit 1
}

# Ends once the program's Wine process has ended, with its exit status in $program_status.
wait_for_program_end() {
  local deadline=$((SECONDS + RUN_EXIT_WAIT))
  while kill -0 "$program_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || run_fail "TolvaneTest did not end within ${RUN_EXIT_WAIT} s after alt+$key"
    sleep 0.2
  done
  program_status=0
  wait "$program_pid" || program_status=$?
}

crash_and_show() {
  local key=$1 prefix=${RUN_WINEPREFIX:-$BUILD_DIR/wineprefix}
  # A display of our own even when there is one: the key must go to this program.
  unset DISPLAY
  start_own_xvfb 2>/dev/null || run_fail "no display: Xvfb did not start"
  # Made first on its own: inside the session's start a failure would not stop it.
  local arch=win32
  [[ $program != */TolvaneTest64.exe ]] || arch=win64
  WINEPREFIX=$prefix "$root/scripts/wine-run.sh" --prepare "$arch" >/dev/null ||
    run_fail "the Wine prefix $prefix could not be made (its log: $prefix.log)"
  start_wine_session "$prefix" "$arch" >/dev/null 2>&1 || run_fail "the Wine session on $prefix did not start"

  # Files from an earlier crash must not pass for this one's.
  local folder="$WINEPREFIX/drive_c/users/$(id -un)/Temp/Pendrel/Crash"
  rm -f "$folder/ErrorLog.txt" "$folder/Crash.dmp"

  "$root/scripts/wine-run.sh" "$program" </dev/null >/dev/null 2>&1 &
  program_pid=$!
  local dialog tolvane
  dialog=$(wait_for_window "^TolvaneTest v1.4$" "$RUN_WINDOW_WAIT" 2>/dev/null) ||
    run_fail "TolvaneTest's window did not show within ${RUN_WINDOW_WAIT} s"
  # Let the dialog paint and take the focus before the key. Without a window manager
  # windowactivate fails: windowfocus gives the X focus directly.
  sleep 0.5
  xdotool windowfocus "$dialog" >/dev/null 2>&1 && xdotool key --delay 50 "alt+$key" >/dev/null 2>&1 ||
    run_fail "xdotool could not press alt+$key in TolvaneTest's window"
  tolvane=$(wait_for_window "^Tolvane - crash report$" "$RUN_WINDOW_WAIT" 2>/dev/null) ||
    run_fail "no Tolvane window showed within ${RUN_WINDOW_WAIT} s of alt+$key: no crash was reported"
  wait_for_program_end
  # Wine gives the low 8 bits of the exit code: -1 shows as 255.
  [[ $program_status -eq 255 ]] || run_fail "TolvaneTest ended with exit status $program_status, not -1 (255)"
  [[ -s "$folder/ErrorLog.txt" ]] || run_fail "no ErrorLog.txt in $folder"
  [[ -s "$folder/Crash.dmp" ]] || run_fail "no Crash.dmp in $folder"

  # Tolvane fills in its texts just after its window shows.
  sleep 1
  local shot="$BUILD_DIR/crash-screenshot.png"
  rm -f "$shot"
  import -window "$tolvane" "$shot" >/dev/null 2>&1 && [[ -s "$shot" ]] ||
    run_fail "the screenshot of Tolvane's window failed"

  local analysis status=0
  analysis=$(bash "$root/scripts/analyze-crash.sh" "$folder" 2>&1) || status=$?
  [[ $status -eq 0 ]] || run_fail "the analysis failed (exit $status): $(tail -n 1 <<<"$analysis")"
  local signature
  signature=$(grep -m 1 '^Signature: ' <<<"$analysis") || run_fail "the analysis gave no signature"

  echo "run: alt+$key crashed TolvaneTest (exit code -1); Tolvane showed the crash"
  echo "  screenshot of Tolvane: $shot"
  echo "  ErrorLog.txt:          $folder/ErrorLog.txt"
  echo "  Crash.dmp:             $folder/Crash.dmp"
  # Tolvane shows its own copies of the two, in the program's store below the crash folder.
  local stored
  stored=$(ls -t "$folder/Reports"/*/*/ErrorLog.txt 2>/dev/null | head -n 1) || true
  [[ -z "$stored" ]] || echo "  Tolvane's stored copy: ${stored%/ErrorLog.txt}"
  echo "$signature"
  echo "Top frames of the faulting thread:"
  grep '^  #' <<<"$analysis" | head -n "$RUN_TOP_FRAMES"
  echo "The whole analysis: bash scripts/analyze-crash.sh $folder"
}
