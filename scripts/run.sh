#!/usr/bin/env bash
# Installs what is missing, builds, and starts TolvaneTest.exe under Wine on the
# user's display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

if [[ ! -f "$BUILD_DIR/bin/TolvaneTest.exe" ]]; then
  echo "run: everything is built; TolvaneTest.exe does not exist yet, so there is nothing to show."
  exit 0
fi
exec "$root/scripts/wine-run.sh" "$BUILD_DIR/bin/TolvaneTest.exe"
