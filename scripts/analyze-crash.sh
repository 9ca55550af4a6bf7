#!/usr/bin/env bash
# Symbolized analysis of a crash: scripts/analyze-crash.sh [--all-threads] CRASH [SYMBOLS]
#   CRASH          a Crash.dmp, or the crash folder holding it (ErrorLog.txt beside it is read too)
#   SYMBOLS        a symbol store (default: the build's, build/symbols or $BUILD_DIR/symbols)
#                  or the folder holding one (the folder the symbols zip was unpacked into)
#   --all-threads  every thread's backtrace, the faulting thread's first
# Prints the crash's signature, what happened, the exception and the faulting thread's
# backtrace. Exits 1 on wrong usage, 2 with one line on stderr when the crash cannot be
# analyzed (ANALYZE_CRASH_TIMEOUT seconds at most, 120 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
for tool in python3 lldb-14; do
  if ! command -v "$tool" >/dev/null; then
    echo "analyze-crash: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 2
  fi
done
exec python3 -B "$root/scripts/crashanalysis/analyze.py" "$@"
