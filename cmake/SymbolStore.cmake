# Debug information of the programs goes into the build's symbol store, and what runs
# is the stripped image (scripts/crashanalysis/symbolstore.py holds the store's layout:
# by time stamp and image size, and the debug file by CodeView identifier too).
# The folder that defines a program calls tolvane_store_symbols for it: the programs
# that ship and the crash hosts whose dumps the tests analyze. GoogleTest programs keep
# their DWARF: nobody analyzes their dumps, and the store would grow by megabytes with
# each of their links.

# lldb-14 reads DWARF 4 from PE images; GCC 12's default DWARF 5 loses it the source
# lines (it cannot read the range lists).
add_compile_options(-gdwarf-4)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOLVANE_SYMBOL_STORE ${CMAKE_BINARY_DIR}/symbols CACHE PATH "Where the build stores the programs' debug files")
set(TOLVANE_SYMBOL_TOOL ${CMAKE_SOURCE_DIR}/scripts/crashanalysis/symbolstore.py)

# Splits the program after each link: stripped in place, image and DWARF in the store.
# The CodeView record that --build-id gives every link survives the split in both.
function(tolvane_store_symbols target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} -B ${TOLVANE_SYMBOL_TOOL} add ${CMAKE_OBJCOPY}
            $<TARGET_FILE:${target}> ${TOLVANE_SYMBOL_STORE}
    VERBATIM)
endfunction()
