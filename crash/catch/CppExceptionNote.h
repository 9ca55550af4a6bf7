// The report's note for an uncaught C++ exception: its type and, for a std::exception, its
// what() text, as one line:
//   "Uncaught C++ exception of type std::runtime_error: boom"
//   "Uncaught C++ exception of type int"
#pragma once

#include <windows.h>

// Fills the buffer with the note for the exception being handled, or leaves it empty
// when there is none. For a terminate handler, where that exception is the one nothing
// caught. Control characters show as '?'; the type is cut at 255 characters and the
// text at 511. Uses no heap.
void FormatCppExceptionNote(LPSTR pszNote, int nSize);
