// The crash folder and files as the writer makes them at a fault: NT paths gathered
// before it, and NtCreateFile on them.
#include "NtFiles.h"
#include "ReportInputs.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

std::wstring Wide(const std::string& text)
{
    WCHAR wszText[kNtPathSize * 2] = {};
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wszText, kNtPathSize * 2);
    return wszText;
}

// Prefilling with x means an empty result counts only if MakeNtPath wrote the terminator itself; a
// zeroed buffer would pass even if the call did nothing.
std::wstring NtPathOf(const std::string& dosPath)
{
    WCHAR wszPath[kNtPathSize];
    wmemset(wszPath, L'x', kNtPathSize);
    MakeNtPath(dosPath.c_str(), wszPath);
    return wszPath;
}

}  // namespace

TEST(NtPath, IsTheFullPathBehindTheDosDevicesPrefix)
{
    char szCurrent[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, szCurrent);
    std::string current = szCurrent;
    if (current.back() != '\\')
        current += '\\';
    struct Case {
        std::string dosPath;
        std::wstring ntPath;
    };
    const Case kCases[] = {
        {"C:\\users\\me\\Temp\\Pendrel\\Crash\\ErrorLog.txt", L"\\??\\C:\\users\\me\\Temp\\Pendrel\\Crash\\ErrorLog.txt"},
        {"Z:\\tmp\\a b\\..\\c\\Crash.dmp", L"\\??\\Z:\\tmp\\c\\Crash.dmp"},
        {"\\\\server\\share\\Temp\\Pendrel\\", L"\\??\\UNC\\server\\share\\Temp\\Pendrel\\"},
        {"\\\\?\\C:\\Temp\\Pendrel\\", L"\\??\\C:\\Temp\\Pendrel\\"},
        {"relative\\Pendrel", Wide("\\??\\" + current + "relative\\Pendrel")},
        {"\\Pendrel\\", Wide("\\??\\" + current.substr(0, 2) + "\\Pendrel\\")},
        {"", L""},
        // Longer than the DOS form may be: no cut path that names another file.
        {"C:\\" + std::string(MAX_PATH, 'd'), L""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dosPath);
        EXPECT_EQ(c.ntPath, NtPathOf(c.dosPath));
    }
}

TEST(NtFiles, FolderIsMadeOnceAndAFileInItsPlaceIsNoFolder)
{
    std::string root = MakeFreshFolder("nt-files");
    std::string folder = root + "\\Pendrel";
    WCHAR wszFolder[kNtPathSize];
    MakeNtPath(folder.c_str(), wszFolder);
    EXPECT_TRUE(EnsureFolderNt(wszFolder));
    // Masked because the folder may carry other attribute bits besides the directory one.
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(EnsureFolderNt(wszFolder)) << "an existing folder is kept";

    // A plain file already has the name, so a bare "name exists" answer from the system must not
    // count as success.
    std::string file = root + "\\NotAFolder";
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    WCHAR wszFile[kNtPathSize];
    MakeNtPath(file.c_str(), wszFile);
    EXPECT_FALSE(EnsureFolderNt(wszFile));
    EXPECT_FALSE(EnsureFolderNt(L""));
    EXPECT_FALSE(EnsureFolderNt(NtPathOf(root + "\\missing\\below").c_str())) << "parents are not made";
    RemoveFolderTree(root);
}

TEST(NtFiles, CrashFileReplacesALongerOneAndSharesWithNobody)
{
    std::string root = MakeFreshFolder("nt-files");
    std::string path = root + "\\ErrorLog.txt";
    // The old content is far longer than the three new bytes: if the file were opened without
    // truncation, the read below would return "new" followed by thousands of o's.
    ASSERT_TRUE(WriteWholeFile(path, std::string(100000, 'o')));
    WCHAR wszPath[kNtPathSize];
    MakeNtPath(path.c_str(), wszPath);

    HANDLE hFile = CreateCrashFileNt(wszPath);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    // This opener offers to share both reading and writing, so a refusal can come only from the
    // sharing mode of the handle already open.
    HANDLE hSecond = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_EQ(INVALID_HANDLE_VALUE, hSecond) << "another opener got in while the report is written";
    if (hSecond != INVALID_HANDLE_VALUE)
        CloseHandle(hSecond);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateCrashFileNt(wszPath)) << "a second writer got in";
    DWORD dwWritten = 0;
    EXPECT_TRUE(WriteFile(hFile, "new", 3, &dwWritten, NULL));
    // Closed before reading back, since the open handle would shut out ReadWholeFile as it did the
    // opener above.
    CloseHandle(hFile);
    EXPECT_EQ("new", ReadWholeFile(path));

    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateCrashFileNt(L""));
    // The temporary wstring lives until the end of the full expression, so its c_str() stays valid
    // during the call.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateCrashFileNt(NtPathOf(root + "\\missing\\ErrorLog.txt").c_str()));
    RemoveFolderTree(root);
}
