#include "ModuleReport.h"

#include "ReportCapture.h"
#include "TestFiles.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<ModuleEntryText> ParseModuleEntries(const std::string& text)
{
    std::vector<ModuleEntryText> entries;
    for (const std::string& line : SplitLines(text)) {
        if (line.rfind("Module ", 0) == 0 && line.size() > 7 && isdigit(static_cast<unsigned char>(line[7]))) {
            entries.push_back(ModuleEntryText());
            entries.back().nNumber = atoi(line.c_str() + 7);
        }
        if (!entries.empty())
            entries.back().lines.push_back(line);
    }
    return entries;
}

ImageHeaderFields ReadImageHeaderFields(const std::string& path)
{
    ImageHeaderFields fields;
    std::string data = testsupport::ReadWholeFile(path);
    auto dword = [&](size_t offset) -> DWORD {
        DWORD value = 0;
        if (offset + 4 <= data.size())
            memcpy(&value, data.data() + offset, 4);
        return value;
    };
    if (data.size() < 0x40 || data[0] != 'M' || data[1] != 'Z')
        return fields;
    size_t nt = dword(0x3C);
    if (dword(nt) != 0x00004550)
        return fields;
    fields.dwTimeDateStamp = dword(nt + 8);
    // PE32 keeps the base as a DWORD at 0x34, PE32+ as a 64-bit word at 0x30.
    if (sizeof(ULONG_PTR) == 8)
        fields.dwImageBase = static_cast<ULONG_PTR>(dword(nt + 0x30) | static_cast<ULONGLONG>(dword(nt + 0x34)) << 32);
    else
        fields.dwImageBase = dword(nt + 0x34);
    fields.dwSizeOfImage = dword(nt + 0x50);
    fields.dwCheckSum = dword(nt + 0x58);
    fields.bRead = true;
    return fields;
}

std::string ExpectedHeaderLine(const ImageHeaderFields& fields)
{
    char sz[128];
    snprintf(sz, sizeof(sz), "Image Base: 0x%s  Image Size: 0x%08lx", HexAddress(fields.dwImageBase).c_str(),
             fields.dwSizeOfImage);
    return sz;
}

std::string ExpectedChecksumLine(const ImageHeaderFields& fields)
{
    char sz[128];
    snprintf(sz, sizeof(sz), "Checksum:   0x%08lx  Time Stamp: 0x%08lx", fields.dwCheckSum, fields.dwTimeDateStamp);
    return sz;
}

std::string ExpectedFileLine(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // For a file that can't be queried the result is a text no writer produces, so the comparison
    // fails and names the path.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return "<" + path + " not found>";
    // Local time, seconds rounded down to even as the DOS format keeps them.
    FILETIME ftLocal = {};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &ftLocal);
    SYSTEMTIME st = {};
    FileTimeToSystemTime(&ftLocal, &st);
    char sz[160];
    // The size is cast to a signed long, so 2 GB and more come out negative. Month, day and hour
    // keep their own widths: "3/7/2024 09:05:02".
    snprintf(sz, sizeof(sz), "File Size:  %-10ld  File Time:  %d/%d/%d %02d:%02d:%02d",
             static_cast<long>(data.nFileSizeLow), st.wMonth, st.wDay, st.wYear, st.wHour, st.wMinute,
             st.wSecond & ~1);
    return sz;
}

std::string ExpectedLoadedAtLine(ULONG_PTR dwHeaderBase, ULONG_PTR dwLoadedAt)
{
    if (dwHeaderBase == dwLoadedAt)
        return "";
    return "Loaded At:  0x" + HexAddress(dwLoadedAt);
}

std::string HexAddress(ULONG_PTR nAddress)
{
    char sz[24];
    snprintf(sz, sizeof(sz), "%0*llx", static_cast<int>(2 * sizeof(ULONG_PTR)),
             static_cast<unsigned long long>(nAddress));
    return sz;
}

// Takes the lines by value, so the caller's own entry keeps its optional line.
std::vector<std::string> WithoutLoadedAtLine(std::vector<std::string> lines)
{
    if (!LoadedAtLineOf(lines).empty())
        lines.erase(lines.begin() + 3);
    return lines;
}

// Gives an empty text when index 3 is some other line or doesn't exist, which equals what
// ExpectedLoadedAtLine returns for equal bases.
std::string LoadedAtLineOf(const std::vector<std::string>& lines)
{
    return lines.size() > 3 && lines[3].rfind("Loaded At:  ", 0) == 0 ? lines[3] : "";
}

ULONG_PTR ShownImageBase(const std::vector<std::string>& lines)
{
    const std::string prefix = "Image Base: 0x";
    if (lines.size() < 3 || lines[2].rfind(prefix, 0) != 0)
        return 0;
    return static_cast<ULONG_PTR>(strtoull(lines[2].substr(prefix.size(), 2 * sizeof(ULONG_PTR)).c_str(), NULL, 16));
}

std::vector<LoadedImage> EnumerateImages()
{
    HMODULE modules[1024];
    DWORD dwNeeded = 0;
    std::vector<LoadedImage> images;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &dwNeeded))
        return images;
    for (DWORD i = 0; i < dwNeeded / sizeof(HMODULE) && i < 1024; ++i) {
        char szPath[MAX_PATH] = {};
        GetModuleFileNameA(modules[i], szPath, MAX_PATH);
        images.push_back({reinterpret_cast<ULONG_PTR>(modules[i]), szPath});
    }
    std::sort(images.begin(), images.end(),
              [](const LoadedImage& a, const LoadedImage& b) { return a.dwBase < b.dwBase; });
    return images;
}

std::vector<std::string> ExpectedVersionLines(const std::string& path)
{
    std::string company, product, description;
    WORD wFile[4] = {}, wProduct[4] = {};
    DWORD dwHandle = 0;
    DWORD dwSize = GetFileVersionInfoSizeA(path.c_str(), &dwHandle);
    // One byte more than needed, so the block isn't empty even when there is no version resource.
    std::vector<char> block(dwSize + 1);
    if (dwSize && GetFileVersionInfoA(path.c_str(), 0, dwSize, block.data())) {
        void* pValue = nullptr;
        UINT uLength = 0;
        // Without a complete fixed part everything stays at its default: empty texts and 0.0.0.0.
        if (VerQueryValueA(block.data(), "\\", &pValue, &uLength) && uLength >= sizeof(VS_FIXEDFILEINFO)) {
            const VS_FIXEDFILEINFO* pInfo = static_cast<const VS_FIXEDFILEINFO*>(pValue);
            WORD wParts[8] = {HIWORD(pInfo->dwFileVersionMS),    LOWORD(pInfo->dwFileVersionMS),
                              HIWORD(pInfo->dwFileVersionLS),    LOWORD(pInfo->dwFileVersionLS),
                              HIWORD(pInfo->dwProductVersionMS), LOWORD(pInfo->dwProductVersionMS),
                              HIWORD(pInfo->dwProductVersionLS), LOWORD(pInfo->dwProductVersionLS)};
            memcpy(wFile, wParts, sizeof(wFile));
            memcpy(wProduct, wParts + 4, sizeof(wProduct));
            // The first language and code page pair alone decides which string table is read;
            // 0x0409 and 0x04e4 lead to "\StringFileInfo\040904e4\CompanyName".
            if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &pValue, &uLength) && uLength >= 4) {
                const WORD* pPair = static_cast<const WORD*>(pValue);
                auto text = [&](const char* pszName) {
                    char szQuery[128];
                    snprintf(szQuery, sizeof(szQuery), "\\StringFileInfo\\%04x%04x\\%s", pPair[0], pPair[1], pszName);
                    void* pText = nullptr;
                    UINT uTextLength = 0;
                    if (!VerQueryValueA(block.data(), szQuery, &pText, &uTextLength) || !pText)
                        return std::string();
                    // Texts are expected to be cut at 197 chars.
                    return std::string(static_cast<const char*>(pText)).substr(0, 197);
                };
                company = text("CompanyName");
                product = text("ProductName");
                description = text("FileDescription");
            }
        }
    }
    auto parts = [](const WORD* p) {
        return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." +
               std::to_string(p[3]);
    };
    return {"   Company:    " + company, "   Product:    " + product, "   FileDesc:   " + description,
            "   FileVer:    " + parts(wFile), "   ProdVer:    " + parts(wProduct)};
}
