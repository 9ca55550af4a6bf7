// CString: value semantics, formatting and string resources.
#include "afxwin.h"
#include "AfxTests.h"

#include <gtest/gtest.h>

#include <string>

// Checks the string class by its visible results: copies stay independent, a source inside the
// string's own buffer works, formatted and loaded text arrives whole, and the length is right
// after direct writes to the buffer. Most expected texts are literals, and the long ones are built
// with std::string, so the class is not measured against itself.
TEST(AfxString, ConstructAssignAndConcatenate)
{
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty, "");
    EXPECT_STREQ(CString((LPCTSTR)NULL), "");

    CString str("mailto:");
    CString copy = str;
    copy += "team@example.com";
    EXPECT_STREQ(str, "mailto:");
    EXPECT_STREQ(copy, "mailto:team@example.com");
    // 7 characters of "mailto:" and 16 of the address.
    EXPECT_EQ(copy.GetLength(), 23);
    EXPECT_STREQ(str + "a" + "bc", "mailto:abc");
    EXPECT_STREQ(str, "mailto:");

    str = copy;
    EXPECT_STREQ(str, "mailto:team@example.com");
    str = (LPCTSTR)NULL;
    EXPECT_TRUE(str.IsEmpty());
    copy.Empty();
    EXPECT_EQ(copy.GetLength(), 0);
}

TEST(AfxString, AssignmentFromItselfOrItsOwnCharacters)
{
    CString str("abcdef");
    str = str;
    EXPECT_STREQ(str, "abcdef");
    // The source lies inside the buffer being replaced, so its characters have to be read before
    // that buffer is overwritten or released.
    str = (LPCTSTR)str + 2;
    EXPECT_STREQ(str, "cdef");
    str += str;
    EXPECT_STREQ(str, "cdefcdef");
    // Each pass doubles the length: 8 becomes 16, 32, 64, 128, 256 and after the sixth pass 512.
    for (int i = 0; i < 6; ++i)
        str += (LPCTSTR)str;   // grows the buffer while reading from it
    EXPECT_EQ(str.GetLength(), 8 * 64);
    EXPECT_EQ(std::string(str).substr(0, 12), "cdefcdefcdef");
}

TEST(AfxString, FormatWritesTheWholeText)
{
    CString str;
    str.Format("Information about the crash will be written to the file %s in this program's directory.",
               "Crash\\ErrorLog.txt");
    EXPECT_STREQ(str, "Information about the crash will be written to the file Crash\\ErrorLog.txt in this "
                      "program's directory.");
    str.Format("%d-%08x-%c", -12, 0xbeefu, 'z');
    EXPECT_STREQ(str, "-12-0000beef-z");
    // Longer than the platform formatter's 1024 characters.
    std::string longText(3000, 'x');
    str.Format("[%s]", longText.c_str());
    EXPECT_EQ(str.GetLength(), 3002);
    EXPECT_EQ(std::string(str), "[" + longText + "]");
    str.Format("");
    EXPECT_TRUE(str.IsEmpty());
}

TEST(AfxString, LoadStringReadsTheStringTable)
{
    std::string longText;
    for (int i = 0; i < 50; ++i)
    {
        char szPiece[16];
        // A piece has 13 characters and fits the 16 with its terminator. Fifty of them make a text
        // of 650.
        wsprintfA(szPiece, "%03d-abcdefgh-", i);
        longText += szPiece;
    }
    struct Case { UINT nID; BOOL bFound; std::string text; };
    const Case cases[] = {
        { IDS_TEST_SHORT, TRUE, "&About TolvaneTest..." },
        { IDS_TEST_LONG, TRUE, longText },
        { IDS_TEST_NEXT_BLOCK, TRUE, "Next block" },
        { IDS_TEST_MISSING, FALSE, "" },
        { 5000, FALSE, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nID);
        // The old text shows that a failed load empties the string rather than leaving it as it
        // was.
        CString str("old text");
        EXPECT_EQ(str.LoadString(c.nID), c.bFound);
        EXPECT_EQ(std::string(str), c.text);
    }
}

TEST(AfxString, GetBufferAndReleaseBuffer)
{
    CString str("abc");
    LPTSTR pszBuffer = str.GetBuffer(10);
    EXPECT_STREQ(pszBuffer, "abc");
    lstrcpyA(pszBuffer, "0123456789");
    str.ReleaseBuffer();
    EXPECT_EQ(str.GetLength(), 10);
    // ReleaseBuffer without an argument measures up to the terminator, so a null at index 4 leaves
    // four characters.
    str.GetBuffer(0)[4] = '\0';
    str.ReleaseBuffer();
    EXPECT_STREQ(str, "0123");
    str.GetBuffer(20);
    // An explicit length is taken as given: "0123" is cut to "01" with no terminator written by
    // the caller.
    str.ReleaseBuffer(2);
    EXPECT_STREQ(str, "01");
}
