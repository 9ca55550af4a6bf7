#include "LoadedImages.h"

#include "ModuleReport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With pBase NULL this gives the executable's path. The returned count excludes the terminator, so
// the resize drops it and the unused room; a failed call returns 0 and gives an empty string.
std::string ModuleFileName(const void* pBase, DWORD dwSize = MAX_PATH)
{
    std::string path(dwSize + 1, '\0');
    DWORD n = GetModuleFileNameA(static_cast<HMODULE>(const_cast<void*>(pBase)), &path[0], dwSize);
    path.resize(n);
    return path;
}

std::wstring Widen(const std::string& text)
{
    std::wstring wide(text.size() + 1, L'\0');
    // With -1 as the source length the count includes the terminator, hence the - 1: "abc" gets a
    // buffer of 4, the call returns 4 and the string ends up with 3 chars.
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size())) - 1);
    return wide;
}

// The loader's name of one image, swapped for another text for a test and put back after:
// the forms of path that Wine's loader never makes (it keeps "C:\..." for every image).
class SwappedLoaderName {
public:
    SwappedLoaderName(HMODULE hModule, const std::wstring& name) : m_name(name), m_pName(nullptr)
    {
        struct Name {
            USHORT Length;
            USHORT MaximumLength;
            PWSTR Buffer;
        };
        struct Entry {
            LIST_ENTRY InLoadOrderLinks;
            LIST_ENTRY InMemoryOrderLinks;
            LIST_ENTRY InInitializationOrderLinks;
            void* DllBase;
            void* EntryPoint;
            ULONG SizeOfImage;
            Name FullDllName;
        };
        // The PEB's loader data and its load-order list, as the platform lays them out.
#ifdef _WIN64
        BYTE* pPeb = nullptr;
        __asm__("movq %%gs:0x60, %0" : "=r"(pPeb));
        LIST_ENTRY* pHead = reinterpret_cast<LIST_ENTRY*>(*reinterpret_cast<BYTE**>(pPeb + 0x18) + 0x10);
#else
        BYTE* pPeb = nullptr;
        __asm__("movl %%fs:0x30, %0" : "=r"(pPeb));
        LIST_ENTRY* pHead = reinterpret_cast<LIST_ENTRY*>(*reinterpret_cast<BYTE**>(pPeb + 0x0C) + 0x0C);
#endif
        for (LIST_ENTRY* pLink = pHead->Flink; pLink != pHead; pLink = pLink->Flink) {
            Entry* pEntry = reinterpret_cast<Entry*>(pLink);
            if (pEntry->DllBase == hModule) {
                m_pName = &pEntry->FullDllName;
                break;
            }
        }
        if (m_pName == nullptr)
            return;
        memcpy(m_saved, m_pName, sizeof(m_saved));
        Name swapped = {static_cast<USHORT>(m_name.size() * 2), static_cast<USHORT>(m_name.size() * 2 + 2),
                        &m_name[0]};
        memcpy(m_pName, &swapped, sizeof(swapped));
    }
    ~SwappedLoaderName()
    {
        if (m_pName)
            memcpy(m_pName, m_saved, sizeof(m_saved));
    }
    SwappedLoaderName(const SwappedLoaderName&) = delete;
    SwappedLoaderName& operator=(const SwappedLoaderName&) = delete;
    bool Done() const { return m_pName != nullptr; }

private:
    std::wstring m_name;
    void* m_pName;
    BYTE m_saved[8];
};

}  // namespace

TEST(LoadedImages, EveryImagesPathIsWhatGetModuleFileNameGives)
{
    HMODULE hFixture = LoadLibraryA(testsupport::ProgramPath("VerGerman.dll").c_str());
    ASSERT_NE(nullptr, hFixture);
    std::vector<LoadedImage> images = EnumerateImages();
    ASSERT_GE(images.size(), 5u);
    for (const LoadedImage& image : images) {
        SCOPED_TRACE(image.path);
        const void* pBase = reinterpret_cast<const void*>(image.dwBase);
        char szPath[520];
        // Filled with non-zero bytes, so that a terminator the function didn't write itself would
        // show in the comparison.
        memset(szPath, 'x', sizeof(szPath));
        EXPECT_TRUE(GetLoadedImagePath(pBase, szPath, sizeof(szPath)));
        EXPECT_EQ(ModuleFileName(pBase), szPath);
        WCHAR szNtPath[530];
        EXPECT_TRUE(GetLoadedImageNtPath(pBase, szNtPath, 530));
        EXPECT_EQ(L"\\??\\" + Widen(image.path), szNtPath);
        EXPECT_TRUE(IsLoadedImageNamedBy(pBase, image.path.c_str()));
    }
    // NULL stands for the executable here, as it does for GetModuleFileNameA.
    char szExe[520] = "x";
    EXPECT_TRUE(GetLoadedImagePath(NULL, szExe, sizeof(szExe)));
    EXPECT_EQ(ModuleFileName(NULL), szExe);
    FreeLibrary(hFixture);
}

TEST(LoadedImages, AddressWhereNoImageStartsGivesFalseAndEmptyTexts)
{
    void* pBlock = VirtualAlloc(NULL, 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(nullptr, pBlock);
    memcpy(pBlock, "MZ", 2);
    // An address inside a real image but past its start; only the exact base may count.
    BYTE* pInside = reinterpret_cast<BYTE*>(GetModuleHandleA("kernel32.dll")) + 0x1000;
    for (const void* pBase : {static_cast<const void*>(pBlock), static_cast<const void*>(pInside),
                              reinterpret_cast<const void*>(1)}) {
        SCOPED_TRACE(pBase);
        char szPath[520] = "untouched";
        EXPECT_FALSE(GetLoadedImagePath(pBase, szPath, sizeof(szPath)));
        EXPECT_STREQ("", szPath);
        // Unlike the two functions around it, which empty the buffer on failure, the copy returns
        // 0 and leaves the text as it was.
        char szCopy[16] = "untouched";
        EXPECT_EQ(0, CopyLoadedImagePath(pBase, szCopy, sizeof(szCopy)));
        EXPECT_STREQ("untouched", szCopy);
        WCHAR szNtPath[520] = L"untouched";
        EXPECT_FALSE(GetLoadedImageNtPath(pBase, szNtPath, 520));
        EXPECT_STREQ(L"", szNtPath);
        EXPECT_FALSE(IsLoadedImageNamedBy(pBase, "C:\\windows\\system32\\kernel32.dll"));
    }
    VirtualFree(pBlock, 0, MEM_RELEASE);
}

TEST(LoadedImages, PathThatDoesNotFitGivesFalseAndTheCopyIsCutAsGetModuleFileNameCutsIt)
{
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    std::string path = ModuleFileName(hKernel);
    int nLength = static_cast<int>(path.size());
    ASSERT_GT(nLength, 10);
    // The sizes lie on both sides of the limit. For a path of 32 chars they are 0, 1, 31, 32, 33
    // and 518, and 33 is the first that fits, as the terminator needs a place too.
    for (int nSize : {0, 1, nLength - 1, nLength, nLength + 1, 518}) {
        SCOPED_TRACE(nSize);
        char szPath[520];
        memset(szPath, 'x', sizeof(szPath));
        bool bFits = nSize > nLength;
        EXPECT_EQ(bFits, GetLoadedImagePath(hKernel, szPath, nSize) != FALSE);
        if (nSize == 0)
            EXPECT_EQ('x', szPath[0]) << "no room, so nothing written";
        else
            EXPECT_EQ(bFits ? path : std::string(), std::string(szPath));

        // The same bytes as GetModuleFileNameA leaves, terminator or none.
        char szCopy[520];
        char szReference[520];
        // Both buffers start with the same fill, so the bytes behind the copied text can be
        // compared as well.
        memset(szCopy, 'x', sizeof(szCopy));
        memset(szReference, 'x', sizeof(szReference));
        DWORD dwReference = nSize ? GetModuleFileNameA(hKernel, szReference, nSize) : 0;
        EXPECT_EQ(static_cast<int>(dwReference), CopyLoadedImagePath(hKernel, szCopy, nSize));
        // The explicit size makes the strings span all 520 bytes, past a terminator, so a write
        // beyond nSize would fail here.
        EXPECT_EQ(std::string(szReference, sizeof(szReference)), std::string(szCopy, sizeof(szCopy)));
    }
    char szPath[520];
    EXPECT_FALSE(GetLoadedImagePath(hKernel, NULL, sizeof(szPath)));
    WCHAR szNtPath[300];
    // The prefix takes 4 chars and the terminator 1, so nLength + 4 is one short and nLength + 5
    // fits exactly.
    EXPECT_FALSE(GetLoadedImageNtPath(hKernel, szNtPath, nLength + 4));
    EXPECT_STREQ(L"", szNtPath);
    EXPECT_TRUE(GetLoadedImageNtPath(hKernel, szNtPath, nLength + 5));
}

TEST(LoadedImages, OnlyTheWholePathInTheCodePageNamesTheImage)
{
    HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    std::string path = ModuleFileName(hKernel);
    EXPECT_TRUE(IsLoadedImageNamedBy(hKernel, path.c_str()));
    // One char less and, below, one char more: a match of the beginning alone isn't enough.
    EXPECT_FALSE(IsLoadedImageNamedBy(hKernel, path.substr(0, path.size() - 1).c_str()));
    EXPECT_FALSE(IsLoadedImageNamedBy(hKernel, (path + "x").c_str()));
    EXPECT_FALSE(IsLoadedImageNamedBy(hKernel, ModuleFileName(GetModuleHandleA("ntdll.dll")).c_str()));
    EXPECT_FALSE(IsLoadedImageNamedBy(hKernel, NULL));
    EXPECT_FALSE(IsLoadedImageNamedBy(hKernel, ""));

    // A name longer than the comparison's pieces, and one with a char the code page lacks.
    HMODULE hFixture = LoadLibraryA(testsupport::ProgramPath("VerEnglish.dll").c_str());
    ASSERT_NE(nullptr, hFixture);
    struct Case {
        std::wstring name;
        bool bNamed;
    };
    const Case kCases[] = {
        {L"C:\\" + std::wstring(200, L'a') + L"\\x.dll", true},
        {L"C:\\caf\u00e9\\x.dll", true},
        {L"C:\\\u0416\\x.dll", false},
        {L"C:\\" + std::wstring(63, L'a') + L"\u0416\\x.dll", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name.size());
        SwappedLoaderName swapped(hFixture, c.name);
        ASSERT_TRUE(swapped.Done());
        char szPath[520] = {};
        ASSERT_TRUE(GetLoadedImagePath(hFixture, szPath, sizeof(szPath)));
        // The path just obtained is handed back as the name. Where a char was lost on the way to
        // the code page, that text no longer names the image, however long the part before it that
        // agrees.
        EXPECT_EQ(c.bNamed, IsLoadedImageNamedBy(hFixture, szPath) != FALSE) << szPath;
    }
    FreeLibrary(hFixture);
}

TEST(LoadedImages, NtPathOfEachFormOfLoaderPath)
{
    HMODULE hFixture = LoadLibraryA(testsupport::ProgramPath("VerEnglish.dll").c_str());
    ASSERT_NE(nullptr, hFixture);
    struct Case {
        const wchar_t* pszLoaderPath;
        const wchar_t* pszNtPath;  // NULL: none
    };
    const Case kCases[] = {
        {L"C:\\windows\\x.dll", L"\\??\\C:\\windows\\x.dll"},
        {L"z:\\x.dll", L"\\??\\z:\\x.dll"},
        {L"\\\\server\\share\\x.dll", L"\\??\\UNC\\server\\share\\x.dll"},
        {L"\\\\?\\C:\\x.dll", L"\\??\\C:\\x.dll"},
        {L"\\\\.\\C:\\x.dll", L"\\??\\C:\\x.dll"},
        {L"\\??\\C:\\x.dll", L"\\??\\C:\\x.dll"},
        {L"x.dll", NULL},
        {L"C:x.dll", NULL},
        {L"\\x.dll", NULL},
        {L"", NULL},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.pszLoaderPath)));
        SwappedLoaderName swapped(hFixture, c.pszLoaderPath);
        ASSERT_TRUE(swapped.Done());
        // The earlier text shows that a path without an NT form empties the buffer instead of
        // leaving it.
        WCHAR szNtPath[64] = L"untouched";
        EXPECT_EQ(c.pszNtPath != NULL, GetLoadedImageNtPath(hFixture, szNtPath, 64) != FALSE);
        EXPECT_STREQ(c.pszNtPath ? c.pszNtPath : L"", szNtPath);
    }
    FreeLibrary(hFixture);
}
