#!/usr/bin/env bash
# Installs what is missing, builds, and starts TolvaneTest.exe under Wine on the
# user's display, with the reporter Tolvane.exe beside it in the same bin folder.
# Without a display it starts the program on its own Xvfb, takes a screenshot, prints
# where it is, and ends.
#   scripts/run.sh --crash KEY   crashes it headless with Alt+KEY (w, r, c, i or z) and
#                                shows the result (scripts/run-crash.sh)
#   --x64 (first)                the same for TolvaneTest64.exe, the x64 program, from
#                                build/x64 on a 64-bit prefix of its own
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}

usage() {
  echo "run: usage: scripts/run.sh [--x64] [--crash w|r|c|i|z]" >&2
  exit 1
}

tree_dir=$BUILD_DIR
program_name=TolvaneTest.exe
if [[ "${1:-}" == "--x64" ]]; then
  tree_dir=$BUILD_DIR/x64
  program_name=TolvaneTest64.exe
  shift
fi
crash_key=
if [[ $# -gt 0 ]]; then
  [[ $# -eq 2 && "$1" == "--crash" && "$2" =~ ^[wrciz]$ ]] || usage
  crash_key=$2
fi

bash "$root/scripts/setup.sh"
program="$tree_dir/bin/$program_name"
export RUN_WINEPREFIX=${RUN_WINEPREFIX:-$tree_dir/wineprefix}

if [[ -n "$crash_key" ]]; then
  # Only a failed build's output is shown: the result is the last thing printed.
  build_log=$(mktemp)
  if ! BUILD_TARGETS="TolvaneTest Tolvane WineWarmUp" bash "$root/scripts/build.sh" >"$build_log" 2>&1 ||
    { [[ $tree_dir != "$BUILD_DIR" ]] && ! bash "$root/scripts/build.sh" >>"$build_log" 2>&1; }; then
    cat "$build_log" >&2
    rm -f "$build_log"
    echo "run: the build failed" >&2
    exit 1
  fi
  rm -f "$build_log"
  source "$root/scripts/wine-session.sh"
  source "$root/scripts/run-crash.sh"
  crash_and_show "$crash_key"
  exit 0
fi

BUILD_TARGETS="TolvaneTest Tolvane" bash "$root/scripts/build.sh"
[[ $tree_dir == "$BUILD_DIR" ]] || bash "$root/scripts/build.sh"
export WINEPREFIX=$RUN_WINEPREFIX

if [[ -n "${DISPLAY:-}" ]]; then
  exec "$root/scripts/wine-run.sh" "$program"
fi

# No display: show the program on a display of our own, inside Wine's virtual desktop
# (bare Xvfb has no window manager to draw frames), and leave a picture of it.
source "$root/scripts/wine-session.sh"
ensure_display
start_wine_session

"$root/scripts/wine-run.sh" explorer /desktop=TolvaneTest,800x600 "$program" >/dev/null 2>&1 &
wait_for_window "^TolvaneTest v1.4$" >/dev/null
desktop=$(wait_for_window "^TolvaneTest - Wine desktop$")
# The dialog paints its banners just after it shows.
sleep 2
shot="$BUILD_DIR/run-screenshot.png"
import -window "$desktop" "$shot"
echo "run: no display, so TolvaneTest ran on its own Xvfb ($DISPLAY); screenshot: $shot"
