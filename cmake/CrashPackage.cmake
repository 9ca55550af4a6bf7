# The crash library as a CMake package for other mingw-w64 projects:
#   cmake --install build --prefix DIR     (the default component, TolvaneCrash)
# installs the x86 libraries into DIR/lib and, when build/x64 holds the x64 tree, the x64
# ones into DIR/lib/x64: one package for both, whose config file takes the libraries of
# the consumer's toolchain. A consumer says find_package(TolvaneCrash CONFIG REQUIRED) and
# links TolvaneCrash::crash (or TolvaneCrash::crash_main for a program on the framework
# subset); the imported targets carry the guard library, the framework subset, the system
# libraries and the link option that pulls WinMain out of crash_main.
# tolvane_crash_symbols(TARGET) files a program's debug and symbol files in its build's
# store; tolvane_crash_reporter(TARGET) puts the package's Tolvane.exe beside it.
include(CMakePackageConfigHelpers)

set(TOLVANE_CRASH_CMAKE_DIR lib/cmake/TolvaneCrash)
set(TOLVANE_CRASH_INCLUDE_DIR include/TolvaneCrash)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TOLVANE_CRASH_ARCH x64)
  set(TOLVANE_CRASH_LIB_DIR lib/x64)
else()
  set(TOLVANE_CRASH_ARCH x86)
  set(TOLVANE_CRASH_LIB_DIR lib)
endif()

install(TARGETS seh crash crash_main afx EXPORT TolvaneCrashTargets
        ARCHIVE DESTINATION ${TOLVANE_CRASH_LIB_DIR} COMPONENT TolvaneCrash
        INCLUDES DESTINATION ${TOLVANE_CRASH_INCLUDE_DIR})
install(EXPORT TolvaneCrashTargets NAMESPACE TolvaneCrash:: FILE TolvaneCrashTargets-${TOLVANE_CRASH_ARCH}.cmake
        DESTINATION ${TOLVANE_CRASH_CMAKE_DIR} COMPONENT TolvaneCrash)

# The rest is the same for both: the x86 tree installs it, and the x64 tree beside.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()
install(CODE "
  if(EXISTS \"${CMAKE_BINARY_DIR}/x64/cmake_install.cmake\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${CMAKE_BINARY_DIR}/x64\"
                            --prefix \"\${CMAKE_INSTALL_PREFIX}\" --component TolvaneCrash
                    RESULT_VARIABLE installed_x64)
    if(NOT installed_x64 EQUAL 0)
      message(FATAL_ERROR \"Installing the x64 libraries of ${CMAKE_BINARY_DIR}/x64 failed\")
    endif()
  endif()" COMPONENT TolvaneCrash)

# Every header, by pattern, into one folder (crash/'s stage folders included): one added
# to these folders ships without a change here, and a consumer includes it by its name.
file(GLOB_RECURSE TOLVANE_CRASH_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/crash/*.h ${CMAKE_SOURCE_DIR}/seh/*.h
     ${CMAKE_SOURCE_DIR}/afx/*.h)
install(FILES ${TOLVANE_CRASH_HEADERS} DESTINATION ${TOLVANE_CRASH_INCLUDE_DIR} COMPONENT TolvaneCrash)
# The reporter the crash writer starts from beside the program: the 32-bit one serves x64
# programs too (it reads the report as text and sends the dump as bytes, and runs
# wherever either does). And what gives a consumer's program its store entries and
# symbol files (tolvane_crash_symbols).
install(TARGETS Tolvane RUNTIME DESTINATION bin COMPONENT TolvaneCrash)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/CrashSymbols.cmake DESTINATION ${TOLVANE_CRASH_CMAKE_DIR}
        COMPONENT TolvaneCrash)
install(FILES ${TOLVANE_SYMBOL_TOOLS}/symbolstore.py ${TOLVANE_SYMBOL_TOOLS}/breakpadsymbols.py
              ${TOLVANE_SYMBOL_TOOLS}/peimage.py ${TOLVANE_SYMBOL_TOOLS}/cfi.py ${TOLVANE_SYMBOL_TOOLS}/dwarf.py
              ${TOLVANE_SYMBOL_TOOLS}/x64unwind.py
        DESTINATION ${TOLVANE_CRASH_CMAKE_DIR}/symbols COMPONENT TolvaneCrash)

set(TOLVANE_CRASH_REPORTER_PATH bin/Tolvane.exe)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TolvaneCrashConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TolvaneCrashConfig.cmake
                              INSTALL_DESTINATION ${TOLVANE_CRASH_CMAKE_DIR}
                              PATH_VARS TOLVANE_CRASH_REPORTER_PATH)
# One config for both architectures: the version check must not refuse the other's
# pointer size.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TolvaneCrashConfigVersion.cmake
                                 VERSION ${TOLVANE_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/TolvaneCrashConfig.cmake ${CMAKE_BINARY_DIR}/TolvaneCrashConfigVersion.cmake
        DESTINATION ${TOLVANE_CRASH_CMAKE_DIR} COMPONENT TolvaneCrash)
