/*
 * Feeds CFileVersionReader fixture libraries with known version resources and compares what it
 * hands out with the expected values. Fixture gives a library's path, CopyTexts and the two
 * version helpers turn the reader's output into strings, and TestReader opens the path, the
 * version block and the lookups in it. The block lasts until FreeVersionData: the queries need it,
 * while the versions and names can still be copied afterwards. The later tests turn to limits:
 * short buffers, overlong strings, overlong or absent paths and repeated freeing.
 */
#include "FileVersionReader.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

// Opens the reader's internal state to the tests.
class TestReader : public CFileVersionReader {
public:
    explicit TestReader(LPCSTR pszPath) : CFileVersionReader(pszPath) {}
    using CFileVersionReader::QueryFixedFileInfo;
    using CFileVersionReader::QueryVersionString;
    LPCSTR Path() const { return m_szPath; }
    // Null when the reader holds no version data, be it that none was found or that it was freed.
    const BYTE* Block() const { return m_pVersionData; }
};

std::string Fixture(const char* pszName)
{
    return testsupport::ProgramPath(pszName);
}

struct Texts {
    std::string company;
    std::string product;
    std::string description;
};

// Ignores the results of the copies and relies on the reader writing a terminated string even when
// it has no text; otherwise a field would show the text copied before it.
Texts CopyTexts(const CFileVersionReader& reader)
{
    char szText[1024];
    Texts texts;
    reader.CopyCompanyName(szText, sizeof(szText));
    texts.company = szText;
    reader.CopyProductName(szText, sizeof(szText));
    texts.product = szText;
    reader.CopyFileDescription(szText, sizeof(szText));
    texts.description = szText;
    return texts;
}

std::string Parts(const WORD* pParts)
{
    return std::to_string(pParts[0]) + "." + std::to_string(pParts[1]) + "." + std::to_string(pParts[2]) + "." +
           std::to_string(pParts[3]);
}

std::string FileVersion(const CFileVersionReader& reader)
{
    WORD wParts[4] = {1, 1, 1, 1};
    EXPECT_TRUE(reader.CopyFileVersion(wParts));
    return Parts(wParts);
}

std::string ProductVersion(const CFileVersionReader& reader)
{
    WORD wParts[4] = {1, 1, 1, 1};
    EXPECT_TRUE(reader.CopyProductVersion(wParts));
    return Parts(wParts);
}

}  // namespace

TEST(FileVersionReader, ReadsVersionsAndTheFirstTranslationsStrings)
{
    struct Case {
        const char* pszFile;
        const char* pszFileVersion;
        const char* pszProductVersion;
        const char* pszCompany;
        const char* pszProduct;
        const char* pszDescription;
    };
    const Case kCases[] = {
        {"VerEnglish.dll", "1.2.3.4", "5.6.7.8", "Example Team", "Tolvane fixtures", "Version fixture, English"},
        {"VerGerman.dll", "9.8.7.6", "9.8.7.6", "Beispielteam", "Tolvane Beispiele", "Versionsbeispiel"},
        // The first translation has no string table; the second one's is not looked at.
        {"VerSecondTable.dll", "9.8.7.6", "9.8.7.6", "", "", ""},
        // Less than one language/code-page pair counts as no translation.
        {"VerShortTranslation.dll", "1.2.3.4", "5.6.7.8", "", "", ""},
        // Fixed information shorter than its record counts as none: no versions, no strings.
        {"VerShortFixedInfo.dll", "0.0.0.0", "0.0.0.0", "", "", ""},
        {"VerNone.dll", "0.0.0.0", "0.0.0.0", "", "", ""},
        {"NoSuchFile.dll", "0.0.0.0", "0.0.0.0", "", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszFile);
        // The path string is a temporary that ends with this statement, so its pointer is good for
        // the constructor only.
        CFileVersionReader reader(Fixture(c.pszFile).c_str());
        EXPECT_EQ(c.pszFileVersion, FileVersion(reader));
        EXPECT_EQ(c.pszProductVersion, ProductVersion(reader));
        Texts texts = CopyTexts(reader);
        EXPECT_EQ(c.pszCompany, texts.company);
        EXPECT_EQ(c.pszProduct, texts.product);
        EXPECT_EQ(c.pszDescription, texts.description);
        reader.FreeVersionData();
    }
}

TEST(FileVersionReader, LooksUpStringsUnderTheTranslationsLanguageAndCodePage)
{
    TestReader reader(Fixture("VerGerman.dll").c_str());
    char szValue[520] = "untouched";
    EXPECT_TRUE(reader.QueryVersionString("CompanyName", szValue));
    EXPECT_STREQ("Beispielteam", szValue);
    // The buffer still holds "Beispielteam" here, so the empty string checked next shows that a
    // failed lookup clears its output.
    EXPECT_FALSE(reader.QueryVersionString("LegalCopyright", szValue));
    EXPECT_STREQ("", szValue);
    EXPECT_FALSE(reader.QueryVersionString(NULL, szValue));
    EXPECT_FALSE(reader.QueryVersionString("CompanyName", NULL));

    VS_FIXEDFILEINFO info = {};
    EXPECT_TRUE(reader.QueryFixedFileInfo(&info));
    EXPECT_EQ(VS_FFI_SIGNATURE, info.dwSignature);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), info.dwFileType);
    reader.FreeVersionData();
    // Both queries look into the freed block and must fail, unlike the Copy methods, which still
    // give their values after a free.
    EXPECT_FALSE(reader.QueryFixedFileInfo(&info));
    EXPECT_FALSE(reader.QueryVersionString("CompanyName", szValue));
}

TEST(FileVersionReader, CopyOfSize199KeepsAt197CharactersAndZeroesTheRest)
{
    CFileVersionReader reader(Fixture("VerLongCompany.dll").c_str());
    char szBuffer[200];
    memset(szBuffer, 'x', sizeof(szBuffer));
    // The size passed is one less than the buffer, which leaves byte 199 as a sentinel: 197
    // characters, zeros at 197 and 198, and the 'x' beyond the stated size untouched.
    ASSERT_TRUE(reader.CopyCompanyName(szBuffer, 199));
    std::string expected;
    for (int i = 0; i < 30; ++i)
        expected += "0123456789";
    EXPECT_EQ(expected.substr(0, 197), std::string(szBuffer, 197));
    EXPECT_EQ('\0', szBuffer[197]);
    EXPECT_EQ('\0', szBuffer[198]);
    EXPECT_EQ('x', szBuffer[199]);

    char szWhole[400];
    // With room for all 300 characters the name comes back whole, so the cut above came from the
    // size passed and not from the reader's own storage.
    ASSERT_TRUE(reader.CopyCompanyName(szWhole, sizeof(szWhole)));
    EXPECT_EQ(expected, szWhole);
    EXPECT_FALSE(reader.CopyCompanyName(NULL, 199));
    EXPECT_FALSE(reader.CopyProductName(NULL, 199));
    EXPECT_FALSE(reader.CopyFileDescription(NULL, 199));
    reader.FreeVersionData();
}

TEST(FileVersionReader, StringLongerThanItsFieldIsCutWithoutOverrun)
{
    // The reader lies at the start of a larger block whose tail must stay as laid out.
    const size_t kTail = 2048;
    alignas(CFileVersionReader) static unsigned char storage[sizeof(CFileVersionReader) + kTail];
    memset(storage, 0xA5, sizeof(storage));
    std::string path = Fixture("VerOverlong.dll");
    // Placement new puts the reader at the front of the filled storage, so a write past its last
    // member lands in the 0xA5 bytes instead of in unrelated memory.
    CFileVersionReader* pReader = new (storage) CFileVersionReader(path.c_str());
    Texts texts = CopyTexts(*pReader);
    std::string company;
    std::string description;
    for (int i = 0; i < 70; ++i) {
        company += "ABCDEFGHIJ";
        description += "abcdefghij";
    }
    // The fixture's names have 700 characters, and 519 of them survive. The 1024-byte buffer in
    // CopyTexts is large enough not to cause that cut.
    EXPECT_EQ(company.substr(0, 519), texts.company);
    EXPECT_EQ(description.substr(0, 519), texts.description);
    EXPECT_EQ("", texts.product);
    // Placement new has no matching delete, so the destructor is called by hand; doing it before
    // the loop puts its writes under the check too.
    pReader->~CFileVersionReader();
    for (size_t i = sizeof(CFileVersionReader); i < sizeof(storage); ++i)
        ASSERT_EQ(0xA5, storage[i]) << "overrun at " << i - sizeof(CFileVersionReader);
}

TEST(FileVersionReader, PathIsCutTo518CharactersAndNullOrEmptyGivesNothing)
{
    // Three characters of drive prefix and 597 of name make 600, well over the 518 that are kept.
    std::string longPath = "C:\\" + std::string(597, 'p');
    ASSERT_EQ(600u, longPath.size());
    struct Case {
        const char* pszPath;
        std::string expected;
    };
    const Case kCases[] = {{NULL, ""}, {"", ""}, {longPath.c_str(), longPath.substr(0, 518)}};
    for (const Case& c : kCases) {
        // Traces the expected length, since a null path cannot be printed as a string: 0, 0 and
        // 518.
        SCOPED_TRACE(c.expected.size());
        TestReader reader(c.pszPath);
        EXPECT_EQ(c.expected, reader.Path());
        EXPECT_EQ(nullptr, reader.Block());
        EXPECT_EQ("0.0.0.0", FileVersion(reader));
        EXPECT_EQ("", CopyTexts(reader).company);
    }
}

TEST(FileVersionReader, FreeingTwiceFreesOnceAndKeepsTheValues)
{
    TestReader reader(Fixture("VerEnglish.dll").c_str());
    ASSERT_NE(nullptr, reader.Block());
    reader.FreeVersionData();
    EXPECT_EQ(nullptr, reader.Block());
    // The second call finds the pointer already null and must leave it so.
    reader.FreeVersionData();
    EXPECT_EQ(nullptr, reader.Block());
    EXPECT_EQ("1.2.3.4", FileVersion(reader));
    EXPECT_EQ("Example Team", CopyTexts(reader).company);
}
