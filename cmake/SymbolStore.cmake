# Debug information of the programs goes into the build's symbol store, and what runs
# is the stripped image (scripts/crashanalysis/symbolstore.py holds the store's layout:
# by time stamp and image size, and the debug file by CodeView identifier too;
# breakpadsymbols.py adds the Breakpad symbol file).
# The folder that defines a program calls tolvane_store_symbols for it: the programs
# that ship and the crash hosts whose dumps the tests analyze. GoogleTest programs keep
# their DWARF: nobody analyzes their dumps, and the store would grow by megabytes with
# each of their links.

# lldb-14 reads DWARF 4 from PE images; GCC 12's default DWARF 5 loses it the source
# lines (it cannot read the range lists).
add_compile_options(-gdwarf-4)

set(TOLVANE_SYMBOL_TOOLS ${CMAKE_SOURCE_DIR}/scripts/crashanalysis)
include(${CMAKE_CURRENT_LIST_DIR}/CrashSymbols.cmake)

# Every link here already names its debug file (the top-level link options).
function(tolvane_store_symbols target)
  tolvane_symbol_commands(${target})
endfunction()
