// The crash at hand put into the store. The writer's files have their second names in the
// store already when the writer could make them; otherwise Tolvane copies them, into a
// folder under a name the store does not list, and renames it into place only when both
// copies are whole and the writer's files did not change meanwhile: a Tolvane killed
// during the copy, or a crash written anew during it, leaves nothing that could be sent.
#pragma once

#include <windows.h>

#include "CrashStore.h"

// Fills *pCrash with the store's crash of the writer's two files (those that are there):
// the one already there (the same sizes and write times), or a new whole copy. FALSE,
// with nothing left behind, when a file that is there could not be copied whole.
BOOL StoreCrash(LPCSTR pszStoreFolder, LPCSTR pszReport, LPCSTR pszDump, StoredCrash* pCrash);

// The crash's files in the store become Tolvane's own where they are still also the
// writer's shared names (hard links of one file): a copy takes each link's place. While
// any handle is open on such a file, Wine defers the writer's removal of the shared name
// until it closes, and the next crash could then neither make nor keep its files; a send
// of the crash reads only its own copy. FALSE when a file could not be made its own.
BOOL OwnStoredFiles(const StoredCrash* pCrash);
