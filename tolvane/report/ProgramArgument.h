// The reporter's one argument: the crashed program's file name, which the crash writer
// passes in double quotes. It is a name to show and nothing more: no path or command
// is ever made from it.
#pragma once

#include <windows.h>

// Copies the program name out of the whole command line into the buffer, with control
// characters shown as '?' and cut to nSize - 1 chars. The command line starts with the
// reporter's own path, which the crash writer does not quote and which may hold
// spaces: it is skipped as a quoted text, as pszOwnPath (with or without ".exe"), or
// up to the first blank. A quoted name ends at its closing quote; an unquoted one is
// the whole trimmed rest. Returns FALSE, with an empty buffer, when no name is given.
BOOL ParseProgramArgument(LPCSTR pszCommandLine, LPCSTR pszOwnPath, LPSTR pszName, int nSize);
