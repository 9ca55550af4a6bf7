#!/usr/bin/env bash
# Makes the README's pictures again, under Wine's virtual desktop on a display of its own:
# the main dialog, the About box, and Tolvane's window after a real crash, before and
# after it sent the crash files, with a comment and an address typed, to the test collector
# on 127.0.0.1.
#   scripts/screenshots.sh     (writes docs/images/*.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
images="$root/docs/images"
mkdir -p "$images"

BUILD_TARGETS="TolvaneTest Tolvane" bash "$root/scripts/build.sh"

source "$root/scripts/wine-session.sh"
unset DISPLAY
start_own_xvfb
start_wine_session

# The programs run from a folder of their own, with a Tolvane.ini that names the collector.
shots="$BUILD_DIR/screenshots"
rm -rf "$shots"
mkdir -p "$shots/collector"
cp "$BUILD_DIR/bin/TolvaneTest.exe" "$BUILD_DIR/bin/Tolvane.exe" "$shots/"
python3 "$root/tests/collector/collector.py" "$shots/collector" 300 &
stop_collector() { touch "$shots/collector/stop"; stop_wine_session; }
trap stop_collector EXIT
for _ in $(seq 1 150); do [[ -f "$shots/collector/ports" ]] && break; sleep 0.2; done
port=$(awk '$1 == "http" {print $2}' "$shots/collector/ports")
printf '[Collector]\r\nUrl=http://127.0.0.1:%s/ok/screenshots\r\n' "$port" > "$shots/Tolvane.ini"
# The pictures show a first crash: no earlier one left in the prefix's store goes with it.
rm -rf "$WINEPREFIX/drive_c/users/$(id -un)/Temp/Pendrel/Crash/Reports"

desktop_name="Tolvane"
"$root/scripts/wine-run.sh" explorer "/desktop=$desktop_name,640x600" "$shots/TolvaneTest.exe" >/dev/null 2>&1 &
desktop=$(wait_for_window "^$desktop_name - Wine desktop$")
wait_for_window "^TolvaneTest v1.4$" >/dev/null
sleep 5

# Keys go to the desktop window, which hands them to the active program window.
keys() {
  xdotool windowfocus "$desktop"
  sleep 0.3
  xdotool key --delay 100 "$@"
  sleep 1.5
}

# The dialog opens centred on the desktop and takes no keys until a click on its caption
# has activated it.
xdotool windowfocus "$desktop"
sleep 0.3
xdotool mousemove --window "$(wait_for_window "^TolvaneTest v1.4$")" 120 8 click 1
sleep 1
import -window "$desktop" "$images/main-dialog.png"

# Up from the top of the system menu wraps to its last entry, the About entry.
keys alt+space Up Return
wait_for_window "^About TolvaneTest$" >/dev/null
sleep 1
import -window "$desktop" "$images/about-box.png"
keys Return

keys alt+w
tolvane=$(wait_for_window "^Tolvane - crash report$")
sleep 2

# Tolvane's window takes keys once a click on its caption has activated it.
xdotool mousemove --window "$tolvane" 120 8 click 1
sleep 1
keys alt+w
xdotool type --delay 50 "Pressed Illegal write in the main dialog."
keys alt+e
xdotool type --delay 50 "qa-team@example.com"
sleep 1
import -window "$desktop" "$images/tolvane-after-crash.png"

keys alt+s
for _ in $(seq 1 150); do [[ -d "$shots/collector/requests/0001" ]] && break; sleep 0.2; done
sleep 1
import -window "$desktop" "$images/tolvane-after-send.png"

echo "screenshots: wrote $images/main-dialog.png, about-box.png, tolvane-after-crash.png and tolvane-after-send.png"
