#include "ReportOutput.h"

namespace {

const int kReportBufferSize = 8192;
// Formatting never starts beyond this offset, so a 1024-byte piece always fits.
const int kFlushThreshold = 7168;
// wvsprintfA stores at most 1024 bytes, the terminator included.
const int kMaxPieceLength = 1023;

// No heap here: the heap may be what is broken.
char g_szReportBuffer[kReportBufferSize];
int g_nReportFill;

void WriteReportBuffer(HANDLE hReportFile)
{
    DWORD dwWritten = 0;
    WriteFile(hReportFile, g_szReportBuffer, lstrlenA(g_szReportBuffer), &dwWritten, NULL);
    g_nReportFill = 0;
}

}  // namespace

int ReportPrintf(HANDLE hReportFile, LPCSTR pszFormat, ...)
{
    if (g_nReportFill > kFlushThreshold)
        WriteReportBuffer(hReportFile);

    va_list args;
    va_start(args, pszFormat);
    int nAdded = wvsprintfA(g_szReportBuffer + g_nReportFill, pszFormat, args);
    va_end(args);

    // Wine answers 1024 for a piece cut to 1023 characters (its text is right and
    // terminated); counting the terminator would leave it inside the report's text.
    if (nAdded > kMaxPieceLength)
        nAdded = lstrlenA(g_szReportBuffer + g_nReportFill);

    g_nReportFill += nAdded;
    return nAdded;
}

void ReportFlush(HANDLE hReportFile)
{
    if (g_nReportFill <= 0)
        return;
    WriteReportBuffer(hReportFile);
}
