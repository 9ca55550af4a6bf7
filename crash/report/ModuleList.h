// Module list section of the crash report: every image loaded in the process, found by
// walking the address space, with its header fields, file size and time and version
// resource. No heap and no lock: the paths come from the loader's list, the versions from
// the images' mappings, the file's size and time through its NT path.
#pragma once

#include <windows.h>

// Walks the whole 32-bit address space with the platform's page size.
void WriteModuleList(HANDLE hReportFile);

// The walk with the page size given: every committed allocation is offered to
// WriteModuleEntry once, in address order; numbers advance only for whole entries.
void WriteModuleWalk(HANDLE hReportFile, DWORD dwPageSize);

// Writes the entry of the image at pImageBase. FALSE, with nothing written, when the
// base is no loaded image; FALSE too when a fault cut the entry short (the lines
// written so far stay).
BOOL WriteModuleEntry(HANDLE hReportFile, void* pImageBase, int nModule);

// Line 5 of an entry: the file's size and last-write time text.
void WriteModuleFileLine(HANDLE hReportFile, DWORD dwFileSize, LPCSTR pszFileTime);
