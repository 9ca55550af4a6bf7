#include "ModuleList.h"

#include "ModuleReport.h"
#include "ReferenceEntry.h"
#include "ReportCapture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

std::string ModuleListText()
{
    return CaptureReport([](HANDLE hFile) { WriteModuleList(hFile); });
}

const ModuleEntryText* FindEntry(const std::vector<ModuleEntryText>& entries, const std::string& path)
{
    for (const ModuleEntryText& entry : entries) {
        if (entry.lines.size() > 1 && lstrcmpiA(entry.lines[1].c_str(), path.c_str()) == 0)
            return &entry;
    }
    return nullptr;
}

// A library of the tests' own, loaded for one test and unloaded after it.
class LoadedFixture {
public:
    explicit LoadedFixture(const char* pszName)
        : m_path(testsupport::ProgramPath(pszName)), m_hModule(LoadLibraryA(m_path.c_str()))
    {
    }
    // A failed load leaves the handle NULL and nothing to free; tests check Module() before they
    // use the fixture.
    ~LoadedFixture()
    {
        if (m_hModule)
            FreeLibrary(m_hModule);
    }
    LoadedFixture(const LoadedFixture&) = delete;
    LoadedFixture& operator=(const LoadedFixture&) = delete;

    HMODULE Module() const { return m_hModule; }
    // The path as the loader reports it.
    std::string LoadedPath() const
    {
        char szPath[MAX_PATH] = {};
        GetModuleFileNameA(m_hModule, szPath, MAX_PATH);
        return szPath;
    }

private:
    // Has to stay declared before m_hModule: members are initialised in this order, and the load
    // reads m_path.
    std::string m_path;
    HMODULE m_hModule;
};

std::wstring Widen(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    // The count includes the terminator, because the source length is -1; the - 1 takes it off
    // again.
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1);
    return wide;
}

// A copy of VerEnglish.dll whose full path has nLength chars, in folders below a fresh
// one; pszInsert names the first of them. Made through "\\?\" paths, which have no
// MAX_PATH limit. Empty when the copy failed.
std::wstring MakeFixtureCopy(size_t nLength, const wchar_t* pszInsert)
{
    std::wstring folder = Widen(testsupport::MakeFreshFolder("pathlength")) + L"\\" + pszInsert;
    CreateDirectoryW((L"\\\\?\\" + folder).c_str(), NULL);
    // Each round adds 101 chars, which keeps every folder name far below the usual 255-char limit
    // of one name. It stops once 120 or fewer remain for the separator and the file's name.
    while (nLength > folder.size() + 120) {
        folder += L"\\" + std::wstring(100, L'd');
        CreateDirectoryW((L"\\\\?\\" + folder).c_str(), NULL);
    }
    // The file's part needs at least 6 chars: a separator, one 'f' and ".dll".
    if (nLength < folder.size() + 6)
        return L"";
    // The 5 taken off are the separator and ".dll". For nLength 300 and a first folder of 60 chars
    // the loop goes to 161 and then 262, so 33 'f's follow: 262 + 1 + 33 + 4 = 300.
    std::wstring path = folder + L"\\" + std::wstring(nLength - folder.size() - 5, L'f') + L".dll";
    std::wstring source = Widen(testsupport::ProgramPath("VerEnglish.dll"));
    if (!CopyFileW((L"\\\\?\\" + source).c_str(), (L"\\\\?\\" + path).c_str(), FALSE))
        return L"";
    return path;
}

// Makes the mapped image's first pages writable for one test and puts them back after.
class WritableHeaders {
public:
    explicit WritableHeaders(HMODULE hModule, DWORD dwBytes)
        : m_pImage(reinterpret_cast<BYTE*>(hModule)), m_dwBytes(dwBytes), m_dwOld(0)
    {
        // VirtualProtect reports the old protection of the first page only, and the destructor
        // gives that to the whole range. With the 4096 bytes used here the range is a single page.
        m_bDone = VirtualProtect(m_pImage, m_dwBytes, PAGE_READWRITE, &m_dwOld);
    }
    ~WritableHeaders()
    {
        // The call fails without a place for the old protection, so m_dwOld is passed again
        // although its new value isn't needed.
        if (m_bDone)
            VirtualProtect(m_pImage, m_dwBytes, m_dwOld, &m_dwOld);
    }
    WritableHeaders(const WritableHeaders&) = delete;
    WritableHeaders& operator=(const WritableHeaders&) = delete;
    BOOL Done() const { return m_bDone; }

private:
    BYTE* m_pImage;
    DWORD m_dwBytes;
    DWORD m_dwOld;
    BOOL m_bDone;
};

// Drops the writer's return value; tests that care about it call WriteModuleEntry inside their own
// capture.
std::string EntryText(void* pImage, int nModule)
{
    return CaptureReport([&](HANDLE hFile) { WriteModuleEntry(hFile, pImage, nModule); });
}

}  // namespace

TEST(ModuleEntry, EveryImageOfTheProcessGetsTheFirstWritersBytes)
{
    // Held by pointer because a LoadedFixture can be neither copied nor moved. All of them stay
    // loaded until the test ends, so the images listed below remain valid.
    std::vector<std::unique_ptr<LoadedFixture>> fixtures;
    for (const char* pszName : {"VerEnglish.dll", "VerGerman.dll", "VerSecondTable.dll", "VerLongCompany.dll",
                                "VerOverlong.dll", "VerShortTranslation.dll", "VerShortFixedInfo.dll", "VerNone.dll",
                                "VerMoved.dll"})
        fixtures.push_back(std::make_unique<LoadedFixture>(pszName));
    std::vector<LoadedImage> images = EnumerateImages();
    ASSERT_GE(images.size(), 12u);
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].path);
        void* pImage = reinterpret_cast<void*>(images[i].dwBase);
        std::string expected = ReferenceModuleEntry(pImage, static_cast<int>(i + 1));
        // Twelve lines are the heading, path, base, checksum, file line, version heading, five
        // version lines and the empty one. Checking the reference first makes sure that two
        // equally empty texts can't pass.
        ASSERT_EQ(12u, WithoutLoadedAtLine(SplitLines(expected)).size()) << expected;
        EXPECT_EQ(expected, EntryText(pImage, static_cast<int>(i + 1)));
    }
}

TEST(ModuleEntry, PathsOfEveryLengthAndCodePageGetTheFirstWritersBytes)
{
    // Up to 260 chars the file was opened (Wine's limit of the ANSI file functions); up
    // to 517 the version was found by the path; a longer one was cut at 518 chars. A char
    // outside the code page shows as '?', and that path named no file.
    struct Case {
        size_t nLength;
        const wchar_t* pszFolder;
        // False where the file line shows size 0 and an empty time.
        bool bFileFacts;
        bool bVersion;
    };
    const Case kCases[] = {
        {120, L"plain", true, true},          {259, L"plain", true, true},
        {260, L"plain", true, true},          {261, L"plain", false, true},
        {300, L"plain", false, true},         {517, L"plain", false, true},
        {518, L"plain", false, true},         {519, L"plain", false, false},
        {600, L"plain", false, false},        {120, L"caf\u00e9", true, true},
        {120, L"\u0416\u0443\u043a", false, false}, {300, L"\u65e5\u672c", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nLength) + " chars");
        // The length counts the full path without the "\\?\" prefix used to create the file.
        std::wstring path = MakeFixtureCopy(c.nLength, c.pszFolder);
        ASSERT_EQ(c.nLength, path.size());
        HMODULE hModule = LoadLibraryW(path.c_str());
        ASSERT_NE(nullptr, hModule) << GetLastError();
        // Both texts are taken while the library is loaded, and it is freed before any check can
        // leave the loop.
        std::string expected = ReferenceModuleEntry(hModule, 4);
        std::string text = EntryText(hModule, 4);
        FreeLibrary(hModule);
        EXPECT_EQ(expected, text);
        std::vector<std::string> lines = SplitLines(text);
        ASSERT_EQ(12u, lines.size());
        // The path line follows the real length up to 518 chars: 517 shows whole, while 519 and
        // 600 both show 518.
        EXPECT_EQ(c.nLength < 518 ? c.nLength : 518, lines[1].size());
        EXPECT_EQ(c.bFileFacts, lines[4] != "File Size:  0           File Time:  ") << lines[4];
        EXPECT_EQ(c.bVersion ? "   FileVer:    1.2.3.4" : "   FileVer:    0.0.0.0", lines[9]);
    }
}

TEST(ModuleEntry, HeldFilesAndOverwrittenHeadersGetTheFirstWritersBytes)
{
    // What each case does to the loaded VerEnglish.dll, and undoes after.
    struct Case {
        const char* pszName;
        // Makes the change and returns the function that takes it back.
        std::function<std::function<void()>(HMODULE)> apply;
        size_t nLines;
    };
    // The undo function runs after this lambda has returned, so it captures the address and the
    // old value by copy.
    auto poke = [](BYTE* pAt, DWORD dwValue) {
        DWORD dwOld = *reinterpret_cast<DWORD*>(pAt);
        *reinterpret_cast<DWORD*>(pAt) = dwValue;
        return std::function<void()>([=] { *reinterpret_cast<DWORD*>(pAt) = dwOld; });
    };
    // The NT headers' offset is at 0x3C. From there 24 bytes are the signature (4) and the file
    // header (20), 96 the fixed part of the 32-bit optional header, and each data directory takes
    // 8. The resource directory has index 2, so its entry lies 136 bytes into the NT headers.
    auto resourceEntry = [](HMODULE hModule) {
        BYTE* pImage = reinterpret_cast<BYTE*>(hModule);
        return pImage + *reinterpret_cast<LONG*>(pImage + 0x3C) + 24 + 96 + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE;
    };
    // In the fourth case, going back over two directories and 4 more bytes reaches the count of
    // directories; a count of 2 leaves the resource directory, index 2, just outside. In the last,
    // 0x00905858 lies in memory as 58 58 90 00, which puts "XX" where "MZ" was, and the entry then
    // has no lines at all.
    const Case kCases[] = {
        {"file held without sharing",
         [](HMODULE hModule) {
             char szPath[MAX_PATH] = {};
             GetModuleFileNameA(hModule, szPath, MAX_PATH);
             // Share mode 0 makes any further open of the file fail until the handle is closed.
             HANDLE hHeld = CreateFileA(szPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
             EXPECT_NE(INVALID_HANDLE_VALUE, hHeld);
             return std::function<void()>([=] { CloseHandle(hHeld); });
         },
         12},
        {"resource directory gone", [&](HMODULE hModule) { return poke(resourceEntry(hModule), 0); }, 12},
        {"resource directory outside the image",
         [&](HMODULE hModule) { return poke(resourceEntry(hModule), 0x7FFF0000); }, 12},
        {"fewer data directories than the resource's",
         [&](HMODULE hModule) { return poke(resourceEntry(hModule) - 4 - 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE, 2); },
         12},
        {"MZ signature gone", [&](HMODULE hModule) { return poke(reinterpret_cast<BYTE*>(hModule), 0x00905858); }, 0},
    };
    LoadedFixture fixture("VerEnglish.dll");
    ASSERT_NE(nullptr, fixture.Module());
    // Declared after fixture, so it is destroyed first and restores the protection while the image
    // is still mapped.
    WritableHeaders headers(fixture.Module(), 4096);
    ASSERT_TRUE(headers.Done());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        std::function<void()> undo = c.apply(fixture.Module());
        std::string expected = ReferenceModuleEntry(fixture.Module(), 3);
        std::string text = EntryText(fixture.Module(), 3);
        // Undone before the comparison, so each case starts from the intact image.
        undo();
        EXPECT_EQ(expected, text);
        EXPECT_EQ(c.nLines, SplitLines(text).size());
    }
}

TEST(ModuleEntry, FileLinePadsTheSizeToTenAndShowsLargeSizesNegative)
{
    // The size is left-aligned in ten places and printed as a signed number: 0xC0000000 is
    // 3221225472, less 4294967296 gives -1073741824. That and -2147483648 take eleven places and
    // push the time one column to the right.
    struct Case {
        DWORD dwSize;
        const char* pszTime;
        const char* pszExpected;
    };
    const Case kCases[] = {
        {4096, "3/7/2024 09:05:02", "File Size:  4096        File Time:  3/7/2024 09:05:02\r\n"},
        {0, "", "File Size:  0           File Time:  \r\n"},
        {1234567890, "1/1/2000 00:00:00", "File Size:  1234567890  File Time:  1/1/2000 00:00:00\r\n"},
        {0x80000000u, "", "File Size:  -2147483648  File Time:  \r\n"},
        {0xC0000000u, "", "File Size:  -1073741824  File Time:  \r\n"},
        {0xFFFFFFFFu, "", "File Size:  -1          File Time:  \r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszExpected);
        EXPECT_EQ(c.pszExpected,
                  CaptureReport([&](HANDLE hFile) { WriteModuleFileLine(hFile, c.dwSize, c.pszTime); }));
    }
}

TEST(ModuleEntry, WritesHeaderFieldsFileFactsAndVersionOfAnImage)
{
    LoadedFixture fixture("VerEnglish.dll");
    ASSERT_NE(nullptr, fixture.Module());
    std::string text = CaptureReport([&](HANDLE hFile) { EXPECT_TRUE(WriteModuleEntry(hFile, fixture.Module(), 7)); });
    std::string path = fixture.LoadedPath();
    ImageHeaderFields fields = ReadImageHeaderFields(path);
    ASSERT_TRUE(fields.bRead);
    ASSERT_EQ(fields.dwImageBase, reinterpret_cast<ULONG_PTR>(fixture.Module())) << "not at its preferred base";
    EXPECT_EQ("Module 7\r\n" + path + "\r\n" + ExpectedHeaderLine(fields) + "\r\n" + ExpectedChecksumLine(fields) +
                  "\r\n" + ExpectedFileLine(path) + "\r\n" +
                  "Version Information:\r\n"
                  "   Company:    Example Team\r\n"
                  "   Product:    Tolvane fixtures\r\n"
                  "   FileDesc:   Version fixture, English\r\n"
                  "   FileVer:    1.2.3.4\r\n"
                  "   ProdVer:    5.6.7.8\r\n"
                  "\r\n",
              text);
}

TEST(ModuleEntry, ImageAwayFromItsPreferredBaseSaysWhereItIsLoaded)
{
    // It wants the executable's base, so the loader puts it elsewhere.
    LoadedFixture fixture("VerMoved.dll");
    ASSERT_NE(nullptr, fixture.Module());
    std::string path = fixture.LoadedPath();
    ImageHeaderFields fields = ReadImageHeaderFields(path);
    ASSERT_TRUE(fields.bRead);
    ASSERT_EQ(0x00400000u, fields.dwImageBase);
    ULONG_PTR dwLoadedAt = reinterpret_cast<ULONG_PTR>(fixture.Module());
    ASSERT_NE(fields.dwImageBase, dwLoadedAt);
    std::string szLoadedAt = "Loaded At:  0x" + HexAddress(dwLoadedAt) + "\r\n";
    std::string text = CaptureReport([&](HANDLE hFile) { EXPECT_TRUE(WriteModuleEntry(hFile, fixture.Module(), 2)); });
    EXPECT_EQ("Module 2\r\n" + path + "\r\n" + ExpectedHeaderLine(fields) + "\r\n" + szLoadedAt +
                  ExpectedChecksumLine(fields) + "\r\n" + ExpectedFileLine(path) + "\r\n" +
                  "Version Information:\r\n"
                  "   Company:    Example Team\r\n"
                  "   Product:    Tolvane fixtures\r\n"
                  "   FileDesc:   Version fixture, English\r\n"
                  "   FileVer:    1.2.3.4\r\n"
                  "   ProdVer:    5.6.7.8\r\n"
                  "\r\n",
              text);
}

TEST(ModuleEntry, ImageWithoutVersionResourceShowsEmptyTextsAndZeros)
{
    LoadedFixture fixture("VerNone.dll");
    ASSERT_NE(nullptr, fixture.Module());
    std::vector<std::string> lines = SplitLines(
        CaptureReport([&](HANDLE hFile) { EXPECT_TRUE(WriteModuleEntry(hFile, fixture.Module(), 1)); }));
    // No "Loaded At" line is taken out here, so the fixed indexes below also rely on the image
    // being at its preferred base.
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ("Version Information:", lines[5]);
    EXPECT_EQ("   Company:    ", lines[6]);
    EXPECT_EQ("   Product:    ", lines[7]);
    EXPECT_EQ("   FileDesc:   ", lines[8]);
    EXPECT_EQ("   FileVer:    0.0.0.0", lines[9]);
    EXPECT_EQ("   ProdVer:    0.0.0.0", lines[10]);
    EXPECT_EQ("", lines[11]);
}

TEST(ModuleEntry, MemoryThatIsNoImageIsTurnedAwayWithoutText)
{
    void* pBlock = VirtualAlloc(NULL, 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(nullptr, pBlock);
    // Even with an image's signature at its start, memory the loader does not know is no image.
    memcpy(pBlock, "MZ", 2);
    std::string text = CaptureReport([&](HANDLE hFile) { EXPECT_FALSE(WriteModuleEntry(hFile, pBlock, 1)); });
    EXPECT_EQ("", text);
    VirtualFree(pBlock, 0, MEM_RELEASE);
}

TEST(ModuleList, ListsEveryImageInAddressOrderNumberedWithoutGaps)
{
    LoadedFixture english("VerEnglish.dll");
    LoadedFixture german("VerGerman.dll");
    LoadedFixture moved("VerMoved.dll");
    std::vector<LoadedImage> images = EnumerateImages();
    ASSERT_GE(images.size(), 3u);

    // A committed allocation in a free gap between two images must neither show nor
    // leave a gap in the numbers.
    void* pBetween = nullptr;
    for (size_t i = 0; i + 1 < images.size() && !pBetween; ++i) {
        MEMORY_BASIC_INFORMATION info = {};
        ULONG_PTR dwAddress = images[i].dwBase;
        while (dwAddress < images[i + 1].dwBase && VirtualQuery(reinterpret_cast<void*>(dwAddress), &info, sizeof(info))) {
            if (info.State == MEM_FREE && info.RegionSize >= 0x20000) {
                ULONG_PTR dwAligned = (reinterpret_cast<ULONG_PTR>(info.BaseAddress) + 0xFFFF) & ~static_cast<ULONG_PTR>(0xFFFF);
                pBetween = VirtualAlloc(reinterpret_cast<void*>(dwAligned), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
                break;
            }
            dwAddress = reinterpret_cast<ULONG_PTR>(info.BaseAddress) + info.RegionSize;
        }
    }
    ASSERT_NE(nullptr, pBetween) << "no free gap between two images";

    std::vector<ModuleEntryText> entries = ParseModuleEntries(ModuleListText());
    VirtualFree(pBetween, 0, MEM_RELEASE);

    ASSERT_EQ(images.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(images[i].path);
        EXPECT_EQ(static_cast<int>(i + 1), entries[i].nNumber);
        ASSERT_EQ(12u, WithoutLoadedAtLine(entries[i].lines).size());
        EXPECT_EQ(images[i].path, entries[i].lines[1]);
        EXPECT_EQ("", entries[i].lines.back());
    }
    // Our own images at their preferred base show the fields of their files.
    for (const std::string& name : {std::string("VerEnglish.dll"), std::string("VerGerman.dll")}) {
        SCOPED_TRACE(name);
        const ModuleEntryText* pEntry = FindEntry(entries, testsupport::ProgramPath(name));
        ASSERT_NE(nullptr, pEntry);
        ImageHeaderFields fields = ReadImageHeaderFields(pEntry->lines[1]);
        EXPECT_EQ(ExpectedHeaderLine(fields), pEntry->lines[2]);
        EXPECT_EQ(ExpectedChecksumLine(fields), pEntry->lines[3]);
        EXPECT_EQ(ExpectedFileLine(pEntry->lines[1]), pEntry->lines[4]);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].lines[1]);
        std::vector<std::string> lines = WithoutLoadedAtLine(entries[i].lines);
        // Where the image lies: at the base its header gives, or on the line after it.
        EXPECT_EQ(ExpectedLoadedAtLine(ShownImageBase(lines), images[i].dwBase), LoadedAtLineOf(entries[i].lines));
        ImageHeaderFields fields = ReadImageHeaderFields(lines[1]);
        if (fields.bRead && fields.dwImageBase == images[i].dwBase) {
            EXPECT_EQ(ExpectedHeaderLine(fields), lines[2]);
            EXPECT_EQ(ExpectedChecksumLine(fields), lines[3]);
        }
        EXPECT_EQ(ExpectedFileLine(lines[1]), lines[4]);
        EXPECT_EQ(ExpectedVersionLines(lines[1]), std::vector<std::string>(lines.begin() + 6, lines.begin() + 11));
    }
}

TEST(ModuleList, FaultInAnEntryCutsItAndTheNextRepeatsItsNumber)
{
    LoadedFixture fixture("VerNone.dll");
    ASSERT_NE(nullptr, fixture.Module());
    BYTE* pImage = reinterpret_cast<BYTE*>(fixture.Module());

    // Move the NT headers' view to the end of the image's second page, so that their
    // signature reads and the fields behind it fault on an unreadable third page.
    DWORD dwOldHeader = 0;
    DWORD dwOldSecond = 0;
    DWORD dwOldThird = 0;
    // Both pages must be writable before the offset and the false signature go in.
    ASSERT_TRUE(VirtualProtect(pImage, 4096, PAGE_READWRITE, &dwOldHeader));
    ASSERT_TRUE(VirtualProtect(pImage + 0x1000, 4096, PAGE_EXECUTE_READWRITE, &dwOldSecond));
    // The field at 0x3C says where the NT headers start, and the writer follows it.
    LONG* pLfanew = reinterpret_cast<LONG*>(pImage + 0x3C);
    LONG nOldLfanew = *pLfanew;
    // This is offset 0x1FFC, the last four bytes of the second page. The signature can be read
    // there, while the file header after it begins at 0x2000, on the page about to be closed.
    DWORD* pSignature = reinterpret_cast<DWORD*>(pImage + 0x2000 - 4);
    DWORD dwOldSignature = *pSignature;
    *pSignature = IMAGE_NT_SIGNATURE;
    *pLfanew = 0x2000 - 4;
    ASSERT_TRUE(VirtualProtect(pImage + 0x2000, 4096, PAGE_NOACCESS, &dwOldThird));

    // Only the list itself is written while the image is damaged; the text is parsed after
    // everything is back.
    std::string text = ModuleListText();

    // The values go back while the first two pages are still writable, and only then do those
    // pages get their old protection.
    VirtualProtect(pImage + 0x2000, 4096, dwOldThird, &dwOldThird);
    *pLfanew = nOldLfanew;
    *pSignature = dwOldSignature;
    VirtualProtect(pImage + 0x1000, 4096, dwOldSecond, &dwOldSecond);
    VirtualProtect(pImage, 4096, dwOldHeader, &dwOldHeader);

    std::vector<ModuleEntryText> entries = ParseModuleEntries(text);
    std::string path = fixture.LoadedPath();
    size_t nCut = 0;
    for (; nCut < entries.size(); ++nCut) {
        if (entries[nCut].lines.size() > 1 && entries[nCut].lines[1] == path)
            break;
    }
    // The cut entry needs one after it, otherwise there is no number to compare.
    ASSERT_LT(nCut + 1, entries.size()) << text;
    // Heading and path were written before the fault, and nothing of the header line follows them.
    EXPECT_EQ(2u, entries[nCut].lines.size());
    // An entry that faults doesn't use up its number. With nCut 4, both this entry and the next
    // are "Module 5".
    EXPECT_EQ(entries[nCut].nNumber, entries[nCut + 1].nNumber);
    EXPECT_EQ(static_cast<int>(nCut + 1), entries[nCut].nNumber);
    EXPECT_NE(std::string::npos, text.find("Module " + std::to_string(nCut + 1) + "\r\n" + path + "\r\nModule " +
                                           std::to_string(nCut + 1) + "\r\n"));
}

TEST(ModuleEntry, ImageWhoseFileCannotBeOpenedGetsSizeZeroAndNoTime)
{
    LoadedFixture fixture("VerEnglish.dll");
    ASSERT_NE(nullptr, fixture.Module());
    // Held without sharing, the file can't be opened again while the entry is written.
    HANDLE hHeld = CreateFileA(fixture.LoadedPath().c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    // If the file weren't held, the size and time would be found and the test would say nothing.
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    std::vector<std::string> lines = SplitLines(
        CaptureReport([&](HANDLE hFile) { EXPECT_TRUE(WriteModuleEntry(hFile, fixture.Module(), 2)); }));
    CloseHandle(hHeld);
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ("File Size:  0           File Time:  ", lines[4]);
    // The entry goes on; the version lines are what the platform's version query finds.
    EXPECT_EQ("Version Information:", lines[5]);
    EXPECT_EQ("", lines[11]);
}

TEST(ModuleEntry, ImageWithoutItsSignaturesIsTurnedAway)
{
    LoadedFixture fixture("VerNone.dll");
    ASSERT_NE(nullptr, fixture.Module());
    BYTE* pImage = reinterpret_cast<BYTE*>(fixture.Module());
    // Must lie within the first 4096 bytes, as only that page is made writable below.
    BYTE* pNtSignature = pImage + *reinterpret_cast<LONG*>(pImage + 0x3C);
    DWORD dwOld = 0;
    ASSERT_TRUE(VirtualProtect(pImage, 4096, PAGE_READWRITE, &dwOld));
    // One wrong byte at a time: 'X' over the 'M' of "MZ", then over the 'P' of "PE", with the
    // other signature intact.
    for (BYTE* pSignature : {pImage, pNtSignature}) {
        SCOPED_TRACE(pSignature == pImage ? "MZ" : "PE");
        BYTE bOld = *pSignature;
        *pSignature = 'X';
        // The writer must return FALSE and also leave no heading behind, so it has to check both
        // signatures before its first output.
        std::string text = CaptureReport([&](HANDLE hFile) { EXPECT_FALSE(WriteModuleEntry(hFile, pImage, 3)); });
        *pSignature = bOld;
        EXPECT_EQ("", text);
    }
    VirtualProtect(pImage, 4096, dwOld, &dwOld);
}

TEST(ModuleList, PageSizeAboveOneGigabyteGivesAnEmptyList)
{
    // One gigabyte is 0x40000000, so the first value is the smallest above the limit; the other
    // two have the top bit set and would be negative as signed numbers.
    for (DWORD dwPageSize : {0x40000001u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(dwPageSize);
        EXPECT_EQ("", CaptureReport([&](HANDLE hFile) { WriteModuleWalk(hFile, dwPageSize); }));
    }
}

TEST(ModuleList, PageSizeAboveTheAllocationGranularityStillEndsTheWalk)
{
    // A region smaller than such a page must still move the walk on by a page.
    for (DWORD dwPageSize : {0x20000u, 0x100000u}) {
        SCOPED_TRACE(dwPageSize);
        std::string text = CaptureReport([&](HANDLE hFile) { WriteModuleWalk(hFile, dwPageSize); });
        EXPECT_TRUE(text.empty() || text.rfind("Module 1\r\n", 0) == 0) << text.substr(0, 200);
    }
}
