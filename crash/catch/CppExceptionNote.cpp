#include "CppExceptionNote.h"

#include <cxxabi.h>

#include <exception>
#include <string.h>
#include <typeinfo>

// libstdc++'s demangler that hands its output to a callback instead of a heap buffer.
extern "C" int __gcclibcxx_demangle_callback(const char* pszMangled, void (*pfnOutput)(const char*, size_t, void*),
                                             void* pOpaque);

namespace {

const int kMaxTypeLength = 255;
const int kMaxTextLength = 511;

struct NoteText {
    LPSTR pszBuffer;
    int nSize;
    int nLength;
    int nPieceLeft;  // what the piece being added may still take
};

void Append(NoteText& note, const char* pText, size_t nLength)
{
    for (size_t i = 0; i < nLength && pText[i] != '\0'; ++i) {
        if (note.nPieceLeft <= 0 || note.nLength + 1 >= note.nSize)
            return;
        unsigned char ch = static_cast<unsigned char>(pText[i]);
        note.pszBuffer[note.nLength++] = (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
        note.pszBuffer[note.nLength] = '\0';
        --note.nPieceLeft;
    }
}

void AppendPiece(NoteText& note, const char* pszText, int nMaxLength)
{
    note.nPieceLeft = nMaxLength;
    Append(note, pszText, static_cast<size_t>(lstrlenA(pszText)));
}

void AppendDemangled(const char* pText, size_t nLength, void* pNote)
{
    Append(*static_cast<NoteText*>(pNote), pText, nLength);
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

    NoteText note = {pszNote, nSize, 0, 0};
    AppendPiece(note, "Uncaught C++ exception of type ", nSize);
    // Types of internal linkage have a '*' before their mangled name.
    const char* pszMangled = pType->name();
    if (*pszMangled == '*')
        ++pszMangled;
    int nTypeStart = note.nLength;
    note.nPieceLeft = kMaxTypeLength;
    if (__gcclibcxx_demangle_callback(pszMangled, AppendDemangled, &note) != 0) {
        note.nLength = nTypeStart;
        pszNote[nTypeStart] = '\0';
        AppendPiece(note, pszMangled, kMaxTypeLength);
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
        AppendPiece(note, ": ", 2);
        AppendPiece(note, pszWhat, kMaxTextLength);
    }
}
