#!/usr/bin/env bash
# Symbolized analysis of a crash: scripts/analyze-crash.sh CRASH [SYMBOLS]
#   CRASH    a Crash.dmp, or the crash folder holding it (ErrorLog.txt beside it is read too)
#   SYMBOLS  a symbol store (default: the build's, build/symbols or $BUILD_DIR/symbols)
# Prints what happened, the exception and the faulting thread's backtrace. Exits 2 when
# the dump cannot be read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
for tool in python3 lldb-14; do
  if ! command -v "$tool" >/dev/null; then
    echo "analyze-crash: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done
exec python3 -B "$root/scripts/crashanalysis/analyze.py" "$@"
