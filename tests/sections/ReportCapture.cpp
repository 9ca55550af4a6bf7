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

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}
