// The report's note on a throw of MSVC-built code, in this process: the undecorated names,
// and the reader of the throw's description on records laid out as MSVC lays them out,
// whole and hostile.
#include "MsvcExceptionNote.h"
#include "MsvcThrowLayout.h"
#include "MsvcTypeName.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

const std::string kPrefix = "Uncaught C++ exception of type ";

std::string Note(const EXCEPTION_RECORD& record)
{
    char szNote[512];
    memset(szNote, 'x', sizeof(szNote));
    FormatMsvcExceptionNote(&record, szNote, sizeof(szNote));
    return szNote;
}

}  // namespace

TEST(UndecorateMsvcTypeName, GivesTheNamesGccsDemanglerGives)
{
    struct Case {
        const char* pszDecorated;
        const char* pszName;
    };
    const Case cases[] = {
        {".?AVruntime_error@std@@", "std::runtime_error"},
        {".?AVCFileException@@", "CFileException"},
        {".?AUParseError@Reader@tolvane@@", "tolvane::Reader::ParseError"},
        {".?ATValue@@", "Value"},
        {".?AW4Status@net@@", "net::Status"},
        {".?AVHidden@?A0x1b2c3d4e@@", "(anonymous namespace)::Hidden"},
        {".H", "int"},
        {".I", "unsigned int"},
        {".C", "signed char"},
        {".D", "char"},
        {".E", "unsigned char"},
        {".F", "short"},
        {".G", "unsigned short"},
        {".J", "long"},
        {".K", "unsigned long"},
        {".M", "float"},
        {".N", "double"},
        {".O", "long double"},
        {"._J", "long long"},
        {"._K", "unsigned long long"},
        {"._N", "bool"},
        {"._W", "wchar_t"},
        {".PAX", "void*"},
        {".PBD", "char const*"},
        {".PCH", "int volatile*"},
        {".PDH", "int const volatile*"},
        {".PAVCWnd@@", "CWnd*"},
        {".PBVexception@std@@", "std::exception const*"},
        {".PB_W", "wchar_t const*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszDecorated);
        char szName[256];
        EXPECT_TRUE(UndecorateMsvcTypeName(c.pszDecorated, szName, sizeof(szName)));
        EXPECT_STREQ(c.pszName, szName);
    }
}

TEST(UndecorateMsvcTypeName, RefusesWhatItDoesNotRead)
{
    const char* const refused[] = {
        "",
        ".",
        "?AVruntime_error@std@@",              // no leading dot
        ".?AVruntime_error@std@",              // the last '@' missing
        ".?AVruntime_error",                   // no end at all
        ".?AV@@",                              // no name
        ".?AV?$vector@HV?$allocator@H@std@@@std@@",  // a template
        ".?AVInner@1@",                        // a back reference
        ".?AV9lives@@",                        // a digit first
        ".?AVruntime_error@std@@tail",         // more after the end
        ".PAPAD",                              // a pointer to a pointer
        ".PZH",                                // no such qualifier
        ".Q",                                  // no such type
        "._Z",
        ".?AVa@b@c@d@e@f@g@h@i@j@k@l@m@n@o@p@q@@",  // more pieces than it takes
    };
    for (const char* pszDecorated : refused) {
        SCOPED_TRACE(pszDecorated);
        char szName[64];
        memset(szName, 'x', sizeof(szName));
        EXPECT_FALSE(UndecorateMsvcTypeName(pszDecorated, szName, sizeof(szName)));
        EXPECT_STREQ("", szName);
    }
}

TEST(UndecorateMsvcTypeName, CutsTheNameToTheBuffer)
{
    char szName[8];
    EXPECT_TRUE(UndecorateMsvcTypeName(".?AVruntime_error@std@@", szName, sizeof(szName)));
    EXPECT_STREQ("std::ru", szName);
    EXPECT_FALSE(UndecorateMsvcTypeName(".H", szName, 0));
}

TEST(FormatMsvcExceptionNote, NamesTheThrownTypeNotItsBase)
{
    struct Case {
        const char* pszDecorated;
        const char* pszType;
    };
    const Case cases[] = {
        {".?AVruntime_error@std@@", "std::runtime_error"},
        {".H", "int"},
        {".PBD", "char const*"},
        // Not undecorated here: shown as decorated.
        {".?AV?$Fault@H@tolvane@@", ".?AV?$Fault@H@tolvane@@"},
        // Control characters as '?', whether decorated or not.
        {".?AVbad\x01name\x7f@@", ".?AVbad?name?@@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszDecorated);
        EXPECT_EQ(kPrefix + c.pszType, Note(MsvcThrowRecord(LayOutMsvcThrow(c.pszDecorated))));
    }
}

TEST(FormatMsvcExceptionNote, TakesEveryMagicOfTheRuntimeAndOnlyThisArchitecturesRecords)
{
    const ULONG_PTR magics[] = {0x19930520, 0x19930521, 0x19930522};
    for (ULONG_PTR nMagic : magics) {
        SCOPED_TRACE(nMagic);
        EXPECT_EQ(kPrefix + "std::runtime_error",
                  Note(MsvcThrowRecord(LayOutMsvcThrow(".?AVruntime_error@std@@", kWholeThrow, nMagic))));
    }
    struct Case {
        const char* pszWhat;
        ULONG_PTR nMagic;
        DWORD nParameters;
        DWORD dwCode;
    };
    const Case others[] = {
        {"no magic", 0x12345678, kMsvcThrowParameters, kMsvcThrowCode},
        {"the managed runtime's magic", 0x01994000, kMsvcThrowParameters, kMsvcThrowCode},
        {"the magic's neighbour", 0x19930523, kMsvcThrowParameters, kMsvcThrowCode},
        {"the other architecture's parameters", kMsvcMagic, kOtherMsvcThrowParameters, kMsvcThrowCode},
        {"two parameters", kMsvcMagic, 2, kMsvcThrowCode},
        {"no parameters", kMsvcMagic, 0, kMsvcThrowCode},
        {"another code", kMsvcMagic, kMsvcThrowParameters, 0xE0001234},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.pszWhat);
        EXCEPTION_RECORD record =
            MsvcThrowRecord(LayOutMsvcThrow(".?AVruntime_error@std@@", kWholeThrow, c.nMagic), c.nParameters);
        record.ExceptionCode = c.dwCode;
        EXPECT_EQ("", Note(record));
    }
}

TEST(FormatMsvcExceptionNote, GivesNoNoteForAHostileDescription)
{
    struct Case {
        const char* pszWhat;
        MsvcThrowFlaw flaw;
    };
    const Case cases[] = {
        {"ThrowInfo unreadable", kThrowInfoUnreadable},
        {"type array unreadable", kTypeArrayUnreadable},
        {"catchable type unreadable", kTypeUnreadable},
        {"descriptor unreadable", kDescriptorUnreadable},
        {"no catchable types", kNoCatchableTypes},
        {"name into an unreadable page", kNameRunsIntoUnreadable},
        {"name without an end", kNameWithoutEnd},
        {"every address to the ThrowInfo", kEveryAddressToThrowInfo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ("", Note(MsvcThrowRecord(LayOutMsvcThrow(".?AVruntime_error@std@@", c.flaw))));
    }
    // A null ThrowInfo, and one at an address of nothing.
    const ULONG_PTR wild[] = {0, 0x10, 0xFFFF0000};
    for (ULONG_PTR nThrowInfo : wild) {
        SCOPED_TRACE(nThrowInfo);
        MsvcThrowParameters parameters = {{kMsvcMagic, 0, nThrowInfo, 0}};
        EXPECT_EQ("", Note(MsvcThrowRecord(parameters)));
    }
}

TEST(FormatMsvcExceptionNote, CutsALongTypeAndTheNoteToTheirBounds)
{
    std::string longName(600, 'L');
    EXCEPTION_RECORD record = MsvcThrowRecord(LayOutMsvcThrow((".?AV" + longName + "@@").c_str()));
    EXPECT_EQ(kPrefix + std::string(255, 'L'), Note(record));
    // The decorated form is cut the same way.
    record = MsvcThrowRecord(LayOutMsvcThrow((".?AV?$" + longName + "@@").c_str()));
    EXPECT_EQ(kPrefix + (".?AV?$" + longName).substr(0, 255), Note(record));

    record = MsvcThrowRecord(LayOutMsvcThrow(".?AVruntime_error@std@@"));
    char szNote[16];
    FormatMsvcExceptionNote(&record, szNote, sizeof(szNote));
    EXPECT_EQ(kPrefix.substr(0, 15), szNote);
    FormatMsvcExceptionNote(&record, szNote, 0);
}
