// The images loaded in the process as the loader's own list holds them, read without the
// loader lock and without the heap.
#pragma once

#include <windows.h>

// The full path of the image loaded at pBase, as the loader list holds it, in the ANSI
// code page (as GetModuleFileNameA gives it); pBase NULL names the executable. FALSE,
// with "" in the buffer, when no loaded image starts there or the path does not fit into
// nSize chars.
BOOL GetLoadedImagePath(const void* pBase, LPSTR pszPath, int nSize);
