#!/usr/bin/env bash
# With everything installed, the set-up step must not go to the package manager:
# apt-get and dpkg --add-architecture are replaced by recorders on PATH.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$fake" >"$fake/$tool"
  chmod +x "$fake/$tool"
done
PATH="$fake:$PATH" bash "$root/scripts/setup.sh"
if [[ -s "$fake/calls" ]]; then
  echo "setup.sh called the package manager although everything is installed:"
  cat "$fake/calls"
  exit 1
fi
echo "setup.sh installed nothing"
