#!/usr/bin/env bash
# Runs one Windows program under Wine with the project's own prefix.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#   scripts/wine-run.sh --prepare [win32|win64]   (makes the prefix only; win32 by default)
# The prefix is $WINEPREFIX when set, otherwise "wineprefix" in the build folder that
# holds the program (the nearest parent with a CMakeCache.txt). It is made on first use:
# a 64-bit one (WINEARCH=win64) for a PE32+ program, a 32-bit one otherwise, so that the
# 32-bit programs keep their module paths and figures. A prefix made runs every program
# with its own architecture (a 64-bit one runs 32-bit programs too).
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
# The architecture of a prefix made for the program: PE32+ (machine 0x8664) is win64.
program_arch() {
  local offset machine
  if [[ -f "$1" ]]; then
    offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
    machine=$(od -An -tx2 -j"$((${offset:-0} + 4))" -N2 "$1" 2>/dev/null | tr -d ' ')
    [[ "$machine" == 8664 ]] && { echo win64; return; }
  fi
  echo win32
}
if [[ "${1:-}" == "--prepare" ]]; then
  prefix_arch=${2:-win32}
else
  prefix_arch=$(program_arch "${1:-}")
fi
# Set only while the prefix is made (a WINEARCH of the caller's own is never taken).
unset WINEARCH
export WINEDEBUG=-all
# Never offer to install Mono or Gecko: that dialog would hang a test.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Bound of the wait for the wineserver that made the prefix to save it and end.
prefix_server_wait=${WINE_PREFIX_SERVER_WAIT:-120}

# Runs one step of making the prefix, its output in the prefix's log; on failure says
# which step failed, with the end of the log, and ends the script: the prefix is then not
# marked ready, and the next run makes it again.
prefix_step() {
  local what=$1 status=0
  shift
  "$@" >>"$WINEPREFIX.log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    echo "wine-run: making the Wine prefix $WINEPREFIX failed: $what (exit $status); the end of $WINEPREFIX.log:" >&2
    tail -n 20 "$WINEPREFIX.log" | sed 's/^/  /' >&2
    exit 1
  fi
}

# True when a wineserver of the prefix runs (a persistent one of a session, say): its
# working folder is the prefix's server folder, named after the prefix's device and inode.
prefix_server_runs() {
  [[ -d "$WINEPREFIX" ]] || return 1
  local name proc
  # shellcheck disable=SC2046  # two numbers
  name=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  for proc in /proc/[0-9]*/cwd; do
    [[ "$(readlink "$proc" 2>/dev/null)" == */"$name" ]] && return 0
  done
  return 1
}

make_prefix() {
  echo "wine-run: creating Wine prefix $WINEPREFIX" >&2
  : >"$WINEPREFIX.log"
  local server_was_running=0
  prefix_server_runs && server_was_running=1
  prefix_step "wineboot -i" env WINEARCH="$prefix_arch" wineboot -i
  # An unhandled fault must end the process with its code: no winedbg, no crash dialog.
  # (Without a Debugger value Wine falls back to winedbg; an empty one starts nothing.)
  prefix_step "switching off the crash dialog" \
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  prefix_step "switching off the crash debugger" \
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f
  # In a 64-bit prefix that is the 32-bit programs' view of HKLM\Software; the 64-bit
  # programs read a view of their own.
  if [[ $prefix_arch == win64 ]]; then
    prefix_step "switching off the crash debugger of 64-bit programs" \
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f /reg:64
  fi
  # Debian's fonts-wine puts Marlett where this Wine does not look for it; without it
  # caption buttons and menu marks are drawn as plain letters.
  if [[ -f /usr/share/wine/fonts/marlett.ttf ]]; then
    prefix_step "copying the Marlett font" cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  # The registry is on disk once the wineserver that made the prefix has ended. A server
  # that ran before (persistent) keeps it and saves it when it is stopped: no wait then,
  # as it would never end.
  if [[ $server_was_running -eq 0 ]]; then
    prefix_step "waiting ${prefix_server_wait} s for the wineserver to end" timeout "$prefix_server_wait" wineserver -w
  fi
  touch "$WINEPREFIX/.tolvane-ready"
}

prepare_prefix() {
  [[ -f "$WINEPREFIX/.tolvane-ready" ]] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [[ -f "$WINEPREFIX/.tolvane-ready" ]] || make_prefix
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
