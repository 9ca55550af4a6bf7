#include "CppExceptionNote.h"

#include "NoteText.h"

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
    NoteText note = StartNote(pszNote, nSize);
    const std::type_info* pType = abi::__cxa_current_exception_type();
    if (pType == NULL)
        return;

    AppendNotePiece(note, kCppExceptionNotePrefix, nSize);
    // Types of internal linkage have a '*' before their mangled name.
    const char* pszMangled = pType->name();
    if (*pszMangled == '*')
        ++pszMangled;
    int nTypeStart = note.nLength;
    note.nPieceLeft = kMaxNoteTypeLength;
    if (__gcclibcxx_demangle_callback(pszMangled, AppendDemangled, &note) != 0) {
        note.nLength = nTypeStart;
        pszNote[nTypeStart] = '\0';
        AppendNotePiece(note, pszMangled, kMaxNoteTypeLength);
    }

    // The text of a std::exception, found as a catch clause finds it, but without the
    // rethrow that a catch needs: the unwinder takes a lock of its own, which another
    // thread may hold.
    const void* pObject = CurrentExceptionObject();
    if (pObject == NULL)
        return;
    void* pAdjusted = const_cast<void*>(pObject);
    if (!typeid(std::exception).__do_catch(pType, &pAdjusted, 1))
        return;
    const char* pszWhat = static_cast<const std::exception*>(pAdjusted)->what();
    if (pszWhat != NULL) {
        AppendNotePiece(note, ": ", 2);
        AppendNotePiece(note, pszWhat, kMaxTextLength);
    }
}
