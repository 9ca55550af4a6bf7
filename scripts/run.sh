#!/usr/bin/env bash
# Installs what is missing, builds, and starts TolvaneTest.exe under Wine on the
# user's display, with the reporter Tolvane.exe beside it in the same bin folder.
# Without a display it starts the program on its own Xvfb, takes a screenshot, prints
# where it is, and ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
BUILD_TARGETS="TolvaneTest Tolvane" bash "$root/scripts/build.sh"

program="$BUILD_DIR/bin/TolvaneTest.exe"
export WINEPREFIX="$BUILD_DIR/wineprefix"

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
