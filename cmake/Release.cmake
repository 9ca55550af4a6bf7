# The release for Windows users (scripts/package.sh makes the archives from it):
#   cmake --install build --component release --prefix DIR
#   cmake --install build/x64 --component release --prefix DIR
# put the stripped TolvaneTest.exe, TolvaneTest64.exe and Tolvane.exe side by side with
# README.txt and LICENSE.txt, in CR LF for Notepad. The version is the program's version
# block's.
file(STRINGS ${CMAKE_SOURCE_DIR}/res/TolvaneTest.rc TOLVANE_FILEVERSION REGEX "^ *FILEVERSION ")
string(REGEX REPLACE "^ *FILEVERSION *([0-9]+) *, *([0-9]+) *, *([0-9]+) *, *([0-9]+).*$" "\\1.\\2.\\3.\\4"
       TOLVANE_VERSION "${TOLVANE_FILEVERSION}")
if(NOT TOLVANE_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "No FILEVERSION in res/TolvaneTest.rc")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/release/version.txt "${TOLVANE_VERSION}\n")

# The x64 tree gives only its program: the 32-bit Tolvane serves both (it reads the report
# as text and sends the dump as bytes, and runs on every Windows that either program runs on).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  install(TARGETS TolvaneTest RUNTIME DESTINATION . COMPONENT release EXCLUDE_FROM_ALL)
  return()
endif()

configure_file(${CMAKE_SOURCE_DIR}/docs/release/README.txt.in ${CMAKE_BINARY_DIR}/release/README.txt
               @ONLY NEWLINE_STYLE WIN32)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE.txt ${CMAKE_BINARY_DIR}/release/LICENSE.txt @ONLY NEWLINE_STYLE WIN32)

install(TARGETS TolvaneTest Tolvane RUNTIME DESTINATION . COMPONENT release EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/release/README.txt ${CMAKE_BINARY_DIR}/release/LICENSE.txt
        DESTINATION . COMPONENT release EXCLUDE_FROM_ALL)
