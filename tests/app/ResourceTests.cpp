// The resources as the built TolvaneTest.exe carries them, read with the platform's
// resource, version and activation-context functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AppSession.h"
#include "Author.h"
#include "TestFiles.h"

namespace {

// The program's image, loaded as data only: nothing of it runs.
class ProgramImage {
public:
    ProgramImage()
        : m_path(testsupport::ProgramPath(apptest::kProgramFile)),
          m_hModule(LoadLibraryExA(m_path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ProgramImage()
    {
        if (m_hModule != NULL)
            FreeLibrary(m_hModule);
    }
    ProgramImage(const ProgramImage&) = delete;
    ProgramImage& operator=(const ProgramImage&) = delete;

    const std::string& Path() const { return m_path; }
    HMODULE Module() const { return m_hModule; }
    // The bytes of a resource in U.S. English; empty when there is none.
    std::string Bytes(LPCSTR pszType, LPCSTR pszName) const
    {
        // The look-up names U.S. English, so a resource present only in another language is not
        // what a test asks for.
        HRSRC hResource = FindResourceExA(m_hModule, pszType, pszName, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        HGLOBAL hData = hResource != NULL ? LoadResource(m_hModule, hResource) : NULL;
        if (hData == NULL)
            return std::string();
        // The size comes from the resource itself, so zero bytes inside binary data such as icons
        // and version blocks are kept.
        return std::string(static_cast<const char*>(LockResource(hData)), SizeofResource(m_hModule, hResource));
    }

private:
    // Must stay declared before m_hModule: members are initialised in declaration order, and the
    // load reads m_path.
    std::string m_path;
    HMODULE m_hModule;
};

// A resource type or name is either a small integer carried in the pointer or a real string. The
// integer form must be recognised first, since reading it as a string would dereference an address
// such as 14.
std::string IdText(LPCSTR pszId)
{
    return IS_INTRESOURCE(pszId) ? std::to_string(reinterpret_cast<UINT_PTR>(pszId)) : std::string(pszId);
}

// "type/name/language" of every resource of the image.
std::vector<std::string> ResourceList(HMODULE hModule)
{
    std::vector<std::string> list;
    // Three nested enumerations: each type starts one over its names, and each name one over its
    // languages. The callbacks are plain functions and cannot capture, so the list's address
    // travels through all three as the LONG_PTR argument. An icon group named 128 in U.S. English
    // ends up as "14/128/0409".
    struct Walk {
        static BOOL CALLBACK Language(HMODULE, LPCSTR pszType, LPCSTR pszName, WORD wLanguage, LONG_PTR pList)
        {
            // Room enough: a WORD prints as at most four hex digits, plus the terminator.
            char szLanguage[8];
            wsprintfA(szLanguage, "%04x", wLanguage);
            reinterpret_cast<std::vector<std::string>*>(pList)->push_back(IdText(pszType) + "/" + IdText(pszName) + "/" +
                                                                         szLanguage);
            // TRUE asks for the next entry; FALSE would end the enumeration early and shorten the
            // list.
            return TRUE;
        }
        static BOOL CALLBACK Name(HMODULE hModule, LPCSTR pszType, LPSTR pszName, LONG_PTR pList)
        {
            // The inner result is passed on, so a failure among the languages also stops the walk
            // over the names.
            return EnumResourceLanguagesA(hModule, pszType, pszName, Language, pList);
        }
        static BOOL CALLBACK Type(HMODULE hModule, LPSTR pszType, LONG_PTR pList)
        {
            return EnumResourceNamesA(hModule, pszType, Name, pList);
        }
    };
    EnumResourceTypesA(hModule, Walk::Type, reinterpret_cast<LONG_PTR>(&list));
    return list;
}

// One node of a version resource: its key, its value's bytes, its children.
struct VersionNode {
    std::string key;
    std::string value;
    std::vector<VersionNode> children;
};

// Keeps the low byte of each character, which is enough for the plain ASCII keys and values
// compared here.
std::string Narrow(const WCHAR* pszWide, int nChars)
{
    std::string text;
    for (int i = 0; i < nChars; ++i)
        text += static_cast<char>(pszWide[i]);
    return text;
}

// Reads the node at the offset (the 32-bit, wide-character layout).
VersionNode ReadVersionNode(const std::string& block, size_t offset)
{
    // A node starts with three WORDs: its whole length in bytes, its value's length and its type
    // (1 for text). The key follows at byte 6, ended by a zero character.
    auto word = [&](size_t at) { return *reinterpret_cast<const WORD*>(block.data() + at); };
    // Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40. Offsets count from the
    // start of the block, so the whole block has to be passed down, not a piece cut out of it.
    auto align = [](size_t at) { return (at + 3) & ~size_t(3); };
    VersionNode node;
    size_t end = offset + word(offset);
    WORD wValueLength = word(offset + 2);
    bool bText = word(offset + 4) == 1;
    const WCHAR* pszKey = reinterpret_cast<const WCHAR*>(block.data() + offset + 6);
    node.key = Narrow(pszKey, lstrlenW(pszKey));
    // For the root, the 15 characters of "VS_VERSION_INFO" and their terminator take 32 bytes
    // after the 6 of the header. That makes 38, so the value begins at 40.
    size_t at = align(offset + 6 + (node.key.size() + 1) * sizeof(WCHAR));
    // The length of a text value counts characters with the terminator, which is dropped here: "1,
    // 4, 0, 1" is stored with length 11 and gives 10 characters. A binary value's length counts
    // bytes.
    if (bText)
        node.value = Narrow(reinterpret_cast<const WCHAR*>(block.data() + at), wValueLength > 0 ? wValueLength - 1 : 0);
    else
        node.value = block.substr(at, wValueLength);
    // Steps over the value in its own unit, characters or bytes. After the root's 52-byte fixed
    // part, which starts at 40, the first child is at 92.
    at = align(at + wValueLength * (bText ? sizeof(WCHAR) : 1));
    while (at < end) {
        node.children.push_back(ReadVersionNode(block, at));
        // A child's length leaves out the padding behind it, so the next sibling is found by
        // aligning again.
        at = align(at + word(at));
    }
    return node;
}

// The result points into the given node's children, so it is valid only while that node lives and
// is unchanged; nullptr when no child has the key.
const VersionNode* Child(const VersionNode& node, const std::string& key)
{
    for (const VersionNode& child : node.children)
        if (child.key == key)
            return &child;
    return nullptr;
}

}  // namespace

TEST(ProgramResources, EveryResourceIsThereInUsEnglishAndNoOther)
{
    // Stops here when the image did not load, since the list below would then not describe the
    // program's file.
    ProgramImage image;
    ASSERT_TRUE(image.Module() != NULL) << image.Path();
    // Icons (3) and their group (14), dialogs (5), the string block of 96..111 (6), the
    // version block (16) and the manifest (24).
    std::vector<std::string> expected = {"3/1/0409",   "3/2/0409",  "5/100/0409", "5/102/0409", "6/7/0409",
                                         "14/128/0409", "16/1/0409", "24/1/0409"};
    // Both lists are sorted as text, where "14/128/0409" comes before "3/1/0409", so the order of
    // enumeration does not matter. String 101 lies in block 101 / 16 + 1 = 7, hence "6/7/0409".
    std::vector<std::string> found = ResourceList(image.Module());
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, found);
}

TEST(ProgramResources, IconGroupHoldsTheSixteenColourImagesOfThirtyTwoAndSixteenPixels)
{
#pragma pack(push, 2)
    // The packing gives the 14 bytes that an entry takes in the resource. With default alignment
    // the DWORD would pad the size to 16, and the second entry would be read from the wrong place.
    struct GroupEntry {
        BYTE bWidth, bHeight, bColorCount, bReserved;
        WORD wPlanes, wBitCount;
        DWORD dwBytesInRes;
        WORD nId;
    };
#pragma pack(pop)
    ProgramImage image;
    std::string group = image.Bytes(RT_GROUP_ICON, MAKEINTRESOURCEA(128));
    // Three WORDs of header and two entries: 6 + 2 * 14 = 34 bytes. Checked before the casts below
    // read from the data.
    ASSERT_EQ(6u + 2 * sizeof(GroupEntry), group.size());
    const WORD* pHeader = reinterpret_cast<const WORD*>(group.data());
    EXPECT_EQ(0, pHeader[0]);
    EXPECT_EQ(1, pHeader[1]) << "an icon";
    ASSERT_EQ(2, pHeader[2]) << "two images";
    const GroupEntry* pEntries = reinterpret_cast<const GroupEntry*>(group.data() + 6);
    struct Expected {
        int nSize;
        DWORD dwBytes;
    };
    // Each size is header, palette, colour rows and mask rows. For 32 pixels: 40 + 16 * 4 + 32 *
    // 16 + 32 * 4 = 744. For 16 pixels: 40 + 64 + 16 * 8 + 16 * 4 = 296, as mask rows of two bytes
    // are padded to four.
    const Expected kImages[] = {{32, 744}, {16, 296}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const GroupEntry& entry = pEntries[i];
        EXPECT_EQ(kImages[i].nSize, entry.bWidth);
        EXPECT_EQ(kImages[i].nSize, entry.bHeight);
        EXPECT_EQ(16, entry.bColorCount);
        EXPECT_EQ(1, entry.wPlanes);
        EXPECT_EQ(4, entry.wBitCount);
        EXPECT_EQ(kImages[i].dwBytes, entry.dwBytesInRes);
        EXPECT_EQ(i + 1, entry.nId);
        // The entry's nId is the name of the RT_ICON resource with the pixels, so this follows the
        // link from the group to each image.
        std::string bits = image.Bytes(RT_ICON, MAKEINTRESOURCEA(entry.nId));
        ASSERT_EQ(kImages[i].dwBytes, bits.size());
        const BITMAPINFOHEADER* pInfo = reinterpret_cast<const BITMAPINFOHEADER*>(bits.data());
        EXPECT_EQ(40u, pInfo->biSize);
        EXPECT_EQ(kImages[i].nSize, pInfo->biWidth);
        // An icon's header counts both sets of rows, so the 32-pixel image says 64 and the
        // 16-pixel one 32.
        EXPECT_EQ(2 * kImages[i].nSize, pInfo->biHeight) << "colour and mask rows";
        EXPECT_EQ(4, pInfo->biBitCount);
    }
}

TEST(ProgramResources, VersionBlockHasTheFixedPartOneEnglishTableAndItsTranslation)
{
    ProgramImage image;
    DWORD dwHandle = 0;
    DWORD dwSize = GetFileVersionInfoSizeA(image.Path().c_str(), &dwHandle);
    ASSERT_GT(dwSize, 0u);
    // The pointers that VerQueryValueA hands out below point into this buffer, so it must stay
    // alive and keep its size to the end of the test.
    std::vector<char> info(dwSize);
    ASSERT_TRUE(GetFileVersionInfoA(image.Path().c_str(), 0, dwSize, info.data()));

    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT nLength = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&pFixed), &nLength));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), nLength);
    EXPECT_EQ(0xFEEF04BDu, pFixed->dwSignature);
    // Two 16-bit numbers to each DWORD: 0x00010004 is 1 and 4, and 0x00000001 is 0 and 1, matching
    // the text "1, 4, 0, 1" in the string table.
    EXPECT_EQ(0x00010004u, pFixed->dwFileVersionMS);
    EXPECT_EQ(0x00000001u, pFixed->dwFileVersionLS);
    EXPECT_EQ(0x00010004u, pFixed->dwProductVersionMS);
    EXPECT_EQ(0x00000001u, pFixed->dwProductVersionLS);
    EXPECT_EQ(0x3Fu, pFixed->dwFileFlagsMask);
    EXPECT_EQ(0u, pFixed->dwFileFlags);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), pFixed->dwFileOS);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), pFixed->dwFileType);
    EXPECT_EQ(0u, pFixed->dwFileSubtype);
    EXPECT_EQ(0u, pFixed->dwFileDateMS);
    EXPECT_EQ(0u, pFixed->dwFileDateLS);

    WORD* pTranslation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pTranslation),
                               &nLength));
    // The length is in bytes: one language WORD and one code page WORD. A second translation would
    // make it 8.
    ASSERT_EQ(4u, nLength) << "one translation";
    EXPECT_EQ(0x0409, pTranslation[0]);
    // 1200 is 0x04B0, the UTF-16 code page. With the language 0x0409 it spells the table key
    // "040904B0" checked below.
    EXPECT_EQ(1200, pTranslation[1]);

    // The tables and their entries, every one, as the resource lays them out.
    VersionNode root = ReadVersionNode(image.Bytes(RT_VERSION, MAKEINTRESOURCEA(1)), 0);
    EXPECT_EQ("VS_VERSION_INFO", root.key);
    const VersionNode* pStrings = Child(root, "StringFileInfo");
    ASSERT_NE(nullptr, pStrings);
    ASSERT_EQ(1u, pStrings->children.size()) << "one string table";
    const VersionNode& table = pStrings->children[0];
    EXPECT_EQ("040904B0", table.key);
    std::map<std::string, std::string> entries;
    for (const VersionNode& entry : table.children)
        entries[entry.key] = entry.value;
    // Comparing whole maps makes a missing, an additional or a changed entry fail alike, which
    // single look-ups by name would not.
    std::map<std::string, std::string> expected = {
        {"E-mail", TOLVANETEST_AUTHOR_EMAIL},    {"FileDescription", "TolvaneTest.exe"},
        {"FileVersion", "1, 4, 0, 1"},           {"LegalCopyright", TOLVANETEST_COPYRIGHT},
        {"ProductName", "TolvaneTest"},          {"ProductVersion", "1, 4, 0, 1"},
    };
    EXPECT_EQ(expected, entries);
    // The platform's own look-up agrees.
    char* pszValue = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\FileDescription",
                               reinterpret_cast<void**>(&pszValue), &nLength));
    EXPECT_STREQ("TolvaneTest.exe", pszValue);
}

TEST(ProgramResources, ManifestAsksToRunAsTheInvokerWithoutUiAccessAndNamesNoAssembly)
{
    ProgramImage image;
    // Type 24 is RT_MANIFEST, and name 1 is the one that the system reads for a program.
    std::string manifest = image.Bytes(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(std::string::npos, manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\">"));
    // The VC90 runtime and MFC assemblies are not what this build links, and a dependency
    // on an assembly that is not installed would keep the program from starting.
    EXPECT_EQ(std::string::npos, manifest.find("<dependency")) << manifest;

    // The activation context that the platform makes of it.
    ACTCTXA context = {};
    context.cbSize = sizeof(context);
    // Without this flag lpResourceName is ignored.
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = image.Path().c_str();
    context.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE hContext = CreateActCtxA(&context);
    // Failure is reported as INVALID_HANDLE_VALUE, not NULL, so a test against NULL would let it
    // through.
    ASSERT_NE(INVALID_HANDLE_VALUE, hContext) << GetLastError();
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel = {};
    // An EXPECT rather than an ASSERT, so that ReleaseActCtx is still reached. The zeroed
    // structure holds no valid run level, so a failed query cannot pass for asInvoker.
    EXPECT_TRUE(QueryActCtxW(0, hContext, NULL, RunlevelInformationInActivationContext, &runLevel,
                             sizeof(runLevel), NULL));
    EXPECT_EQ(ACTCTX_RUN_LEVEL_AS_INVOKER, runLevel.RunLevel);
    EXPECT_EQ(0u, runLevel.UiAccess);
    ReleaseActCtx(hContext);
}

TEST(ProgramResources, StringTableHoldsTheAboutEntryAloneAsString101)
{
    ProgramImage image;
    // Identifiers 96 to 111 are the sixteen places of one string block; the resource stores the
    // block whole, with empty places for unused strings.
    for (UINT nId = 96; nId < 112; ++nId) {
        SCOPED_TRACE("string " + std::to_string(nId));
        char szText[128] = {};
        // LoadStringA returns the number of characters without the terminator, 21 for the About
        // text, and 0 for an empty place.
        int nLength = LoadStringA(image.Module(), nId, szText, sizeof(szText));
        if (nId == 101) {
            EXPECT_STREQ("&About TolvaneTest...", szText);
            EXPECT_EQ(21, nLength);
        } else {
            EXPECT_EQ(0, nLength);
        }
    }
}
