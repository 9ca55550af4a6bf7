# tolvane_crash_symbols(TARGET): after each link of the program, its debug file and its
# Breakpad symbol file go into the symbol store, and the program is stripped in place.
# The store (TOLVANE_SYMBOL_STORE, by default <build>/symbols) holds, for each build:
#   <file>/<time stamp><image size>/<file> and <file>.debug   the image and its DWARF
#   <file>.debug/<CodeView identifier>/<file>.debug             the DWARF, by identifier
#   <name>.pdb/<CodeView identifier>/<name>.sym                 what Breakpad's processor
#                                                               and the collectors read
# The debug files carry the running program's time stamp and image size (its code
# identifier) and CodeView identifier; no PDB is kept.
# The project includes this file from cmake/SymbolStore.cmake, the installed package from
# its config file; TOLVANE_SYMBOL_TOOLS names the folder of the scripts that do the work.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOLVANE_SYMBOL_STORE ${CMAKE_BINARY_DIR}/symbols CACHE PATH "Where the build stores the programs' debug files")

# The store's entries of a program whose link already names its debug file.
# GNU ld's PDB beside the link carries the program's debug identifier but holds next to
# nothing that a PDB reader can read; a collector given the build folder would prefer it
# to the symbol file, so it is removed: where the link ran, the target's folder
# (Makefiles) or the build's (Ninja).
function(tolvane_symbol_commands target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_CURRENT_BINARY_DIR}/$<TARGET_FILE_BASE_NAME:${target}>.pdb
            ${CMAKE_BINARY_DIR}/$<TARGET_FILE_BASE_NAME:${target}>.pdb
    COMMAND ${Python3_EXECUTABLE} -B ${TOLVANE_SYMBOL_TOOLS}/symbolstore.py add ${CMAKE_OBJCOPY}
            $<TARGET_FILE:${target}> ${TOLVANE_SYMBOL_STORE}
    COMMAND ${Python3_EXECUTABLE} -B ${TOLVANE_SYMBOL_TOOLS}/breakpadsymbols.py add
            $<TARGET_FILE:${target}> ${TOLVANE_SYMBOL_STORE}
    VERBATIM)
endfunction()

function(tolvane_crash_symbols target)
  # DWARF 4: the symbol writer and lldb-14 read it (GCC 12 writes 5 by default).
  target_compile_options(${target} PRIVATE -gdwarf-4)
  # A CodeView record with an identifier and the debug file's name, which Breakpad's
  # symbol lookup needs: "<name>.pdb" alone, no build-machine folder in the image.
  target_link_options(${target} PRIVATE -Wl,--build-id "-Wl,--pdb=$<TARGET_FILE_BASE_NAME:${target}>.pdb")
  tolvane_symbol_commands(${target})
endfunction()
