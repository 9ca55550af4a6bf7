/*
 * Hands a report writer a fresh file and returns what reached it; the flush must precede the close
 * and the read, or buffered text would be missing.
 */
#include "ReportCapture.h"

#include "ReportOutput.h"
#include "TestFiles.h"

std::string CaptureReport(const std::function<void(HANDLE)>& write)
{
    std::string path = testsupport::MakeFreshFolder("sections") + "\\report.txt";
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return "<report file could not be created>";
    write(hFile);
    ReportFlush(hFile);
    CloseHandle(hFile);
    return testsupport::ReadWholeFile(path);
}

