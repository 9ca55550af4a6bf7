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

#ifdef _WIN64
// GCC's x64 throws are raised through the platform's dispatcher with this code; the
// first parameter is the address of libgcc's unwind header of the thrown exception.
const DWORD kGccThrowCode = 0x20474343;

// The same note for such a raise that no frame took, from the exception header behind
// the unwind header; empty when the record is no throw of libstdc++'s. Every read of the
// record's memory is guarded and bounded. Uses no heap.
void FormatGccThrowNote(const EXCEPTION_RECORD* pRecord, LPSTR pszNote, int nSize);
#endif
