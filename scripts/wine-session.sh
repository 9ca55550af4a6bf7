# Sourced by the scripts that run Windows programs (after they set root and BUILD_DIR):
# one Wine session for the script's life, stopped when it exits, and the wait for a window.
source "$root/scripts/xvfb.sh"

# The project's prefix (made on first use), one persistent wineserver so that each Wine
# process starts in a fraction of a second, and Wine's desktop and services started by a
# warm-up program: the first process that needs them would otherwise hand them its output
# pipes, which would keep ctest waiting long after that test has ended.
#   start_wine_session [PREFIX [ARCH]]   (default: the build's own prefix, win32)
# A script may start sessions of several prefixes (the x64 tree has one of its own); the
# last one started is WINEPREFIX, and all of them end with the script.
WINE_SESSION_PREFIXES=()
start_wine_session() {
  export WINEPREFIX="${1:-$BUILD_DIR/wineprefix}"
  "$root/scripts/wine-run.sh" --prepare "${2:-win32}" >/dev/null
  WINE_SESSION_PREFIXES+=("$WINEPREFIX")
  trap stop_wine_session EXIT
  if ! wineserver -p; then
    # A server of the prefix is still running, one that a Wine run just before left
    # (it ends a few seconds after its last process), or another session's.
    echo "wine-session: a wineserver of $WINEPREFIX is running; waiting up to 30 s for it to end" >&2
    if ! timeout 30 wineserver -w || ! wineserver -p; then
      echo "wine-session: it did not end; is another session of this prefix running?" >&2
      return 1
    fi
  fi
  if [[ -f "$BUILD_DIR/bin/WineWarmUp.exe" ]]; then
    "$root/scripts/wine-run.sh" "$BUILD_DIR/bin/WineWarmUp.exe" </dev/null >/dev/null 2>&1 || true
  fi
}

# Stops the sessions' wineservers (and with them every process in their prefixes) and an
# Xvfb that the script started.
stop_wine_session() {
  local prefix
  for prefix in "${WINE_SESSION_PREFIXES[@]}"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
  stop_own_xvfb
}

# Prints the X id of the first visible window whose name matches the pattern, once there
# is one; says so and fails when none shows within the seconds given (30 by default).
wait_for_window() {
  local pattern=$1 seconds=${2:-30} id
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) || true
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  echo "no window named $pattern showed within $seconds s" >&2
  return 1
}
