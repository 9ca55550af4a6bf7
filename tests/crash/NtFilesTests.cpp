// The crash folder and files as the writer makes them at a fault: NT paths gathered
// before it, and NtCreateFile on them.
#include "NtFiles.h"
#include "ReportInputs.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <winternl.h>

#include <string>
#include <vector>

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

// A second name for an open file, as the writer keeps a crash's files.
bool LinkOpenFile(HANDLE hFile, const std::string& linkPath)
{
    struct {
        BOOLEAN bReplaceIfExists;
        HANDLE hRootDirectory;
        ULONG nFileNameLength;
        WCHAR wszFileName[kNtPathSize];
    } link = {};
    MakeNtPath(linkPath.c_str(), link.wszFileName);
    link.nFileNameLength = static_cast<ULONG>(lstrlenW(link.wszFileName) * sizeof(WCHAR));
    IO_STATUS_BLOCK status;
    return NtSetInformationFile(hFile, &status, &link, sizeof(link), FileLinkInformation) >= 0;
}

bool WriteText(HANDLE hFile, const std::string& text)
{
    DWORD dwWritten = 0;
    return WriteFile(hFile, text.data(), static_cast<DWORD>(text.size()), &dwWritten, NULL)
           && dwWritten == text.size();
}

TEST(NtFiles, CrashFileIsNewUnderTheNameAndLeavesTheOldFileToItsOtherLinks)
{
    std::string root = MakeFreshFolder("nt-files");
    std::string path = root + "\\ErrorLog.txt";
    std::string kept = root + "\\kept.txt";
    ASSERT_TRUE(WriteWholeFile(path, std::string(100000, 'o')));
    ASSERT_TRUE(CreateHardLinkA(kept.c_str(), path.c_str(), NULL));
    WCHAR wszPath[kNtPathSize];
    MakeNtPath(path.c_str(), wszPath);

    HANDLE hFile = CreateCrashFileNt(wszPath);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    HANDLE hSecond = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_EQ(INVALID_HANDLE_VALUE, hSecond) << "another opener got in while the report is written";
    if (hSecond != INVALID_HANDLE_VALUE)
        CloseHandle(hSecond);
    EXPECT_TRUE(WriteText(hFile, "new"));
    CloseHandle(hFile);
    EXPECT_EQ("new", ReadWholeFile(path));
    EXPECT_EQ(std::string(100000, 'o'), ReadWholeFile(kept)) << "the earlier file was written into";
    EXPECT_EQ((std::vector<std::string>{"ErrorLog.txt", "kept.txt"}), FolderEntries(root));

    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateCrashFileNt(L""));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateCrashFileNt(NtPathOf(root + "\\missing\\ErrorLog.txt").c_str()));
    ASSERT_TRUE(CreateDirectoryA((root + "\\Crash.dmp").c_str(), NULL));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateDumpFileNt(NtPathOf(root + "\\Crash.dmp").c_str())) << "a folder took it";
    RemoveFolderTree(root);
}

// Another program's crash takes the names while this one still writes: each goes on into
// a file of its own, and the first one's kept link holds all it wrote.
TEST(NtFiles, ASecondWriterTakesTheNameWhileTheFirstWritesOnIntoItsOwnFile)
{
    std::string root = MakeFreshFolder("nt-files");
    struct Opener {
        const char* pszName;
        HANDLE (*pfnCreate)(LPCWSTR);
    } openers[] = {{"ErrorLog.txt", CreateCrashFileNt}, {"Crash.dmp", CreateDumpFileNt}};
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.pszName);
        std::string path = root + "\\" + opener.pszName;
        std::string kept = root + "\\first." + opener.pszName;
        WCHAR wszPath[kNtPathSize];
        MakeNtPath(path.c_str(), wszPath);
        HANDLE hFirst = opener.pfnCreate(wszPath);
        ASSERT_NE(INVALID_HANDLE_VALUE, hFirst);
        ASSERT_TRUE(LinkOpenFile(hFirst, kept));
        EXPECT_TRUE(WriteText(hFirst, "first, "));

        HANDLE hSecond = opener.pfnCreate(wszPath);
        ASSERT_NE(INVALID_HANDLE_VALUE, hSecond) << "the second writer got no file";
        EXPECT_TRUE(WriteText(hSecond, "second"));
        EXPECT_TRUE(WriteText(hFirst, "whole"));
        CloseHandle(hSecond);
        EXPECT_EQ("second", ReadWholeFile(path));
        CloseHandle(hFirst);
        EXPECT_EQ("second", ReadWholeFile(path));
        EXPECT_EQ("first, whole", ReadWholeFile(kept));
    }
    EXPECT_EQ((std::vector<std::string>{"Crash.dmp", "ErrorLog.txt", "first.Crash.dmp", "first.ErrorLog.txt"}),
              FolderEntries(root))
        << "a removed file's name stayed";
    RemoveFolderTree(root);
}

TEST(NtFiles, RemovingANameFreesItAtOnceOrLeavesWhatCantGo)
{
    std::string root = MakeFreshFolder("nt-files");
    std::string path = root + "\\Crash.dmp";
    std::string kept = root + "\\kept.dmp";
    WCHAR wszPath[kNtPathSize];
    MakeNtPath(path.c_str(), wszPath);
    struct Holder {
        const char* pszName;
        DWORD dwShare;  // of a reader holding the file; 0 for none
        bool bFreed;
    } holders[] = {
        {"nobody holds it", 0, true},
        {"a reader that shares its deletion", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"a reader that does not share its deletion", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.pszName);
        ASSERT_TRUE(WriteWholeFile(path, "old"));
        ASSERT_TRUE(CreateHardLinkA(kept.c_str(), path.c_str(), NULL));
        HANDLE hReader = INVALID_HANDLE_VALUE;
        if (holder.dwShare != 0) {
            hReader = CreateFileA(path.c_str(), GENERIC_READ, holder.dwShare, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
            ASSERT_NE(INVALID_HANDLE_VALUE, hReader);
        }
        RemoveNameNt(wszPath);
        EXPECT_EQ(!holder.bFreed, FileExists(path));
        if (hReader != INVALID_HANDLE_VALUE) {
            char szRead[4] = {};
            DWORD dwRead = 0;
            EXPECT_TRUE(ReadFile(hReader, szRead, 3, &dwRead, NULL));
            EXPECT_EQ("old", std::string(szRead, dwRead)) << "the holder lost its file";
            CloseHandle(hReader);
        }
        EXPECT_EQ("old", ReadWholeFile(kept));
        DeleteFileA(path.c_str());
        DeleteFileA(kept.c_str());
        EXPECT_EQ(std::vector<std::string>{}, FolderEntries(root));
    }
    RemoveNameNt(L"");
    RemoveNameNt(wszPath);  // nothing there
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), NULL));
    RemoveNameNt(wszPath);
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
        << "a folder of the name went";
    RemoveFolderTree(root);
}
