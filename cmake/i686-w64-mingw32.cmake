# Cross toolchain: 32-bit Windows (PE32, x86) with mingw-w64's posix-thread GCC.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-toolchain.cmake)
