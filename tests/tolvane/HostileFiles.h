// Files that any process of the user could leave where Tolvane reads: a report of 100 MB
// made in an instant (sparse where the file system allows: a head, then zeros).
#pragma once

#include <windows.h>

#include <string>

const ULONGLONG kHundredMegabytes = 100ull * 1000 * 1000;

// Writes the head and extends the file to nSize bytes without writing the rest.
bool WriteExtendedFile(const std::string& path, const std::string& head, ULONGLONG nSize);
