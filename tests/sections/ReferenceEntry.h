// The module entry as the first module list wrote it, for comparison: the path from
// GetModuleFileNameA, the file's size and time from CreateFileA, the version lines from
// CFileVersionReader. The crash path no longer uses these (they take the heap); the
// tests hold its entries to the same bytes (and one line added since: where an image the
// loader moved lies).
#pragma once

#include <windows.h>

#include <string>

// The entry's text for the image at pImageBase; "" where that writer wrote nothing.
std::string ReferenceModuleEntry(void* pImageBase, int nModule);
