// The shared test helpers against real processes and files.
#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

// Splits an environment block at its nulls and stops at the empty string that ends it. For "A=1",
// null, "B=2", null, null, the positions are 0, 4 and 8, and the null at 8 ends the loop.
std::vector<std::string> EntriesOf(const std::string& block)
{
    std::vector<std::string> entries;
    for (size_t pos = 0; pos < block.size() && block[pos]; pos = block.find('\0', pos) + 1)
        entries.push_back(block.c_str() + pos);
    return entries;
}

}  // namespace

TEST(ChildProcess, EnvironmentReplacesTmpAndTempOnce)
{
    // The lower-case name checks that an inherited entry is replaced whatever its case. A
    // case-sensitive filter could leave two entries for one variable.
    SetEnvironmentVariableA("tmp", "C:\\somewhere");
    std::string block = EnvironmentWithTempFolder("Z:\\mine");
    // Must be an ASSERT: the next two lines index from the end and need at least two characters.
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ('\0', block[block.size() - 1]);
    EXPECT_EQ('\0', block[block.size() - 2]);
    int nTmp = 0, nTemp = 0;
    for (const std::string& entry : EntriesOf(block)) {
        std::string name = entry.substr(0, entry.find('='));
        if (lstrcmpiA(name.c_str(), "TMP") == 0) {
            EXPECT_EQ("TMP=Z:\\mine", entry);
            ++nTmp;
        }
        if (lstrcmpiA(name.c_str(), "TEMP") == 0) {
            EXPECT_EQ("TEMP=Z:\\mine", entry);
            ++nTemp;
        }
    }
    EXPECT_EQ(1, nTmp);
    EXPECT_EQ(1, nTemp);
}

// The copied stub writes the command line it received next to itself. That shows the program path
// arriving in quotes and the arguments arriving unchanged, inner quotes included.
TEST(ChildProcess, RunsProgramCopyInItsFolderAndWaitsForIt)
{
    std::string folder = MakeFreshFolder("support");
    std::string stub = CopyProgram(ProgramPath("RecordingStub.exe"), folder, "Recorder.exe");
    ASSERT_FALSE(stub.empty());

    RunOptions options;
    options.currentDirectory = folder;
    options.tempFolder = folder;
    options.waitForDescendants = true;
    RunResult result = RunProgram(stub, "one \"two three\"", options);
    // Stops here if the start failed, as the later checks would only repeat that failure.
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(0u, result.exitCode);
    EXPECT_EQ("\"" + stub + "\" one \"two three\"\r\n", ReadWholeFile(stub + ".cmdline"));
    RemoveFolderTree(folder);
    EXPECT_FALSE(FileExists(stub));
}

TEST(ChildProcess, MissingProgramIsNotStarted)
{
    RunResult result = RunProgram(ProgramFolder() + "\\NoSuchProgram.exe", "");
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.finished);
}

// Both calls pass the same name, so the difference has to come from MakeFreshFolder itself.
TEST(TestFiles, FreshFoldersAreDistinctAndEmpty)
{
    std::string first = MakeFreshFolder("fresh");
    std::string second = MakeFreshFolder("fresh");
    EXPECT_NE(first, second);
    WIN32_FIND_DATAA found;
    HANDLE hFind = FindFirstFileA((first + "\\*").c_str(), &found);
    int nEntries = 0;
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            ++nEntries;
        } while (FindNextFileA(hFind, &found));
        FindClose(hFind);
    }
    EXPECT_EQ(2, nEntries);  // "." and ".."
    RemoveFolderTree(first);
    RemoveFolderTree(second);
}

TEST(TestFiles, WholeFileRoundTripsBytes)
{
    std::string folder = MakeFreshFolder("files");
    // The explicit length 6 keeps the embedded null and the "c" after it; without it the string
    // would end at "b". The "\r\n" would show any newline translation.
    std::string data("a\r\nb\0c", 6);
    ASSERT_TRUE(WriteWholeFile(folder + "\\data.bin", data));
    bool bFound = false;
    EXPECT_EQ(data, ReadWholeFile(folder + "\\data.bin", &bFound));
    EXPECT_TRUE(bFound);
    // bFound is still true from the read before, so this also checks that a missing file sets it
    // back to false.
    ReadWholeFile(folder + "\\none.bin", &bFound);
    EXPECT_FALSE(bFound);
    // "c" is only the last byte of the file, so a match on part of the content is enough. The time
    // limit of 0 demands an answer from the first look.
    EXPECT_TRUE(WaitForFile(folder + "\\data.bin", std::string("c", 1), 0));
    EXPECT_FALSE(WaitForFile(folder + "\\none.bin", "", 0));
    RemoveFolderTree(folder);
}
