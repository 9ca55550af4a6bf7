# Cross toolchain: 64-bit Windows (PE32+, x64) with mingw-w64's posix-thread GCC, for the
# libraries that build for x64 so far (the build tree build/x64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-toolchain.cmake)
