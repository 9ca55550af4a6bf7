// What the upload form tells the collector of the crashed program, taken from ErrorLog.txt:
// its name as the report's first line gives it (before " caused") and that image's
// product version as the module list gives it. The module list lies far behind the
// header, in a report of any size: the file is read in pieces of a few KB, never whole.
#pragma once

#include <windows.h>

const int kProductTextSize = MAX_PATH;

struct ReportProduct {
    char szName[kProductTextSize];     // "" when the first line holds no " caused"
    char szVersion[kProductTextSize];  // "" when no module entry of that name has one
};

// Reads the report at the path, sharing it with every other opener. FALSE when it could
// not be opened or read (both texts are then empty). The texts are as the report holds
// them; the form removes what may not stand in it.
BOOL ReadReportProduct(LPCSTR pszReportPath, ReportProduct* pProduct);
