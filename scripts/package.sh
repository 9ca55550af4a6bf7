#!/usr/bin/env bash
# Makes the release: scripts/package.sh [--no-build] [OUTDIR]
# into OUTDIR, by default build/release/ (or $BUILD_DIR/release/):
#   TolvaneTest-<version>-win32.zip          stripped TolvaneTest.exe, TolvaneTest64.exe (the
#                                            x64 program, from build/x64) and Tolvane.exe
#                                            side by side, README.txt, LICENSE.txt
#   TolvaneTest-<version>-win32-symbols.zip  the symbol store of exactly those three files,
#                                            by time stamp and size and by CodeView
#                                            identifier (unpacked, a SYMBOLS folder for
#                                            analyze-crash.sh), and their Breakpad symbol
#                                            files (<name>.pdb/<identifier>/<name>.sym)
# The version is the program's version block's (res/TolvaneTest.rc). --no-build packages
# what the build folders hold, without setting up or building first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}

if [[ "${1:-}" == "--no-build" ]]; then
  shift
else
  bash "$root/scripts/setup.sh"
  BUILD_TARGETS="TolvaneTest Tolvane" BUILD_X64_TARGETS=TolvaneTest bash "$root/scripts/build.sh" >/dev/null
fi
out=$(mkdir -p "${1:-$BUILD_DIR/release}" && cd "${1:-$BUILD_DIR/release}" && pwd)

version=$(cat "$BUILD_DIR/release/version.txt")
name="TolvaneTest-$version-win32"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

for tree in "$BUILD_DIR" "$BUILD_DIR/x64"; do
  if [[ ! -f "$tree/cmake_install.cmake" ]]; then
    echo "package: $tree holds no build" >&2
    exit 1
  fi
  cmake --install "$tree" --component release --prefix "$stage/$name" >/dev/null
done

# The store entries of the very files in the archive, under their own keys, from the
# store of the tree that built each.
symbols="$name-symbols"
for shipped in TolvaneTest.exe:"$BUILD_DIR" Tolvane.exe:"$BUILD_DIR" TolvaneTest64.exe:"$BUILD_DIR/x64"; do
  program=${shipped%%:*}
  store="${shipped#*:}/symbols"
  key=$(python3 -B "$root/scripts/crashanalysis/symbolstore.py" key "$stage/$name/$program")
  entry="$store/$program/$key"
  if [[ ! -f "$entry/$program.debug" ]]; then
    echo "package: $entry holds no debug file for $program" >&2
    exit 1
  fi
  mkdir -p "$stage/$symbols/$program"
  cp -r "$entry" "$stage/$symbols/$program/"
  identifier=$(python3 -B "$root/scripts/crashanalysis/symbolstore.py" identifier "$stage/$name/$program")
  filed="$store/$program.debug/$identifier"
  if [[ ! -f "$filed/$program.debug" ]]; then
    echo "package: $filed holds no debug file for $program" >&2
    exit 1
  fi
  mkdir -p "$stage/$symbols/$program.debug"
  cp -r "$filed" "$stage/$symbols/$program.debug/"
  # Breakpad's symbol file, for the collectors and minidump_stackwalk.
  sym=$(python3 -B "$root/scripts/crashanalysis/breakpadsymbols.py" path "$stage/$name/$program" "$store")
  if [[ ! -f "$sym" ]]; then
    echo "package: $sym is missing for $program" >&2
    exit 1
  fi
  debug_file=$(basename "$(dirname "$(dirname "$sym")")")
  mkdir -p "$stage/$symbols/$debug_file"
  cp -r "$(dirname "$sym")" "$stage/$symbols/$debug_file/"
done

rm -f "$out/$name.zip" "$out/$symbols.zip"
(cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
(cd "$stage" && cmake -E tar cf "$out/$symbols.zip" --format=zip "$symbols")
echo "$out/$name.zip"
echo "$out/$symbols.zip"
