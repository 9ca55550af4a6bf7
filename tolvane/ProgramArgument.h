// The reporter's one argument: the crashed program's file name, which the crash writer
// passes in double quotes. It is a name to show and nothing more: no path or command
// is ever made from it.
#pragma once

#include <windows.h>

// Copies the program name out of the command line's arguments (the text after the
// reporter's own name) into the buffer, with control characters shown as '?' and cut
// to nSize - 1 chars. A quoted name ends at its closing quote; an unquoted one is the
// whole trimmed text. Returns FALSE, with an empty buffer, when no name is given.
BOOL ParseProgramArgument(LPCSTR pszArguments, LPSTR pszName, int nSize);
