#include "ReporterTexts.h"

// A const at namespace scope is private to its file by default; the extern declarations in the
// header, seen first, make these visible to the window's code.
const char kReportNotOpened[] = "The report could not be opened in a text viewer.";
const char kFolderNotOpened[] = "The crash folder could not be opened.";

// The buffer must hold at least one byte, as it is emptied before anything else.
void FormatProgramSentence(const CrashSummary* pSummary, LPSTR pszBuffer, int nSize)
{
    LPCSTR pszUnnamed = "A program has crashed, but Tolvane was not told which one.";
    LPCSTR pszNamed = " has crashed.";
    pszBuffer[0] = '\0';
    if (!pSummary->bHasProgramName) {
        lstrcpynA(pszBuffer, pszUnnamed, nSize);
        return;
    }
    // The name is cut, never the sentence's end, when the buffer is short.
    int nName = nSize - lstrlenA(pszNamed) - 1;
    // No room for even one character of the name: the buffer stays empty.
    if (nName <= 0)
        return;
    // lstrcpynA counts the terminator, hence the + 1. With nSize 20, nName is 20 - 13 - 1 = 6, and
    // "explorer" gives "explor has crashed.", which fills the 20 bytes exactly.
    lstrcpynA(pszBuffer, pSummary->szProgramName, nName + 1);
    lstrcatA(pszBuffer, pszNamed);
}

LPCSTR GetReportNote(const CrashSummary* pSummary)
{
    // Checked first: without paths there is no file whose state could be told.
    if (!pSummary->bPathsKnown)
        return "The temporary folder's path is too long to hold a crash report.";
    switch (pSummary->report) {
    case kReportRead:
        return "";
    case kReportMissing:
        return "No crash report was found at the path below.";
    case kReportUnreadable:
        return "The crash report is there but could not be read; another program may be holding it open.";
    case kReportEmpty:
        return "The crash report is empty.";
    // Leaves the switch for the sentence below, which so also serves a value that has no case.
    case kReportGarbled:
        break;
    }
    return "The crash report does not start with the usual header lines; open it to see what it holds.";
}

LPCSTR GetDumpNote(const CrashSummary* pSummary)
{
    // GetReportNote already tells of the unusable path, so the dump adds nothing.
    if (!pSummary->bPathsKnown)
        return "";
    switch (pSummary->dump) {
    case kDumpPresent:
        return "";
    case kDumpMissing:
        return "The memory dump is missing.";
    case kDumpEmpty:
        break;
    }
    return "The memory dump is empty.";
}
