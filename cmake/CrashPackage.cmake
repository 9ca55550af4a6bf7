# The crash library as a CMake package for other mingw-w64 projects:
#   cmake --install build --prefix DIR     (the default component, TolvaneCrash)
# A consumer says find_package(TolvaneCrash CONFIG REQUIRED) and links TolvaneCrash::crash
# (or TolvaneCrash::crash_main for a program on the framework subset); the imported
# targets carry the guard library, the framework subset, the system libraries and the
# link option that pulls WinMain out of crash_main.
include(CMakePackageConfigHelpers)

set(TOLVANE_CRASH_CMAKE_DIR lib/cmake/TolvaneCrash)
set(TOLVANE_CRASH_INCLUDE_DIR include/TolvaneCrash)

install(TARGETS seh crash crash_main afx EXPORT TolvaneCrashTargets
        ARCHIVE DESTINATION lib COMPONENT TolvaneCrash
        INCLUDES DESTINATION ${TOLVANE_CRASH_INCLUDE_DIR})
# Every header, by pattern: one added to these folders ships without a change here.
foreach(dir crash seh afx)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/ DESTINATION ${TOLVANE_CRASH_INCLUDE_DIR}
          COMPONENT TolvaneCrash FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT TolvaneCrashTargets NAMESPACE TolvaneCrash:: DESTINATION ${TOLVANE_CRASH_CMAKE_DIR}
        COMPONENT TolvaneCrash)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TolvaneCrashConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TolvaneCrashConfig.cmake
                              INSTALL_DESTINATION ${TOLVANE_CRASH_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TolvaneCrashConfigVersion.cmake
                                 VERSION ${TOLVANE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TolvaneCrashConfig.cmake ${CMAKE_BINARY_DIR}/TolvaneCrashConfigVersion.cmake
        DESTINATION ${TOLVANE_CRASH_CMAKE_DIR} COMPONENT TolvaneCrash)
