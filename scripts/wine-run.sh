#!/usr/bin/env bash
# Runs one Windows program under Wine with the project's own prefix.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is $WINEPREFIX when set, otherwise "wineprefix" in the build folder that
# holds the program (the nearest parent with a CMakeCache.txt). It is made on first use.
set -euo pipefail

find_build_dir() {
  local dir
  dir=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || return 1
  while [[ "$dir" != "/" ]]; do
    [[ -f "$dir/CMakeCache.txt" ]] && { echo "$dir"; return 0; }
    dir=$(dirname "$dir")
  done
  return 1
}

if [[ -z "${WINEPREFIX:-}" ]]; then
  build_dir=$(find_build_dir "${1:-.}") || build_dir=$(pwd)
  export WINEPREFIX="$build_dir/wineprefix"
fi
export WINEARCH=win32
export WINEDEBUG=-all
# Never offer to install Mono or Gecko: that dialog would hang a test.
export WINEDLLOVERRIDES="mscoree,mshtml="

prepare_prefix() {
  [[ -f "$WINEPREFIX/.tolvane-ready" ]] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [[ ! -f "$WINEPREFIX/.tolvane-ready" ]]; then
    echo "wine-run: creating Wine prefix $WINEPREFIX" >&2
    wineboot -i >/dev/null 2>&1 || true
    # An unhandled fault must end the process with its code: no winedbg, no crash dialog.
    # (Without a Debugger value Wine falls back to winedbg; an empty one starts nothing.)
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
    # Debian's fonts-wine puts Marlett where this Wine does not look for it; without it
    # caption buttons and menu marks are drawn as plain letters.
    if [[ -f /usr/share/wine/fonts/marlett.ttf ]]; then
      cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    wineserver -w
    touch "$WINEPREFIX/.tolvane-ready"
  fi
  flock -u 9
  exec 9>&-
}

if [[ "${1:-}" == "--prepare" ]]; then
  prepare_prefix
  echo "$WINEPREFIX"
  exit 0
fi

prepare_prefix
exec wine "$@"
