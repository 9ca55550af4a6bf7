#!/usr/bin/env bash
# scripts/build.sh configures and builds the 32-bit tree with the i686 toolchain and the
# x64 tree (build/x64) with the x86_64 one; with BUILD_TARGETS it builds those targets of
# the 32-bit tree only, and BUILD_X64_TARGETS of the x64 tree. cmake is a stand-in.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/scripts/fake_tools.sh"
build="$scratch/build"

fresh_fakes
fake_tool cmake
BUILD_DIR="$build" bash "$root/scripts/build.sh" >/dev/null 2>&1
check "the 32-bit tree is configured with the i686 toolchain" \
  grep -qx "cmake -S $root -B $build -DCMAKE_TOOLCHAIN_FILE=$root/cmake/i686-w64-mingw32.cmake" "$fakes/calls"
check "the x64 tree in build/x64 with the x86_64 one" \
  grep -qx "cmake -S $root -B $build/x64 -DCMAKE_TOOLCHAIN_FILE=$root/cmake/x86_64-w64-mingw32.cmake" "$fakes/calls"
check "both are built" \
  eval 'grep -q "^cmake --build $build -j" "$fakes/calls" && grep -q "^cmake --build $build/x64 -j" "$fakes/calls"'

fresh_fakes
fake_tool cmake
BUILD_DIR="$build" BUILD_TARGETS="TolvaneTest Tolvane" bash "$root/scripts/build.sh" >/dev/null 2>&1
check "named targets are built in the 32-bit tree" \
  grep -q "^cmake --build $build -j [0-9]* --target TolvaneTest --target Tolvane$" "$fakes/calls"
check "and the x64 tree is left alone" eval '! grep -q "$build/x64" "$fakes/calls"'

fresh_fakes
fake_tool cmake
BUILD_DIR="$build" BUILD_TARGETS="TolvaneTest" BUILD_X64_TARGETS="TolvaneTest ReportBench" bash "$root/scripts/build.sh" \
  >/dev/null 2>&1
check "with BUILD_X64_TARGETS those are built in the x64 tree" \
  grep -q "^cmake --build $build/x64 -j [0-9]* --target TolvaneTest --target ReportBench$" "$fakes/calls"

fresh_fakes
fake_tool cmake '[[ "$*" == *x86_64* ]] && exit 1; exit 0'
BUILD_DIR="$build" bash "$root/scripts/build.sh" >/dev/null 2>&1
status=$?
check "a failing x64 tree fails the build (status $status)" test $status -ne 0

finish
