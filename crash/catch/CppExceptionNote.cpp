#include "CppExceptionNote.h"

#include "NoteText.h"
#include "SehGuard.h"

#include <cxxabi.h>

#include <exception>
#include <string.h>
#include <typeinfo>

// libstdc++'s demangler that hands its output to a callback instead of a heap buffer.
extern "C" int __gcclibcxx_demangle_callback(const char* pszMangled, void (*pfnOutput)(const char*, size_t, void*),
                                             void* pOpaque);

namespace {

const int kMaxTextLength = 511;

void AppendDemangled(const char* pText, size_t nLength, void* pNote)
{
    AppendToNote(*static_cast<NoteText*>(pNote), pText, nLength);
}

// The type, demangled when it can be, and the text when there is one.
void WriteNote(LPSTR pszNote, int nSize, const char* pszMangled, const char* pszWhat)
{
    NoteText note = StartNote(pszNote, nSize);
    AppendNotePiece(note, kCppExceptionNotePrefix, nSize);
    // Types of internal linkage have a '*' before their mangled name.
    if (*pszMangled == '*')
        ++pszMangled;
    int nTypeStart = note.nLength;
    note.nPieceLeft = kMaxNoteTypeLength;
    if (__gcclibcxx_demangle_callback(pszMangled, AppendDemangled, &note) != 0) {
        note.nLength = nTypeStart;
        pszNote[nTypeStart] = '\0';
        AppendNotePiece(note, pszMangled, kMaxNoteTypeLength);
    }
    if (pszWhat != NULL) {
        AppendNotePiece(note, ": ", 2);
        AppendNotePiece(note, pszWhat, kMaxTextLength);
    }
}

// The text of a std::exception, found as a catch clause finds it, but without the
// rethrow that a catch needs: the unwinder takes a lock of its own, which another
// thread may hold. NULL for other types.
const char* WhatOf(const std::type_info* pType, const void* pObject)
{
    void* pAdjusted = const_cast<void*>(pObject);
    if (!typeid(std::exception).__do_catch(pType, &pAdjusted, 1))
        return NULL;
    return static_cast<const std::exception*>(pAdjusted)->what();
}

// The thrown object of the exception being handled. libstdc++'s exception_ptr is the
// object's address and nothing else; taking it costs no allocation (the exception is
// still caught, so the last reference is never dropped here).
const void* CurrentExceptionObject()
{
    static_assert(sizeof(std::exception_ptr) == sizeof(void*), "exception_ptr holds the object's address");
    std::exception_ptr current = std::current_exception();
    const void* pObject = NULL;
    memcpy(&pObject, &current, sizeof(pObject));
    return pObject;
}

}  // namespace

void FormatCppExceptionNote(LPSTR pszNote, int nSize)
{
    if (nSize <= 0)
        return;
    pszNote[0] = '\0';
    const std::type_info* pType = abi::__cxa_current_exception_type();
    if (pType == NULL)
        return;
    const void* pObject = CurrentExceptionObject();
    WriteNote(pszNote, nSize, pType->name(), pObject != NULL ? WhatOf(pType, pObject) : NULL);
}

#ifdef _WIN64
namespace {

// libstdc++'s class of its own exceptions, "GNUCC++\0" read as one big-endian word (a
// rethrown exception_ptr's has '\1' last, and another header).
const ULONG64 kGccExceptionClass = 0x474E5543432B2B00;
// libstdc++'s exception header ends with libgcc's unwind header, 16-byte aligned: the
// thrown type is the header's first word, ten words before it; the thrown object follows
// the unwind header (class, cleanup, six words of the dispatcher's).
const ULONG_PTR kTypeBeforeUnwindHeader = 10 * sizeof(void*);
const ULONG_PTR kUnwindHeaderSize = 8 * sizeof(void*);
const int kMaxMangledLength = 1023;

// The memory holds an image's bytes: a type_info and its table of virtual functions lie
// in one, so that no call below jumps into data the record points at.
BOOL IsInImage(const void* pAddress)
{
    MEMORY_BASIC_INFORMATION memory;
    return VirtualQuery(pAddress, &memory, sizeof(memory)) != 0 && memory.State == MEM_COMMIT &&
           memory.Type == MEM_IMAGE;
}

// At most nSize - 1 chars, always terminated.
void CopyBounded(const char* pszText, LPSTR pszCopy, int nSize)
{
    int i = 0;
    for (; i < nSize - 1 && pszText[i] != '\0'; ++i)
        pszCopy[i] = pszText[i];
    pszCopy[i] = '\0';
}

}  // namespace

void FormatGccThrowNote(const EXCEPTION_RECORD* pRecord, LPSTR pszNote, int nSize)
{
    if (nSize <= 0)
        return;
    pszNote[0] = '\0';
    if (pRecord->ExceptionCode != kGccThrowCode || pRecord->NumberParameters < 1)
        return;
    char szMangled[kMaxMangledLength + 1];
    char szWhat[kMaxTextLength + 1];
    BOOL bType = FALSE;
    BOOL bWhat = FALSE;
    // What the guard leaves when a read faults: the type without the text, or nothing.
    SehTryExcept(
        [&] {
            const BYTE* pUnwindHeader = reinterpret_cast<const BYTE*>(pRecord->ExceptionInformation[0]);
            if (*reinterpret_cast<const ULONG64*>(pUnwindHeader) != kGccExceptionClass)
                return;
            const std::type_info* pType =
                *reinterpret_cast<const std::type_info* const*>(pUnwindHeader - kTypeBeforeUnwindHeader);
            if (!IsInImage(pType) || !IsInImage(*reinterpret_cast<const void* const*>(pType)))
                return;
            CopyBounded(pType->name(), szMangled, sizeof(szMangled));
            bType = TRUE;
            const char* pszWhat = WhatOf(pType, pUnwindHeader + kUnwindHeaderSize);
            if (pszWhat != NULL) {
                CopyBounded(pszWhat, szWhat, sizeof(szWhat));
                bWhat = TRUE;
            }
        },
        SehAcceptAll, [] {});
    if (bType)
        WriteNote(pszNote, nSize, szMangled, bWhat ? szWhat : NULL);
}
#endif
