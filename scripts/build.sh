#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR) with the mingw-w64 toolchain,
# and the x64 tree, with its tests, into build/x64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
# Configured every time: folders are added to the build when they appear.
cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i686-w64-mingw32.cmake" >/dev/null
# BUILD_TARGETS (space-separated) builds only those targets of the 32-bit tree, and of the
# x64 tree only BUILD_X64_TARGETS (nothing when not given).
targets=()
for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
x64_targets=()
for target in ${BUILD_X64_TARGETS:-}; do x64_targets+=(--target "$target"); done
if [[ -z "${BUILD_TARGETS:-}" || ${#x64_targets[@]} -gt 0 ]]; then
  cmake -S "$root" -B "$build_dir/x64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" >/dev/null
  cmake --build "$build_dir/x64" -j "$(nproc)" "${x64_targets[@]}"
fi
