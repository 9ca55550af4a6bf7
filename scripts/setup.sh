#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, and nothing when all
# of it is present: cmake, mingw-w64 for i686 and x86_64 (posix threads), Wine with its
# 32-bit and 64-bit parts and its fonts (Marlett draws the caption buttons), Xvfb,
# xdotool, ImageMagick, the GoogleTest sources, lldb-14 (crash analysis), unzip (the
# release archive), Python 3 with openssl for the test collector, and zlib for mingw-w64
# (Tolvane's gzip, linked in statically), pyelftools (the symbol files' DWARF), npm
# (Breakpad's prebuilt processor for the dump tests, scripts/breakpad-tools.sh, and
# sentry-cli, scripts/sentry-cli.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

have_pkg() { [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]; }

wanted=(cmake make g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
        mingw-w64-i686-dev wine wine32:i386 fonts-wine xvfb xdotool imagemagick googletest python3
        lldb-14 unzip openssl libz-mingw-w64-dev python3-pyelftools
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        mingw-w64-x86-64-dev wine64)
missing=()
for pkg in "${wanted[@]}"; do
  have_pkg "$pkg" || missing+=("$pkg")
done
# The machine's own Node.js may bring npm; Debian's is the fallback.
command -v npm >/dev/null || missing+=(npm)

needs_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || needs_i386=1

if [[ ${#missing[@]} -gt 0 || $needs_i386 -eq 1 ]]; then
  if [[ $needs_i386 -eq 1 ]]; then
    echo "setup: adding the i386 architecture (for wine32)"
    as_root dpkg --add-architecture i386
  fi
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

bash "$root/scripts/breakpad-tools.sh" >/dev/null
bash "$root/scripts/sentry-cli.sh" >/dev/null
