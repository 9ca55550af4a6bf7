// The note of a GCC throw on x64, from the record its raise carries: real throws seen by
// a vectored handler, and hostile records that point at anything.
#include "CppExceptionNote.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string.h>
#include <typeinfo>

namespace {

struct LocalError {
    int nCode;
};

// The note of the raise that the throw makes, taken by a vectored handler while the
// exception is in flight (the guards leave GCC's raises to GCC); a catch then takes it.
char g_szThrowNote[1024];

LONG WINAPI NoteTheThrow(EXCEPTION_POINTERS* pPointers)
{
    if (pPointers->ExceptionRecord->ExceptionCode == kGccThrowCode)
        FormatGccThrowNote(pPointers->ExceptionRecord, g_szThrowNote, sizeof(g_szThrowNote));
    return EXCEPTION_CONTINUE_SEARCH;
}

template <typename Throw>
std::string NoteOfThrow(Throw throwIt)
{
    lstrcpyA(g_szThrowNote, "untouched");
    void* pHandler = AddVectoredExceptionHandler(1, NoteTheThrow);
    try {
        throwIt();
    } catch (...) {
    }
    RemoveVectoredExceptionHandler(pHandler);
    return g_szThrowNote;
}

std::string NoteOfRecord(DWORD dwCode, DWORD nParameters, ULONG_PTR nUnwindHeader)
{
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = dwCode;
    record.NumberParameters = nParameters;
    record.ExceptionInformation[0] = nUnwindHeader;
    char szNote[1024] = "untouched";
    FormatGccThrowNote(&record, szNote, sizeof(szNote));
    return szNote;
}

}  // namespace

TEST(GccThrowNote, NamesTheThrownTypeAndAStdExceptionsText)
{
    EXPECT_EQ("Uncaught C++ exception of type std::runtime_error: boom",
              NoteOfThrow([] { throw std::runtime_error("boom"); }));
    EXPECT_EQ("Uncaught C++ exception of type int", NoteOfThrow([] { throw 42; }));
    EXPECT_EQ("Uncaught C++ exception of type (anonymous namespace)::LocalError",
              NoteOfThrow([] { throw LocalError{7}; }));
    // Control characters of the text show as '?', as in every note.
    EXPECT_EQ("Uncaught C++ exception of type std::logic_error: thread?boom",
              NoteOfThrow([] { throw std::logic_error("thread\tboom"); }));
}

TEST(GccThrowNote, CutsALongTextAsTheTerminateNoteDoes)
{
    std::string text(2000, 'x');
    std::string note = NoteOfThrow([&] { throw std::runtime_error(text); });
    EXPECT_EQ("Uncaught C++ exception of type std::runtime_error: " + std::string(511, 'x'), note);
}

TEST(GccThrowNote, HostileRecordsGiveNoNote)
{
    // A header whose class is right, but whose type word points at a type_info made on the
    // stack, a copy of int's (its table of virtual functions and its name): a record's data
    // is never taken for a type.
    alignas(16) ULONG_PTR fakeType[2] = {};
    memcpy(fakeType, &typeid(int), sizeof(fakeType));
    alignas(16) ULONG_PTR fakeHeader[32] = {};
    ULONG_PTR* pUnwindHeader = fakeHeader + 16;
    pUnwindHeader[0] = 0x474E5543432B2B00;  // "GNUCC++\0"
    fakeHeader[6] = reinterpret_cast<ULONG_PTR>(fakeType);
    // A rethrown exception_ptr's class: another header layout.
    alignas(16) ULONG_PTR dependentHeader[32] = {};
    dependentHeader[16] = 0x474E5543432B2B01;
    alignas(16) ULONG_PTR otherClass[32] = {};
    otherClass[16] = 0x4D4F5A00432B2B00;
    void* pNoAccess = VirtualAlloc(NULL, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    ASSERT_NE(nullptr, pNoAccess);

    struct Case {
        const char* pszName;
        DWORD dwCode;
        DWORD nParameters;
        ULONG_PTR nUnwindHeader;
    };
    const Case kCases[] = {
        {"another code", 0xE06D7363, 1, reinterpret_cast<ULONG_PTR>(pUnwindHeader)},
        {"no parameter", kGccThrowCode, 0, reinterpret_cast<ULONG_PTR>(pUnwindHeader)},
        {"null header", kGccThrowCode, 1, 0},
        {"unreadable header", kGccThrowCode, 1, reinterpret_cast<ULONG_PTR>(pNoAccess) + 256},
        {"non-canonical header", kGccThrowCode, 1, 0x4141414141414141},
        {"type made on the stack", kGccThrowCode, 1, reinterpret_cast<ULONG_PTR>(pUnwindHeader)},
        {"dependent class", kGccThrowCode, 1, reinterpret_cast<ULONG_PTR>(dependentHeader + 16)},
        {"another runtime's class", kGccThrowCode, 1, reinterpret_cast<ULONG_PTR>(otherClass + 16)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ("", NoteOfRecord(c.dwCode, c.nParameters, c.nUnwindHeader));
    }
    VirtualFree(pNoAccess, 0, MEM_RELEASE);
}
