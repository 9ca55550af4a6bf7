// Tolvane's store of crashes, in process on real folders: the copy made once per crash,
// the order, the bounds and what is pruned first, and store contents that another
// process of the user left there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CrashClaim.h"
#include "CrashFiles.h"
#include "CrashStore.h"
#include "HostileFiles.h"
#include "ParentCrash.h"
#include "PathText.h"
#include "StoredCopy.h"
#include "TestFiles.h"

namespace {

// Gives each test a fresh root folder with the store in a subfolder of it, so that a live report
// and dump can lie in Root() beside the store without being part of it. The constructor only
// builds the store's path; Add makes the folders. The destructor removes the whole tree, so a test
// has to close its handles to files in it first.
class StoreFolder {
public:
    StoreFolder() : m_root(testsupport::MakeFreshFolder("store")), m_store(m_root + "\\Reports") {}
    ~StoreFolder() { testsupport::RemoveFolderTree(m_root); }
    const std::string& Root() const { return m_root; }
    const char* Path() const { return m_store.c_str(); }

    // A crash as the store leaves it, named after the minute it was stored.
    std::string Add(int nMinute, size_t nDumpSize, bool bSent, ULONGLONG nSparseDump = 0) const
    {
        // Minute 65 gives "20261225T010500.000Z-165". The digits have a fixed width, so names sort
        // as their times do, as long as nMinute stays below 1440, the minutes of a day.
        char szName[40];
        wsprintfA(szName, "20261225T%02d%02d00.000Z-%d", nMinute / 60, nMinute % 60, 100 + nMinute);
        std::string folder = m_store + "\\" + szName;
        testsupport::CreateFolderPath(folder);
        testsupport::WriteWholeFile(folder + "\\ErrorLog.txt", "report " + std::to_string(nMinute));
        // A sparse size takes precedence over nDumpSize. Only the four bytes of the head are
        // written and the length is then set, so that dumps of 60 MB stay quick to make.
        if (nSparseDump > 0)
            WriteExtendedFile(folder + "\\Crash.dmp", "MDMP", nSparseDump);
        else
            testsupport::WriteWholeFile(folder + "\\Crash.dmp", std::string(nDumpSize, 'd'));
        // The presence of an id file is what makes the listing count a crash as sent.
        if (bSent)
            testsupport::WriteWholeFile(folder + "\\CrashId.txt", "id-" + std::to_string(nMinute));
        return szName;
    }

    std::vector<std::string> Names() const
    {
        // Shared by all calls, so the names are copied out into strings before a later call
        // overwrites them. It also relies on ListStore setting the count anew each time.
        static CrashStore s_store;
        ListStore(Path(), &s_store);
        std::vector<std::string> names;
        for (int i = 0; i < s_store.nCount; ++i)
            names.push_back(s_store.crashes[i].szName);
        return names;
    }

private:
    // Has to be declared before m_store, which the constructor builds from it: members are
    // initialised in the order of their declaration.
    std::string m_root;
    std::string m_store;
};

// Each step builds on the store the previous one left, so the steps cannot be reordered: the final
// count of three is the first copy, the second and the dump without a report.
TEST(CrashStore, CopiesACrashOnceAndListsTheStoreOldestFirst)
{
    StoreFolder store;
    std::string report = store.Root() + "\\ErrorLog.txt";
    std::string dump = store.Root() + "\\Crash.dmp";
    ASSERT_TRUE(testsupport::WriteWholeFile(report, "first report"));
    // The length is given because the text holds a NUL, at which a plain C string would end. It
    // shows that the dump is copied as bytes and not as text.
    ASSERT_TRUE(testsupport::WriteWholeFile(dump, std::string("MDMP\0\x01", 6)));

    StoredCrash first;
    ASSERT_TRUE(StoreCrash(store.Path(), report.c_str(), dump.c_str(), &first));
    EXPECT_EQ("first report", testsupport::ReadWholeFile(first.szReport));
    EXPECT_EQ(std::string("MDMP\0\x01", 6), testsupport::ReadWholeFile(first.szDump));
    EXPECT_TRUE(first.bComplete);
    EXPECT_FALSE(first.bSent);
    EXPECT_EQ(12u, first.nReportSize);
    EXPECT_EQ(6u, first.nDumpSize);
    EXPECT_EQ(std::string(store.Path()) + "\\" + first.szName, first.szFolder);

    // The same crash again (Tolvane started twice for it): no second copy.
    StoredCrash again;
    ASSERT_TRUE(StoreCrash(store.Path(), report.c_str(), dump.c_str(), &again));
    // The same name means the same folder, so the second call handed back the existing copy.
    EXPECT_STREQ(first.szName, again.szName);

    // The next crash, of the same size: another write time, another copy, listed after.
    Sleep(20);
    // "secnd" lacks a letter on purpose: both reports are 12 characters long, so the size cannot
    // tell the two crashes apart.
    ASSERT_TRUE(testsupport::WriteWholeFile(report, "secnd report"));
    StoredCrash second;
    ASSERT_TRUE(StoreCrash(store.Path(), report.c_str(), dump.c_str(), &second));
    EXPECT_STRNE(first.szName, second.szName);
    EXPECT_EQ((std::vector<std::string>{first.szName, second.szName}), store.Names());
    // The second copy must not have been written over the first.
    EXPECT_EQ("first report", testsupport::ReadWholeFile(first.szReport));

    // Sent: the id beside it, read back as listed.
    ASSERT_TRUE(MarkCrashSent(first.szFolder, "crash-1"));
    StoredCrash read;
    // Reads the state from disk again; the struct filled before the mark still says unsent.
    ASSERT_TRUE(ReadStoredCrash(store.Path(), first.szName, &read));
    EXPECT_TRUE(read.bSent);
    EXPECT_STREQ("crash-1", read.szCrashId);

    // A dump alone is stored too; nothing at all is not.
    ASSERT_TRUE(DeleteFileA(report.c_str()));
    StoredCrash dumpOnly;
    ASSERT_TRUE(StoreCrash(store.Path(), report.c_str(), dump.c_str(), &dumpOnly));
    // The report was deleted, and a crash is complete only with both of its files.
    EXPECT_FALSE(dumpOnly.bComplete);
    ASSERT_TRUE(DeleteFileA(dump.c_str()));
    StoredCrash none;
    EXPECT_FALSE(StoreCrash(store.Path(), report.c_str(), dump.c_str(), &none));
    // The two full copies and the dump alone; the failed call added no entry.
    EXPECT_EQ(3u, store.Names().size());
}

TEST(CrashStore, ACrashThatCannotBeCopiedWholeLeavesNothing)
{
    StoreFolder store;
    std::string report = store.Root() + "\\ErrorLog.txt";
    std::string dump = store.Root() + "\\Crash.dmp";
    ASSERT_TRUE(testsupport::WriteWholeFile(report, "report"));
    ASSERT_TRUE(testsupport::WriteWholeFile(dump, "dump"));
    // Share mode 0 makes every other attempt to open the dump fail while this handle is open. The
    // report stays readable, so one of the two files could be copied and the other not.
    HANDLE hHeld = CreateFileA(dump.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    StoredCrash crash;
    EXPECT_FALSE(StoreCrash(store.Path(), report.c_str(), dump.c_str(), &crash));
    // Closed before the StoreFolder goes out of scope, as its destructor could not delete a file
    // that is held without sharing.
    CloseHandle(hHeld);
    EXPECT_TRUE(store.Names().empty());
}

// Each case fills a store, prunes it once and compares the names left. With 22 crashes of which 3,
// 7 and 9 are sent, two have to go: 3 and 7, the oldest sent ones, while 9 stays because the bound
// is met by then.
TEST(CrashStore, PrunesToTwentyCrashesAnd200MBSentAndIncompleteFirstThenTheOldest)
{
    struct PruneCase {
        const char* pszName;
        int nCrashes;
        std::vector<int> sent;        // minutes of the sent ones
        std::vector<int> incomplete;  // minutes whose dump is missing
        // Four dumps of 60 MB make 240 MB, over the bound of 200; removing one leaves 180, so
        // exactly one crash goes in those cases.
        ULONGLONG nSparseDump;        // every dump this large (0: 1000 bytes)
        // Serves as an index into names too, since crash i is added at minute i.
        int nKeep;                    // the minute of the crash at hand
        std::vector<int> left;        // minutes left, oldest first
    } cases[] = {
        {"within the bounds", 20, {}, {}, 0, 19, {}},
        {"25 unsent: the 5 oldest go", 25, {}, {}, 0, 24, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"sent ones go first, oldest first", 22, {3, 7, 9}, {}, 0, 21,
         {0, 1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
        {"an incomplete one goes with the sent ones", 21, {}, {12}, 0, 20,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"240 MB: the oldest goes", 4, {}, {}, 60ull * 1000 * 1000, 3, {1, 2, 3}},
        {"240 MB with a sent one: it goes", 4, {2}, {}, 60ull * 1000 * 1000, 3, {0, 1, 3}},
        {"the crash at hand stays though it is the oldest", 4, {}, {}, 60ull * 1000 * 1000, 0, {0, 2, 3}},
    };
    for (const PruneCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Made inside the loop, so each case starts with an empty store and the previous case's
        // folder is gone by then.
        StoreFolder store;
        std::vector<std::string> names;
        for (int i = 0; i < c.nCrashes; ++i) {
            bool bSent = std::find(c.sent.begin(), c.sent.end(), i) != c.sent.end();
            names.push_back(store.Add(i, 1000, bSent, c.nSparseDump));
            if (std::find(c.incomplete.begin(), c.incomplete.end(), i) != c.incomplete.end())
                DeleteFileA((std::string(store.Path()) + "\\" + names.back() + "\\Crash.dmp").c_str());
        }
        PruneStore(store.Path(), names[c.nKeep].c_str());
        std::vector<std::string> expected;
        // An empty list stands for "nothing was pruned", as in the first case. A case that expects
        // an empty store could therefore not be written this way.
        if (c.left.empty())
            expected = names;
        for (int nMinute : c.left)
            expected.push_back(names[nMinute]);
        // Compares the order as well as the set, since Names() keeps the order of the listing.
        EXPECT_EQ(expected, store.Names());
    }
}

TEST(CrashStore, WhatOthersLeftInTheStoreIsPassedOverOrBounded)
{
    StoreFolder store;
    std::string good = store.Add(1, 10, false);
    // Each name breaks the pattern in one way: no time at all, no number, a dash without digits, X
    // in place of T, a number of eleven digits (more than 32 bits hold), and a second number.
    const char* strangers[] = {"notes", "20261225T000100.000Z", "20261225T000100.000Z-", "20261225X000100.000Z-1",
                               "20261225T000100.000Z-12345678901", "20261225T000100.000Z-1-2"};
    for (const char* pszName : strangers)
        testsupport::CreateFolderPath(std::string(store.Path()) + "\\" + pszName);
    // A file where a crash's folder would be.
    testsupport::WriteWholeFile(std::string(store.Path()) + "\\20261225T000200.000Z-7", "not a folder");
    // A sent crash whose id file holds a megabyte of anything.
    std::string binary = store.Add(3, 10, false);
    std::string junk;
    // As 31 is odd, any 256 bytes in a row take on all 256 values, so the id file holds NULs, line
    // breaks and other control characters throughout.
    for (int i = 0; i < 1000 * 1000; ++i)
        junk += static_cast<char>(i * 31);
    // The crash was added as unsent; this file alone turns it into a sent one.
    testsupport::WriteWholeFile(std::string(store.Path()) + "\\" + binary + "\\CrashId.txt", junk);
    // Folders where the files should be.
    std::string folders = store.Add(4, 10, false);
    std::string inside = std::string(store.Path()) + "\\" + folders;
    // The file has to go before a folder can take its name. The report stays, so the crash is
    // still listed, only as incomplete.
    DeleteFileA((inside + "\\Crash.dmp").c_str());
    testsupport::CreateFolderPath(inside + "\\Crash.dmp");

    static CrashStore listed;
    ListStore(store.Path(), &listed);
    // The crashes of minutes 1, 3 and 4, in that order. The six strangers and the file at minute 2
    // are not counted.
    ASSERT_EQ(3, listed.nCount);
    EXPECT_STREQ(good.c_str(), listed.crashes[0].szName);
    EXPECT_TRUE(listed.crashes[0].bComplete);
    EXPECT_TRUE(listed.crashes[1].bSent);
    std::string id = listed.crashes[1].szCrashId;
    EXPECT_GE(static_cast<size_t>(kCrashIdLength), id.size());
    EXPECT_EQ(std::string::npos, id.find_first_of(std::string("\0\r\n\x01\x7f", 5)));
    EXPECT_FALSE(listed.crashes[2].bComplete) << "a folder counted as the dump";

    // Pruning removes only the store's own files: another process's files stay, and so do
    // their crashes' folders (no longer listed: they hold none of a crash's files); others
    // go in their place.
    std::vector<std::string> more;
    for (int i = 10; i < 30; ++i)
        more.push_back(store.Add(i, 10, false));
    // A folder that still holds a file cannot be removed, so pruning this crash can delete its
    // report and dump but not its folder.
    testsupport::WriteWholeFile(std::string(store.Path()) + "\\" + good + "\\keep.txt", "someone else's");
    PruneStore(store.Path(), more.back().c_str());
    // 23 crashes are listed, three over the bound of twenty. The sent one of minute 3 goes
    // completely. Those of minutes 4 and 1 lose files but keep their folders, so minutes 10 and 11
    // go in their place, which leaves the 18 from minute 12 on.
    std::vector<std::string> expected(more.begin() + 2, more.end());
    EXPECT_EQ(expected, store.Names());
    EXPECT_EQ("someone else's", testsupport::ReadWholeFile(std::string(store.Path()) + "\\" + good + "\\keep.txt"));
    EXPECT_TRUE(FolderExists((std::string(store.Path()) + "\\" + folders + "\\Crash.dmp").c_str()));
    for (const char* pszName : strangers)
        EXPECT_TRUE(GetFileAttributesA((std::string(store.Path()) + "\\" + pszName).c_str()) != INVALID_FILE_ATTRIBUTES)
            << pszName;
}

TEST(CrashStore, ForeignFoldersDoNotCountTowardsTheListingsBound)
{
    StoreFolder store;
    std::string sent = store.Add(1, 10, true);
    // 300 folders with the store's names and other contents, older and newer than ours.
    for (int i = 0; i < 300; ++i) {
        char szName[40];
        // Even numbers fall into the hour 23, after both real crashes; odd ones fall into the
        // first five minutes of the day, around the crash of minute 1. For example, 61 gives
        // "20261225T000101.000Z-5061".
        wsprintfA(szName, "20261225T%02d%02d%02d.000Z-%d", i % 2 ? 0 : 23, (i / 60) % 60, i % 60, 5000 + i);
        std::string folder = std::string(store.Path()) + "\\" + szName;
        testsupport::CreateFolderPath(folder);
        testsupport::WriteWholeFile(folder + "\\other.txt", "not a crash");
    }
    // Minute 1200 is 20:00, later than any crash added below as long as kMaxListedCrashes + 69
    // stays under 1200. With a larger bound this would no longer be the last name.
    std::string newer = store.Add(20 * 60, 10, false);
    std::vector<std::string> expected = {sent, newer};
    EXPECT_EQ(expected, store.Names());

    // Past the bound the oldest fall out, never the newest.
    for (int i = 0; i < kMaxListedCrashes + 10; ++i)
        store.Add(60 + i, 1, false);
    std::vector<std::string> names = store.Names();
    // The store now holds twelve crashes more than the bound: the ten extra ones and the two added
    // before them.
    ASSERT_EQ(static_cast<size_t>(kMaxListedCrashes), names.size());
    EXPECT_EQ(newer, names.back());
}

// Follows one crash through a claim, a rival claim, pruning, release and sending. The lock file's
// presence is checked after the release and after the refusal, because one left behind would look
// like a sender still at work.
TEST(CrashClaim, OneSenderWinsAndAClaimEndsWithItsHandle)
{
    StoreFolder store;
    std::string folder = std::string(store.Path()) + "\\" + store.Add(1, 10, false);
    HANDLE hFirst = INVALID_HANDLE_VALUE;
    HANDLE hSecond = INVALID_HANDLE_VALUE;
    ASSERT_EQ(kClaimed, ClaimStoredCrash(folder.c_str(), &hFirst));
    EXPECT_EQ(kClaimTaken, ClaimStoredCrash(folder.c_str(), &hSecond));
    // A refused claim must leave the caller no handle that it might release later.
    EXPECT_EQ(INVALID_HANDLE_VALUE, hSecond);
    // A claimed crash is not pruned from under its sender.
    static StoredCrash s_crash;
    ASSERT_TRUE(ReadStoredCrash(store.Path(), GetFileNamePart(folder.c_str()), &s_crash));
    for (int i = 2; i < 30; ++i)
        store.Add(i, 10, false);
    // 29 crashes are nine over the bound and the claimed one is the oldest. The empty name
    // protects no crash as the one at hand, so only the claim can keep it.
    PruneStore(store.Path(), "");
    EXPECT_TRUE(testsupport::FileExists(folder + "\\Crash.dmp"));
    ReleaseClaim(hFirst);
    EXPECT_FALSE(testsupport::FileExists(folder + "\\Sending.lock"));

    // Sent meanwhile: the claim is refused once it is made.
    ASSERT_TRUE(MarkCrashSent(folder.c_str(), "crash-1"));
    // No one holds a claim any more, so the refusal comes from the crash being sent.
    EXPECT_EQ(kClaimTaken, ClaimStoredCrash(folder.c_str(), &hSecond));
    EXPECT_FALSE(testsupport::FileExists(folder + "\\Sending.lock"));
}

TEST(CrashClaim, ASendThatCannotBeMarkedIsRecordedInTheFoldersName)
{
    StoreFolder store;
    std::string name = store.Add(1, 10, false);
    std::string folder = std::string(store.Path()) + "\\" + name;
    // A folder of this name keeps the id file from being created, which makes the normal way of
    // marking fail.
    testsupport::CreateFolderPath(folder + "\\CrashId.txt");
    EXPECT_FALSE(MarkCrashSent(folder.c_str(), "crash-1"));
    ASSERT_TRUE(MarkCrashSentByName(folder.c_str()));
    static StoredCrash s_crash;
    // The mark is a suffix on the folder's name, so the crash is found under the new name from
    // here on.
    ASSERT_TRUE(ReadStoredCrash(store.Path(), (name + ".sent").c_str(), &s_crash));
    EXPECT_TRUE(s_crash.bSent);
    std::vector<std::string> expected = {name + ".sent"};
    EXPECT_EQ(expected, store.Names());
    HANDLE hClaim = INVALID_HANDLE_VALUE;
    // The old path is gone after the renaming. Which refusal it gives is left open; it just must
    // not be a claim.
    EXPECT_NE(kClaimed, ClaimStoredCrash(folder.c_str(), &hClaim));
    EXPECT_EQ(kClaimTaken, ClaimStoredCrash((folder + ".sent").c_str(), &hClaim));
}

TEST(StoredCopy, ACopyOfFilesBeingWrittenLeavesNothingInTheStore)
{
    StoreFolder store;
    std::string report = store.Root() + "\\ErrorLog.txt";
    std::string dump = store.Root() + "\\Crash.dmp";
    ASSERT_TRUE(testsupport::WriteWholeFile(report, "report"));
    // The writer still holds the dump, without sharing.
    HANDLE hWriting = CreateFileA(dump.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hWriting);
    static StoredCrash s_crash;
    EXPECT_FALSE(StoreCrash(store.Path(), report.c_str(), dump.c_str(), &s_crash));
    CloseHandle(hWriting);
    EXPECT_TRUE(store.Names().empty());
    WIN32_FIND_DATAA found;
    // Looks at the disk itself, because Names() passes over folders that are not named like a
    // crash.
    HANDLE hFind = FindFirstFileA((std::string(store.Path()) + "\\~*").c_str(), &found);
    // The message is evaluated only if the check fails, and then FindFirstFileA has filled in the
    // name.
    EXPECT_EQ(INVALID_HANDLE_VALUE, hFind) << "a half-made copy was left: " << found.cFileName;
    if (hFind != INVALID_HANDLE_VALUE)
        FindClose(hFind);
}

// The crash a Tolvane was started for: the newest folder of its parent's id, kept shortly
// before Tolvane started; other ids, a folder kept after the start and one kept long
// before (an earlier process that had the id) are not it.
TEST(ParentCrash, IsTheNewestFolderOfTheParentsIdKeptShortlyBeforeTheStart)
{
    SYSTEMTIME start = {2027, 1, 2, 5, 3, 0, 0, 0};
    FILETIME started;
    ASSERT_TRUE(SystemTimeToFileTime(&start, &started));
    struct FindCase {
        const char* pszName;
        std::vector<std::string> names;  // oldest first
        std::string found;               // "" for none
    } cases[] = {
        {"its folder", {"20270105T025959.000Z-288"}, "20270105T025959.000Z-288"},
        {"the newest of its id", {"20270105T025800.000Z-288", "20270105T025959.000Z-288"}, "20270105T025959.000Z-288"},
        {"sent already", {"20270105T025959.000Z-288.sent"}, "20270105T025959.000Z-288.sent"},
        {"another id only", {"20270105T025959.000Z-2880", "20270105T025959.000Z-28"}, ""},
        {"kept after the start", {"20270105T025959.000Z-288", "20270105T030002.000Z-288"}, "20270105T025959.000Z-288"},
        {"kept long before", {"20270105T025459.999Z-288"}, ""},
        {"at the bound", {"20270105T025500.000Z-288"}, "20270105T025500.000Z-288"},
        {"an id past 32 bits", {"20270105T025959.000Z-4294967584"}, ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        static CrashStore s_store;
        ZeroMemory(&s_store, sizeof(s_store));
        for (const std::string& name : c.names)
            lstrcpynA(s_store.crashes[s_store.nCount++].szName, name.c_str(), 40);
        StoredCrash found = {};
        EXPECT_EQ(!c.found.empty(), FindParentCrash(&s_store, 288, &started, &found) != FALSE);
        EXPECT_EQ(c.found, found.szName);
    }
    StoredCrash found = {};
    static CrashStore s_one;
    lstrcpynA(s_one.crashes[s_one.nCount++].szName, "20270105T025959.000Z-0", 40);
    EXPECT_FALSE(FindParentCrash(&s_one, 0, &started, &found)) << "no parent known";
}

TEST(CrashStore, PruningTakesARefusedCrashFirstAndWhatAKilledTolvaneLeftInOne)
{
    StoreFolder store;
    std::vector<std::string> names;
    for (int i = 0; i < 22; ++i)
        names.push_back(store.Add(i, 1000, i == 8));
    std::string folder = std::string(store.Path()) + "\\";
    ASSERT_TRUE(testsupport::WriteWholeFile(folder + names[3] + "\\Refused.txt", "413"));
    // A copy of its own that a Tolvane did not put in place.
    ASSERT_TRUE(testsupport::WriteWholeFile(folder + names[8] + "\\ErrorLog.txt.own", "report 8"));
    static CrashStore s_store;
    ListStore(store.Path(), &s_store);
    EXPECT_TRUE(s_store.crashes[3].bRefused);
    EXPECT_EQ(413u, s_store.crashes[3].dwRefusedStatus);
    EXPECT_FALSE(s_store.crashes[4].bRefused);
    PruneStore(store.Path(), names[21].c_str());
    std::vector<std::string> expected = names;
    expected.erase(expected.begin() + 8);
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(expected, store.Names());
    EXPECT_FALSE(testsupport::FileExists(folder + names[8] + "\\ErrorLog.txt.own"));
}

// A file of the store that is also the writer's shared name becomes Tolvane's own: held
// open, it no longer keeps the writer from removing the shared name at once.
TEST(StoredCopy, ALinkOfTheWritersFileBecomesACopyOfItsOwn)
{
    StoreFolder store;
    std::string name = store.Add(0, 1000, false);
    std::string shared = store.Root() + "\\ErrorLog.txt";
    ASSERT_TRUE(testsupport::WriteWholeFile(shared, "the writer's report"));
    std::string kept = std::string(store.Path()) + "\\" + name + "\\ErrorLog.txt";
    ASSERT_TRUE(DeleteFileA(kept.c_str()));
    ASSERT_TRUE(CreateHardLinkA(kept.c_str(), shared.c_str(), NULL));
    static StoredCrash s_crash;
    ASSERT_TRUE(ReadStoredCrash(store.Path(), name.c_str(), &s_crash));
    ASSERT_TRUE(OwnStoredFiles(&s_crash));
    EXPECT_EQ("the writer's report", testsupport::ReadWholeFile(kept));
    EXPECT_EQ(std::string(1000, 'd'), testsupport::ReadWholeFile(s_crash.szDump));
    HANDLE hKept = CreateFileA(kept.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hKept);
    EXPECT_TRUE(DeleteFileA(shared.c_str()));
    EXPECT_FALSE(testsupport::FileExists(shared)) << "the shared name waits for Tolvane's handle";
    EXPECT_TRUE(testsupport::WriteWholeFile(shared, "the next crash's report"));
    CloseHandle(hKept);
    EXPECT_EQ("the writer's report", testsupport::ReadWholeFile(kept));
}

}  // namespace
