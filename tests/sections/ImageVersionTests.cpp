/*
 * Checks ReadImageVersion, which takes a version resource out of an image in memory, in two ways.
 * For fixture libraries and the images of the running process, its result must equal what
 * CFileVersionReader gives for the same file; both are turned into a VersionText for that. For
 * damaged input, Block and its helpers build a version resource, LayOutImage places it at the very
 * end of a small image, and MappedImage puts an inaccessible page behind it. ReadWatched then
 * returns the version together with the number of faults on that page, kept in static members that
 * all MappedImage objects share.
 */
#include "ImageVersion.h"

#include "FileVersionReader.h"
#include "ModuleReport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The version as the module list shows it: five texts.
struct VersionText {
    std::string fileVersion;
    std::string productVersion;
    std::string company;
    std::string product;
    std::string description;
};

// Lets EXPECT_EQ compare all five texts at once; the operator below prints them in the same order
// when they differ.
bool operator==(const VersionText& a, const VersionText& b)
{
    return a.fileVersion == b.fileVersion && a.productVersion == b.productVersion && a.company == b.company &&
           a.product == b.product && a.description == b.description;
}

std::ostream& operator<<(std::ostream& out, const VersionText& v)
{
    return out << "{" << v.fileVersion << ", " << v.productVersion << ", \"" << v.company << "\", \"" << v.product
               << "\", \"" << v.description << "\"}";
}

std::string Parts(const WORD* pParts)
{
    return std::to_string(pParts[0]) + "." + std::to_string(pParts[1]) + "." + std::to_string(pParts[2]) + "." +
           std::to_string(pParts[3]);
}

VersionText ImageVersionText(const void* pImage)
{
    ImageVersion version;
    // The fill makes a field left unwritten visible: a version part would read 23130 (0x5A5A) and
    // a text would be a run of 'Z'. Even a read that finds no version therefore has to set all the
    // fields.
    memset(&version, 0x5A, sizeof(version));
    ReadImageVersion(pImage, &version);
    return {Parts(version.wFileVersion), Parts(version.wProductVersion), version.szCompanyName,
            version.szProductName, version.szFileDescription};
}

// What the file version reader gives, copied as the module list copied it (199 chars).
VersionText ReaderVersionText(const std::string& path)
{
    CFileVersionReader reader(path.c_str());
    WORD wFile[4] = {}, wProduct[4] = {};
    reader.CopyFileVersion(wFile);
    reader.CopyProductVersion(wProduct);
    // Zeroed, and one byte longer than the size passed, so each text ends in a zero whatever the
    // reader writes. A size of 199 keeps at most 197 characters, the same cut that the image
    // reader is expected to make.
    char szCompany[200] = {}, szProduct[200] = {}, szDescription[200] = {};
    reader.CopyCompanyName(szCompany, 199);
    reader.CopyProductName(szProduct, 199);
    reader.CopyFileDescription(szDescription, 199);
    reader.FreeVersionData();
    return {Parts(wFile), Parts(wProduct), szCompany, szProduct, szDescription};
}

// ---- Version resources laid out by the tests, in the resource compiler's form.

void AppendWide(std::string& data, const std::string& text)
{
    // Widens by adding a zero byte to each character, which gives little-endian UTF-16 for ASCII
    // text only. "VS" becomes 56 00 53 00, followed by the two-byte terminator.
    for (char c : text) {
        data += c;
        data += '\0';
    }
    data.append(2, '\0');
}

// The outer remainder keeps an aligned size unchanged: 38 bytes get 2 more, 40 get none. The
// alignment counts from the start of the string passed in, which holds for nested blocks because
// Block pads before it appends a child.
void Pad4(std::string& data)
{
    data.append((4 - data.size() % 4) % 4, '\0');
}

// Overwrites in place, so the two bytes must already exist. Copying bytes avoids any demand on the
// offset's alignment.
void SetWord(std::string& data, size_t nOffset, WORD wValue)
{
    memcpy(&data[nOffset], &wValue, 2);
}

void SetDword(std::string& data, size_t nOffset, DWORD dwValue)
{
    memcpy(&data[nOffset], &dwValue, 4);
}

// One block: its length covers header, key, value and children, not the padding after.
std::string Block(const std::string& key, const std::string& value, bool bText, const std::vector<std::string>& children)
{
    // Room for the three header words (length, value length, type), which are filled in last
    // because they depend on the finished size.
    std::string data(6, '\0');
    AppendWide(data, key);
    // The value starts on a multiple of 4. For "VS_VERSION_INFO", 6 header bytes and 32 key bytes
    // make 38, so the fixed information starts at 40.
    Pad4(data);
    data += value;
    // Taken anew after each child, so that the length takes in the padding between children.
    size_t nLength = data.size();
    for (const std::string& child : children) {
        Pad4(data);
        data += child;
        nLength = data.size();
    }
    data.resize(nLength);
    SetWord(data, 0, static_cast<WORD>(nLength));
    // A text value is measured in characters, terminator included, and a binary one in bytes:
    // "Example Team" gives 13, a translation pair gives 4.
    SetWord(data, 2, static_cast<WORD>(bText ? value.size() / 2 : value.size()));
    SetWord(data, 4, bText ? 1 : 0);
    return data;
}

std::string Text(const std::string& key, const std::string& value)
{
    std::string wide;
    AppendWide(wide, value);
    return Block(key, wide, true, {});
}

std::string FixedInfo()
{
    const DWORD kFixed[13] = {0xFEEF04BD, 0x00010000, 0x00010002, 0x00030004, 0x00050006, 0x00070008, 0x3F,
                              0,          0x00040004, 2,          0,          0,          0};
    return std::string(reinterpret_cast<const char*>(kFixed), sizeof(kFixed));
}

// The language comes before the code page. Written as eight hex digits, the pair names the string
// table to look in: 0x0409 and 0x04b0 lead to "040904b0".
std::string Translation(WORD wLanguage, WORD wCodePage)
{
    std::string pair(4, '\0');
    SetWord(pair, 0, wLanguage);
    SetWord(pair, 2, wCodePage);
    return pair;
}

// The English fixture's resource, the translation first and the strings last, so that
// the last string ends the resource.
std::string EnglishVersion(const std::vector<std::string>& extraStrings = {})
{
    std::vector<std::string> strings = {Text("CompanyName", "Example Team"),
                                        Text("FileDescription", "Version fixture, English")};
    strings.insert(strings.end(), extraStrings.begin(), extraStrings.end());
    // Added after the extra strings, so ProductName stays the last one; the cases that cut the
    // resource's end depend on that.
    strings.push_back(Text("ProductName", "Tolvane fixtures"));
    return Block("VS_VERSION_INFO", FixedInfo(), false,
                 {Block("VarFileInfo", "", false, {Block("Translation", Translation(0x0409, 0x04b0), false, {})}),
                  Block("StringFileInfo", "", false, {Block("040904b0", "", true, strings)})});
}

// The offset of the block with this key (the first one) in the resource.
size_t BlockAt(const std::string& data, const std::string& key)
{
    // The terminator is part of what is searched for, so a longer key that merely begins with this
    // one does not match.
    std::string wide;
    AppendWide(wide, key);
    size_t nKey = data.find(wide);
    // The key follows the 6 header bytes, so stepping back by 6 gives the block's start. A key
    // that is not there gives 0, which is also the offset of the root block.
    return nKey == std::string::npos ? 0 : nKey - 6;
}

// ---- Images laid out by the tests: headers, a resource directory with one version
// resource at the image's very end, and an unreadable page right behind it.

const DWORD kImageSize = 0x3000;
const DWORD kNt = 0x80;
// The 4-byte signature and the 20-byte file header come first, which puts the optional header at
// 0x98.
const DWORD kOptional = kNt + 24;
// In a 32-bit optional header the data directories start at byte 96 and take 8 bytes each; the
// resource's has index 2, so its entry lies at 0x108.
const DWORD kResourceDirectoryEntry = kOptional + 96 + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE;
const DWORD kRoot = 0x1000;
// A resource directory is a 16-byte header followed by 8-byte entries. With one entry it takes
// 0x18 bytes, hence the names at 0x18 and the languages at 0x30 from the root.
const DWORD kTypeEntry = kRoot + 16;
const DWORD kNames = kRoot + 0x18;
const DWORD kNameEntry = kNames + 16;
const DWORD kLanguages = kRoot + 0x30;
const DWORD kLanguageEntry = kLanguages + 16;
// Holds for an image with one language only: 0x30 + 16 + 8 = 0x48. Each further language entry
// moves the data entries back by 8 bytes.
const DWORD kDataEntry = kRoot + 0x48;

// One version resource per language, in the order given (ascending, as compilers write
// them); their data lies at the image's end, the first one last.
std::string LayOutImage(const std::vector<std::pair<WORD, std::string>>& resources)
{
    // Starts as zeros, so only the fields set below have a value; the image has no section headers
    // and its section count stays 0.
    std::string image(kImageSize, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    SetDword(image, 0x3C, kNt);
    SetDword(image, kNt, IMAGE_NT_SIGNATURE);
    SetWord(image, kNt + 4, IMAGE_FILE_MACHINE_I386);
    // The size of the optional header: 96 bytes of fields and 16 data directories of 8 bytes make
    // 224, or 0xE0.
    SetWord(image, kNt + 20, 0xE0);
    SetWord(image, kOptional, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    SetDword(image, kOptional + 56, kImageSize);
    SetDword(image, kOptional + 92, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
    SetDword(image, kResourceDirectoryEntry, kRoot);
    SetDword(image, kResourceDirectoryEntry + 4, 0x60);
    // Sets the count of entries with a numeric id, at byte 14; the count of named entries before
    // it stays zero.
    auto directory = [&](DWORD dwAt, WORD wCount) { SetWord(image, dwAt + 14, wCount); };
    auto entry = [&](DWORD dwAt, WORD wId, DWORD dwTarget) {
        SetDword(image, dwAt, wId);
        SetDword(image, dwAt + 4, dwTarget);
    };
    directory(kRoot, 1);
    // The type is 16, RT_VERSION. The top bit says that the target is another directory and not a
    // data entry; the rest is an offset from the root, not from the image's start.
    entry(kTypeEntry, 16, 0x80000000 | (kNames - kRoot));
    directory(kNames, 1);
    entry(kNameEntry, 1, 0x80000000 | (kLanguages - kRoot));
    directory(kLanguages, static_cast<WORD>(resources.size()));
    DWORD dwData = kImageSize;
    for (size_t i = 0; i < resources.size(); ++i) {
        // The data entries follow the last language entry. With three languages the second one
        // lies at 0x1040 + 24 + 16 = 0x1068.
        DWORD dwDataEntry = kLanguageEntry + 8 * static_cast<DWORD>(resources.size()) + 16 * static_cast<DWORD>(i);
        entry(kLanguageEntry + 8 * static_cast<DWORD>(i), resources[i].first, dwDataEntry - kRoot);
        const std::string& version = resources[i].second;
        // The first resource ends exactly at the image's end whatever its size, so reading a
        // single byte too many touches the page behind. Its start may therefore miss a multiple of
        // 4.
        dwData -= static_cast<DWORD>(version.size());
        // Unlike the targets in the directories, this offset counts from the image's start.
        SetDword(image, dwDataEntry, dwData);
        SetDword(image, dwDataEntry + 4, static_cast<DWORD>(version.size()));
        memcpy(&image[dwData], version.data(), version.size());
        // Rounds down to a multiple of 4, which becomes the end of the next resource, placed below
        // this one.
        dwData &= ~3u;
    }
    return image;
}

std::string LayOutImage(const std::string& version)
{
    // The usual case of one US English resource, for which kDataEntry is the right place.
    return LayOutImage({{0x0409, version}});
}

// The image in memory with a PAGE_NOACCESS page behind it; counts the faults on that page.
class MappedImage {
public:
    explicit MappedImage(const std::string& image)
    {
        // Reserves the image and the page behind it as one range, so that they are sure to be
        // adjacent. On failure the base stays null, and the tests check Base() before they read.
        m_pBase = static_cast<BYTE*>(VirtualAlloc(NULL, kImageSize + 0x1000, MEM_RESERVE, PAGE_NOACCESS));
        if (m_pBase == NULL)
            return;
        VirtualAlloc(m_pBase, kImageSize, MEM_COMMIT, PAGE_READWRITE);
        VirtualAlloc(m_pBase + kImageSize, 0x1000, MEM_COMMIT, PAGE_NOACCESS);
        // Copies the full kImageSize bytes, so the string passed must be at least that long, as
        // those from LayOutImage are.
        memcpy(m_pBase, image.data(), kImageSize);
    }
    ~MappedImage()
    {
        // MEM_RELEASE takes a size of 0 and gives back the whole reservation, the page behind
        // included.
        if (m_pBase)
            VirtualFree(m_pBase, 0, MEM_RELEASE);
    }
    // The destructor releases the range, so a copy would release it a second time.
    MappedImage(const MappedImage&) = delete;
    MappedImage& operator=(const MappedImage&) = delete;

    const BYTE* Base() const { return m_pBase; }

    // The version read with a first-chance watch on the page behind the image: any read
    // there faults before a guard sees it.
    VersionText ReadWatched(int* pnFaultsBehind) const
    {
        // The handler gets no context of its own, so the page and the count go through static
        // members. Only one watch can run at a time.
        s_pGuardPage = m_pBase + kImageSize;
        s_nFaults = 0;
        // The 1 puts the handler at the front of the list. Vectored handlers run before the
        // frame-based ones, so a fault is counted even when the reader catches it.
        PVOID pHandler = AddVectoredExceptionHandler(1, CountFaultsBehind);
        VersionText text = ImageVersionText(m_pBase);
        RemoveVectoredExceptionHandler(pHandler);
        *pnFaultsBehind = s_nFaults;
        return text;
    }

private:
    static LONG CALLBACK CountFaultsBehind(EXCEPTION_POINTERS* pPointers)
    {
        const EXCEPTION_RECORD* pRecord = pPointers->ExceptionRecord;
        // For an access violation the second parameter is the address touched; the count is tested
        // before that element is read.
        if (pRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && pRecord->NumberParameters >= 2) {
            const BYTE* pAddress = reinterpret_cast<const BYTE*>(pRecord->ExceptionInformation[1]);
            // Faults elsewhere are not counted, so the number speaks only for reads just behind
            // the image.
            if (pAddress >= s_pGuardPage && pAddress < s_pGuardPage + 0x1000)
                ++s_nFaults;
        }
        // The handler only counts; the exception goes on to the guard, which decides what the read
        // returns.
        return EXCEPTION_CONTINUE_SEARCH;
    }

    BYTE* m_pBase = nullptr;
    static const BYTE* s_pGuardPage;
    static int s_nFaults;
};

const BYTE* MappedImage::s_pGuardPage;
int MappedImage::s_nFaults;

const VersionText kEnglish = {"1.2.3.4", "5.6.7.8", "Example Team", "Tolvane fixtures", "Version fixture, English"};
// Expected where the fixed information can be read but the strings cannot be reached: the versions
// stay and the texts are empty.
const VersionText kVersionsOnly = {"1.2.3.4", "5.6.7.8", "", "", ""};
const VersionText kNone = {"0.0.0.0", "0.0.0.0", "", "", ""};

}  // namespace

TEST(ImageVersion, FixtureLibrariesReadAsTheFileVersionReaderReadsThem)
{
    // The company names say that the cases differ where they should; long ones are cut
    // to the 197 chars that the module list shows.
    auto repeat = [](const std::string& piece) {
        std::string text;
        // Adds whole pieces and then cuts: twenty of "0123456789" make 200 characters, trimmed to
        // 197.
        while (text.size() < 197)
            text += piece;
        return text.substr(0, 197);
    };
    struct Case {
        const char* pszName;
        std::string company;
    };
    const Case kCases[] = {
        {"VerEnglish.dll", "Example Team"},       {"VerGerman.dll", "Beispielteam"},
        {"VerSecondTable.dll", ""},               {"VerLongCompany.dll", repeat("0123456789")},
        {"VerOverlong.dll", repeat("ABCDEFGHIJ")}, {"VerShortTranslation.dll", ""},
        {"VerShortFixedInfo.dll", ""},            {"VerNone.dll", ""},
        {"VerLanguages.dll", "US English"},       {"VerNeutralFirst.dll", "Neutral"},
        {"VerNoEnglish.dll", "German"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        std::string path = testsupport::ProgramPath(c.pszName);
        HMODULE hModule = LoadLibraryA(path.c_str());
        ASSERT_NE(nullptr, hModule);
        VersionText text = ImageVersionText(hModule);
        // The texts are copies by now, so the library can go before the file is read by the other
        // route.
        FreeLibrary(hModule);
        EXPECT_EQ(ReaderVersionText(path), text);
        EXPECT_EQ(c.company, text.company);
    }
}

TEST(ImageVersion, LanguageIsTheOneThePlatformTakesForAUsEnglishUser)
{
    // The choice depends on the languages of user, thread and system, so all three have to be US
    // English for the table below to hold.
    if (GetUserDefaultUILanguage() != 0x0409 || LANGIDFROMLCID(GetThreadLocale()) != 0x0409 ||
        GetSystemDefaultUILanguage() != 0x0409)
        GTEST_SKIP() << "the expected choices are those of a US English user and system";
    // Neutral first, then US English and English, then the first of the directory.
    struct Case {
        std::vector<WORD> languages;
        WORD wTaken;
    };
    // An exact 0x0409 beats plain English (0x0009), and plain English beats a German entry before
    // it. Another region's English does not count: with 0x0407 and 0x0809 the first entry, 0x0407,
    // is taken. Neutral 0x0000 wins even over 0x0409, while 0x0400 does not.
    const Case kCases[] = {
        {{0x0000, 0x0409}, 0x0000}, {{0x0407, 0x0409, 0x040c}, 0x0409}, {{0x0407, 0x040c}, 0x0407},
        {{0x0007, 0x0009}, 0x0009}, {{0x0009, 0x0409}, 0x0409},         {{0x0400, 0x0409}, 0x0409},
        {{0x0400, 0x1409}, 0x0400}, {{0x0407, 0x0809}, 0x0407},         {{0x0407, 0x0800}, 0x0407},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.languages));
        std::vector<std::pair<WORD, std::string>> resources;
        for (WORD wLanguage : c.languages) {
            std::string data = EnglishVersion();
            // Marks each resource with its own language. The fixed information starts at 40, and
            // the low word at its byte 12 is the fourth part of the file version, 4 before the
            // edit; wFileVersion[3] thus tells which resource was taken.
            SetWord(data, BlockAt(data, "VS_VERSION_INFO") + 40 + 12, wLanguage);
            resources.push_back({wLanguage, data});
        }
        MappedImage mapped(LayOutImage(resources));
        ASSERT_NE(nullptr, mapped.Base());
        ImageVersion version = {};
        ASSERT_TRUE(ReadImageVersion(mapped.Base(), &version));
        EXPECT_EQ(c.wTaken, version.wFileVersion[3]);
    }
}

TEST(ImageVersion, EveryImageOfTheProcessReadsAsTheFileVersionReaderReadsIt)
{
    std::vector<LoadedImage> images = EnumerateImages();
    // Keeps the test from passing on an empty or nearly empty list.
    ASSERT_GE(images.size(), 5u);
    int nWithStrings = 0;
    for (const LoadedImage& image : images) {
        SCOPED_TRACE(image.path);
        VersionText text = ImageVersionText(reinterpret_cast<const void*>(image.dwBase));
        EXPECT_EQ(ReaderVersionText(image.path), text);
        // Counts the images with a company name, since two readers that both found nothing would
        // agree as well.
        nWithStrings += text.company.empty() ? 0 : 1;
    }
    // Wine's own libraries carry version resources with strings.
    EXPECT_GE(nWithStrings, 2);
}

TEST(ImageVersion, HostileResourcesReadNothingOutsideTheImageNorOutsideTheirBlocks)
{
    struct Case {
        const char* pszName;
        // Builds the resource, damaged or not, before it is laid out; editImage then changes the
        // finished image, for damage to headers and directories.
        std::function<std::string()> version;
        std::function<void(std::string&)> editImage;
        VersionText expected;
    };
    auto english = [] { return EnglishVersion(); };
    auto none = [](std::string&) {};
    // Turns an edit into a function that builds a fresh English resource and applies the edit to
    // it. The inner lambda captures by value because it is called long after this call has
    // returned.
    auto editVersion = [](std::function<void(std::string&)> edit) {
        return [=] {
            std::string data = EnglishVersion();
            edit(data);
            return data;
        };
    };
    const Case kCases[] = {
        {"as laid out", english, none, kEnglish},
        {"resource directory outside the image", english,
         [](std::string& image) { SetDword(image, kResourceDirectoryEntry, kImageSize + 0x100); }, kNone},
        {"resource directory running past the image's end", english,
         [](std::string& image) { SetDword(image, kResourceDirectoryEntry, kImageSize - 8); }, kNone},
        {"type entry pointing outside the image", english,
         [](std::string& image) { SetDword(image, kTypeEntry + 4, 0x80000000 | 0x7FFF0000); }, kNone},
        {"data entry pointing past the image", english,
         [](std::string& image) { SetDword(image, kDataEntry, 0xFFFFFFF0); }, kNone},
        {"data running past the image's end", english,
         [](std::string& image) {
             DWORD dwSize = 0;
             memcpy(&dwSize, &image[kDataEntry + 4], 4);
             // One byte more than there is. The data ends at the image's end, so the extra byte
             // would lie on the inaccessible page, and the whole resource is refused.
             SetDword(image, kDataEntry + 4, dwSize + 1);
         },
         kNone},
        {"data entry outside the image", english,
         [](std::string& image) { SetDword(image, kLanguageEntry + 4, 0x7FFFFFF0); }, kNone},
        {"entry counts running past the image", english, [](std::string& image) { SetWord(image, kNames + 14, 0xFFFF); },
         kNone},
        {"name entry looping back to the root", english,
         [](std::string& image) { SetDword(image, kNameEntry + 4, 0x80000000); }, kNone},
        {"language entry looping back to its own directory", english,
         [](std::string& image) { SetDword(image, kLanguageEntry + 4, 0x80000000 | (kLanguages - kRoot)); }, kNone},
        {"headers' offset past the image", english, [](std::string& image) { SetDword(image, 0x3C, kImageSize - 2); },
         kNone},
        {"fewer data directories than the resource's", english,
         [](std::string& image) { SetDword(image, kOptional + 92, IMAGE_DIRECTORY_ENTRY_RESOURCE); }, kNone},
        {"root's length past its block and the image",
         editVersion([](std::string& data) { SetWord(data, 0, 0xFFFF); }), none, kEnglish},
        {"string table's length past the image",
         editVersion([](std::string& data) { SetWord(data, BlockAt(data, "StringFileInfo"), 0xFFF0); }), none,
         kEnglish},
        {"string value's length past the image",
         editVersion([](std::string& data) { SetWord(data, BlockAt(data, "ProductName") + 2, 0xFFFF); }), none,
         kEnglish},
        {"last string without its terminator, up to the image's end",
         [] {
             std::string data = EnglishVersion();
             // Removes the terminator of "Tolvane fixtures". The lengths in the headers still
             // count it, so the reader has to stop at the resource's end and still give the full
             // text.
             data.resize(data.size() - 2);
             return data;
         },
         none, kEnglish},
        {"last key without its terminator, up to the image's end",
         [] {
             std::string data = EnglishVersion({Text("LegalCopyright", "x")});
             size_t nAt = BlockAt(data, "ProductName");
             // Keeps the 6 header bytes and the 11 letters of "ProductName", 28 bytes in all; the
             // key's terminator and the value are gone.
             data.resize(nAt + 6 + 2 * 11);
             // Makes the block's own length match the 28 bytes left, so that the unterminated key
             // is what this case tests, not a wrong length. The product name then comes back
             // empty.
             SetWord(data, nAt, static_cast<WORD>(data.size() - nAt));
             return data;
         },
         none, {"1.2.3.4", "5.6.7.8", "Example Team", "", "Version fixture, English"}},
        {"string table of length zero",
         editVersion([](std::string& data) { SetWord(data, BlockAt(data, "040904b0"), 0); }), none, kVersionsOnly},
        {"string of length zero, which ends the search for those behind it",
         editVersion([](std::string& data) { SetWord(data, BlockAt(data, "CompanyName"), 0); }), none,
         {"1.2.3.4", "5.6.7.8", "Example Team", "", ""}},
        {"string value of length zero",
         editVersion([](std::string& data) { SetWord(data, BlockAt(data, "CompanyName") + 2, 0); }), none,
         {"1.2.3.4", "5.6.7.8", "", "Tolvane fixtures", "Version fixture, English"}},
        {"string value marked binary, handed on byte by byte up to its first zero",
         editVersion([](std::string& data) { SetWord(data, BlockAt(data, "CompanyName") + 4, 0); }), none,
         {"1.2.3.4", "5.6.7.8", "E", "Tolvane fixtures", "Version fixture, English"}},
        {"resource of length zero", english, [](std::string& image) { SetDword(image, kDataEntry + 4, 0); }, kNone},
        {"translation of one word",
         editVersion([](std::string& data) { SetWord(data, BlockAt(data, "Translation") + 2, 2); }), none,
         kVersionsOnly},
        {"translation cut by the resource's end",
         [] {
             // The translation comes last here, the reverse of EnglishVersion, so that cutting the
             // end hits it and not a string.
             std::string data =
                 Block("VS_VERSION_INFO", FixedInfo(), false,
                       {Block("StringFileInfo", "", false,
                              {Block("040904b0", "", true, {Text("CompanyName", "Example Team")})}),
                        Block("VarFileInfo", "", false, {Block("Translation", Translation(0x0409, 0x04b0), false, {})})});
             // Takes away the code page and leaves the language alone. Half a pair names no string
             // table, so the company name is not found although it is intact.
             data.resize(data.size() - 2);
             return data;
         },
         none, kVersionsOnly},
        {"fixed information cut by the resource's end",
         [] {
             std::string data = Block("VS_VERSION_INFO", FixedInfo(), false, {});
             // Leaves 48 of the 52 bytes while the header still claims 52; with no children the
             // fixed information is the last thing in the resource.
             data.resize(data.size() - 4);
             return data;
         },
         none, kNone},
        {"fixed information of 20 bytes",
         editVersion([](std::string& data) { SetWord(data, 2, 20); }), none, kNone},
        {"root that reads as a 16-bit resource",
         editVersion([](std::string& data) { SetWord(data, 4, 0x20); }), none, kNone},
        {"string tables nested 100 deep",
         [] {
             // The string sits at the innermost level only. Under the outermost "StringFileInfo"
             // the lookup meets another "StringFileInfo" instead of "040904b0", so it finds no
             // text.
             std::string nested = Text("CompanyName", "deep");
             for (int i = 0; i < 100; ++i)
                 nested = Block("StringFileInfo", "", false, {nested});
             // The 100 wrappers add 36 bytes each, so the resource stays below 4 KB and fits
             // between the directories and the image's end.
             return Block("VS_VERSION_INFO", FixedInfo(), false,
                          {nested, Block("VarFileInfo", "", false,
                                         {Block("Translation", Translation(0x0409, 0x04b0), false, {})})});
         },
         none, kVersionsOnly},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        std::string image = LayOutImage(c.version());
        // Comes after the layout, so the edit can overwrite fields that LayOutImage has set.
        c.editImage(image);
        MappedImage mapped(image);
        ASSERT_NE(nullptr, mapped.Base());
        int nFaults = 0;
        EXPECT_EQ(c.expected, mapped.ReadWatched(&nFaults));
        // Checked apart from the version: the guard turns a fault into no version, so an expected
        // kNone alone would not show that the read stayed inside the image.
        EXPECT_EQ(0, nFaults);
    }
}

TEST(ImageVersion, ImageLargerThanItsMappingFaultsInsideTheGuard)
{
    // The image claims pages that are not there: the read faults on them, and the guard
    // turns the fault into no version (the watch proves the fault happened).
    std::string image = LayOutImage(EnglishVersion());
    // Claims 0x5000 bytes where 0x3000 can be read.
    SetDword(image, kOptional + 56, kImageSize + 0x2000);
    // The directory at 0x3010 lies within the claimed size, so a check against that size lets it
    // through and the read lands on the inaccessible page.
    SetDword(image, kResourceDirectoryEntry, kImageSize + 0x10);
    MappedImage mapped(image);
    ASSERT_NE(nullptr, mapped.Base());
    int nFaults = 0;
    EXPECT_EQ(kNone, mapped.ReadWatched(&nFaults));
    // Exactly one: the first fault ends the read, with no second try on the page.
    EXPECT_EQ(1, nFaults);
}
