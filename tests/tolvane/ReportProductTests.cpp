// The program's name and product version that the upload form carries, read from laid-out
// reports: the version stands in the module list, far behind the first 4 KB.
#include <gtest/gtest.h>

#include <string>

#include "HostileFiles.h"
#include "ReportProduct.h"
#include "TestFiles.h"

namespace {

// Lays out one entry of the module list, with the image's path on the line after its number and a
// blank line at the end. An empty productVersion leaves the ProdVer line out altogether, which
// stands for an entry cut short.
std::string ModuleEntry(int nNumber, const std::string& path, const std::string& productVersion)
{
    return "Module " + std::to_string(nNumber) + "\r\n" + path + "\r\n" +
           "Image Base: 0x00400000  Image Size: 0x0013f000\r\n"
           "Checksum:   0x001617d3  Time Stamp: 0x6b29e1ee\r\n"
           "File Size:  1422370     File Time:  12/22/2026 02:43:00\r\n"
           "Version Information:\r\n"
           "   Company:    \r\n"
           "   Product:    \r\n"
           "   FileDesc:   \r\n"
           "   FileVer:    0.0.0.0\r\n" +
           (productVersion.empty() ? "" : "   ProdVer:    " + productVersion + "\r\n") + "\r\n";
}

// A report as the writer lays it out, with a stack section that pushes the module list
// far behind the header.
std::string Report(const std::string& firstLine, const std::string& modules)
{
    std::string report = firstLine + "\r\nin module TolvaneTest.exe at 0023:00401a2c.\r\n\r\n"
                         "Exception handler called in ExceptionAttacher - AfxWinMain.\r\n"
                         "\r\nStack:\r\n";
    // 768 lines of 66 bytes put about 50 KB before the module list. Each line also ends in "Module
    // 1", so a reader that looked for this text anywhere but at the start of a line would take the
    // stack for an entry.
    for (int i = 0; i < 768; ++i)
        report += "0x0073f77c: 00401fbe 00000000 4d6f6475 6c652031 ..@.....Module 1\r\n";
    return report + "\r\n" + modules + "\r\n===== [end of Crash\\ErrorLog.txt] =====\r\n";
}

// Some cases use kCaused + 11, which skips the 11 characters of "TolvaneTest" and leaves the text
// from " caused" on, to be put behind another name.
const char kCaused[] = "TolvaneTest caused an Access Violation (0xc0000005) ";

// The name is what stands before the last " caused " of the first line: "x caused y caused an
// Access Violation" gives "x caused y". The version comes from the entry whose file name, with or
// without its extension and in any case, equals that name.
TEST(ReportProduct, NameFromTheFirstLineVersionFromThatImagesModuleEntry)
{
    // The longest name that is still expected back; the one of 900 characters gives an empty name.
    // It is a variable of its own because the table keeps a pointer into it, so it has to outlive
    // the loop.
    const std::string longestName(MAX_PATH - 1, 'n');
    // The system modules carry a version unlike the program's, so a version taken from the wrong
    // entry shows up in the comparison.
    const std::string system = ModuleEntry(1, "C:\\windows\\system32\\ntdll.dll", "6.1.7601.24059");
    const std::string program = ModuleEntry(2, "Z:\\tmp\\Tolvane Test\\TolvaneTest.exe", "1.4.0.1");
    const std::string kernel = ModuleEntry(3, "C:\\windows\\system32\\kernel32.dll", "6.1.7601.24059");
    struct ProductCase {
        const char* pszName;
        // A string and not a pointer, since one case holds a NUL inside its text.
        std::string report;
        const char* pszProgram;
        const char* pszVersion;
    } cases[] = {
        {"the program's entry between others", Report(kCaused, system + program + kernel), "TolvaneTest", "1.4.0.1"},
        {"the program's entry last", Report(kCaused, system + kernel + program), "TolvaneTest", "1.4.0.1"},
        {"file name in another case", Report(kCaused, ModuleEntry(1, "Z:\\x\\TOLVANETEST.EXE", "2.0.0.0")),
         "TolvaneTest", "2.0.0.0"},
        {"an image without an extension", Report(kCaused, ModuleEntry(1, "Z:\\x\\TolvaneTest", "3.0.0.0")),
         "TolvaneTest", "3.0.0.0"},
        {"a name with a dot", Report("Tolvane.Test caused a Breakpoint (0x80000003) ",
                                     ModuleEntry(1, "Z:\\x\\Tolvane.Test.exe", "4.0.0.0")),
         "Tolvane.Test", "4.0.0.0"},
        {"a name that holds \" caused \"", Report("x caused y caused an Access Violation (0xc0000005) ",
                                                  ModuleEntry(1, "Z:\\x\\x caused y.exe", "5.0.0.0")),
         "x caused y", "5.0.0.0"},
        {"a name that only starts like the image",
         Report(kCaused, ModuleEntry(1, "Z:\\x\\TolvaneTester.exe", "6.0.0.0")),
         "TolvaneTest", ""},
        {"no entry of the program", Report(kCaused, system + kernel), "TolvaneTest", ""},
        {"the program's entry cut before its version",
         Report(kCaused, ModuleEntry(1, "Z:\\x\\TolvaneTest.exe", "") + kernel), "TolvaneTest", ""},
        {"no module list", Report(kCaused, ""), "TolvaneTest", ""},
        {"a first line without \" caused \"", Report("TolvaneTest crashed", program), "", ""},
        {"an empty report", "", "", ""},
        {"a name as long as a path can hold", Report(std::string(MAX_PATH - 1, 'n') + (kCaused + 11), ""),
         longestName.c_str(), ""},
        {"a 900-character name", Report(std::string(900, 'n') + (kCaused + 11), program), "", ""},
        {"a first line longer than is read", Report(std::string(5000, 'n') + (kCaused + 11), program), "", ""},
        {"a NUL inside the name", Report(std::string("Tolvane\0Test caused x ", 23), program), "", ""},
        {"control bytes in the name", Report("Tol\x01\x7fvane caused x ", ModuleEntry(1, "Z:\\Tol\x01\x7fvane.exe", "7.0")),
         "Tol\x01\x7fvane", "7.0"},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string folder = testsupport::MakeFreshFolder("product");
        std::string path = folder + "\\ErrorLog.txt";
        ASSERT_TRUE(testsupport::WriteWholeFile(path, c.report));
        ReportProduct product;
        // True in every case, even for an empty report: the result says that the file could be
        // read, and a name or version that was not found is an empty string.
        EXPECT_TRUE(ReadReportProduct(path.c_str(), &product));
        EXPECT_STREQ(c.pszProgram, product.szName);
        EXPECT_STREQ(c.pszVersion, product.szVersion);
        testsupport::RemoveFolderTree(folder);
    }
}

// One ReportProduct is used for all three reads, so what an earlier read found would show if a
// later one did not clear it.
TEST(ReportProduct, LongLinesAndAMissingReport)
{
    std::string folder = testsupport::MakeFreshFolder("product-long");
    std::string path = folder + "\\ErrorLog.txt";
    // A line far longer than any of the report's, before the entry: it is passed over whole.
    std::string longLine(100000, 'M');
    ASSERT_TRUE(testsupport::WriteWholeFile(
        path, Report(kCaused, longLine + "\r\n\r\n" + ModuleEntry(7, "Z:\\x\\TolvaneTest.exe", "1.4.0.1"))));
    // The entry behind the long line still has to be found, so that line must not end the search
    // or be taken apart into lines of its own.
    ReportProduct product;
    EXPECT_TRUE(ReadReportProduct(path.c_str(), &product));
    EXPECT_STREQ("TolvaneTest", product.szName);
    EXPECT_STREQ("1.4.0.1", product.szVersion);

    // 100 MB: a header, then zeros, passed over a piece at a time.
    ASSERT_TRUE(WriteExtendedFile(path, Report(kCaused, ""), kHundredMegabytes));
    EXPECT_TRUE(ReadReportProduct(path.c_str(), &product));
    EXPECT_STREQ("TolvaneTest", product.szName);
    EXPECT_STREQ("", product.szVersion);

    // Only a report that cannot be opened gives false, and both fields are emptied then too.
    EXPECT_FALSE(ReadReportProduct((folder + "\\missing.txt").c_str(), &product));
    EXPECT_STREQ("", product.szName);
    EXPECT_STREQ("", product.szVersion);
    testsupport::RemoveFolderTree(folder);
}

}  // namespace
