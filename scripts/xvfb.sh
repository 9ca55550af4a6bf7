# Sourced by the run and test scripts: gives them a display.
# Without DISPLAY it starts Xvfb on a free display and registers its stop on exit.
start_own_xvfb() {
  local fifo; fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local display; read -r display <"$fifo"
  rm -f "$fifo"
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
