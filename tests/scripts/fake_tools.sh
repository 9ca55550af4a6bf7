# Sourced by the host-side tests of the scripts: stand-ins for the programs a script runs,
# in a folder put first on PATH. Each records its arguments in the folder's "calls".
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A new, empty folder of stand-ins in place of the last one (for the next case).
fresh_fakes() {
  fakes=$(mktemp -d -p "$scratch")
  PATH="$fakes:${PATH#"${previous_fakes:-}:"}"
  previous_fakes=$fakes
}

# fake_tool NAME [BODY]: a stand-in that records "NAME ARGS...", then runs the bash BODY.
fake_tool() {
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s/calls"\n%s\n' "$1" "$fakes" "${2:-}" >"$fakes/$1"
  chmod +x "$fakes/$1"
}

# How often the stand-in was called (with arguments that begin so, when given).
calls_of() {
  [[ -f "$fakes/calls" ]] || { echo 0; return; }
  awk -v start="$1 ${2:-}" 'index($0, start) == 1' "$fakes/calls" | wc -l
}

failures=0
# check DESCRIPTION COMMAND...: runs the check, says what failed.
check() {
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# The end of a test: its verdict as the exit status.
finish() {
  if [[ $failures -eq 0 ]]; then
    echo "all checks passed"
  fi
  exit $((failures > 0))
}
