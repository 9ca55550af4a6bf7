// The report's note for a C++ exception that MSVC-built code threw and nothing caught:
// the thrown type, read from the throw's description that the exception record points
// to, in the words of the note for our own compiler's throws:
//   "Uncaught C++ exception of type std::runtime_error"
#pragma once

#include <windows.h>

// The code of a C++ exception of MSVC-built code, which our own throws are reported with too.
const DWORD kMsvcExceptionCode = 0xE06D7363;

// Fills the buffer with the note, or leaves it empty when the record is no x86 MSVC throw
// (code 0xE06D7363, its runtime's magic, three parameters) or its type can't be read.
// Every address in the record is the program's memory and may be wild: each is read
// under a guard, every string within a bound. A name that can't be undecorated shows as
// decorated; control characters show as '?', and the type is cut at 255 characters.
// Uses no heap.
void FormatMsvcExceptionNote(const EXCEPTION_RECORD* pRecord, LPSTR pszNote, int nSize);
