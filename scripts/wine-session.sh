# Sourced by the scripts that run Windows programs (after they set root and BUILD_DIR):
# one Wine session for the script's life, stopped when it exits.
source "$root/scripts/xvfb.sh"

# The project's prefix (made on first use), one persistent wineserver so that each Wine
# process starts in a fraction of a second, and Wine's desktop and services started by a
# warm-up program: the first process that needs them would otherwise hand them its output
# pipes, which would keep ctest waiting long after that test has ended.
start_wine_session() {
  export WINEPREFIX="$BUILD_DIR/wineprefix"
  "$root/scripts/wine-run.sh" --prepare >/dev/null
  trap stop_wine_session EXIT
  wineserver -p
  if [[ -f "$BUILD_DIR/bin/WineWarmUp.exe" ]]; then
    "$root/scripts/wine-run.sh" "$BUILD_DIR/bin/WineWarmUp.exe" </dev/null >/dev/null 2>&1 || true
  fi
}

# Stops the session's wineserver (and with it every process in the prefix) and an Xvfb
# that the script started.
stop_wine_session() {
  wineserver -k >/dev/null 2>&1 || true
  stop_own_xvfb
}
