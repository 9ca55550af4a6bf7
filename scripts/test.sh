#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine.
# Exits non-zero when anything fails; ctest's summary is the last output.
# Arguments go to ctest (for example -R crash to run some tests only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

source "$root/scripts/xvfb.sh"
ensure_display

export WINEPREFIX="$BUILD_DIR/wineprefix"
"$root/scripts/wine-run.sh" --prepare >/dev/null

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  stop_own_xvfb
}
trap cleanup EXIT

# One wineserver for the whole run: each Wine process then starts in a fraction of a second.
wineserver -p
"$root/scripts/wine-run.sh" "$BUILD_DIR/bin/WineWarmUp.exe" </dev/null >/dev/null 2>&1 || true
cd "$BUILD_DIR"
ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
