# Sourced by the run and test scripts: gives them a display.
# Without DISPLAY it starts Xvfb on a free display; stop_own_xvfb stops it again (the
# Wine session's exit trap in wine-session.sh calls it).

# Bound of the wait for Xvfb to report its display.
XVFB_WAIT_SECONDS=${XVFB_WAIT_SECONDS:-30}

# Starts Xvfb on a free display and exports DISPLAY; says why and fails when Xvfb ends
# or reports no display within the bound.
start_own_xvfb() {
  local fifo fd display="" waited=0 status=0
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  # Opened for reading and writing, so that the open itself never waits for Xvfb.
  exec {fd}<>"$fifo"
  while ! read -r -t 1 -u "$fd" display; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
      wait "$XVFB_PID" || status=$?
      echo "xvfb: Xvfb ended (exit $status) before it reported a display" >&2
      XVFB_PID=
      break
    fi
    waited=$((waited + 1))
    if ((waited >= XVFB_WAIT_SECONDS)); then
      echo "xvfb: Xvfb reported no display within ${XVFB_WAIT_SECONDS} s; stopping it" >&2
      stop_own_xvfb
      XVFB_PID=
      break
    fi
  done
  exec {fd}<&-
  rm -f "$fifo"
  [[ -n "$display" ]] || return 1
  export DISPLAY=":$display"
}

ensure_display() {
  XVFB_PID=
  if [[ -z "${DISPLAY:-}" ]]; then
    start_own_xvfb
  fi
}

stop_own_xvfb() {
  if [[ -n "${XVFB_PID:-}" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}
