#include "MsvcExceptionNote.h"

#include "MsvcTypeName.h"
#include "NoteText.h"
#include "SehGuard.h"

namespace {

// ExceptionInformation[0] of its runtime's throws, one for each version of the layout
// below that it has made.
const ULONG_PTR kMsvcMagics[] = {0x19930520, 0x19930521, 0x19930522};
// A decorated name that has not ended by then is taken for no name.
const int kLongestDecoratedName = 1024;

// How MSVC lays out a throw on x86, every address a 32-bit pointer:
//   ExceptionInformation: [0] the magic, [1] the thrown object, [2] its ThrowInfo
//   ThrowInfo:          attributes, destructor, forward-compatible handler, CatchableTypeArray*
//   CatchableTypeArray: count, then that many CatchableType*; the first is the thrown
//                       type itself, the others what a catch may take it as (its bases)
//   CatchableType:      properties, TypeDescriptor*, this-displacement (3 ints), size, copier
//   TypeDescriptor:     type_info's vtable, a spare word, the decorated name ("." first)
struct ThrowInfo {
    DWORD dwAttributes;
    DWORD dwDestructor;
    DWORD dwForwardCompatible;
    DWORD dwCatchableTypes;
};

struct CatchableTypeArray {
    int nTypes;
    DWORD dwFirstType;
};

struct CatchableType {
    DWORD dwProperties;
    DWORD dwDescriptor;
};

struct TypeDescriptor {
    ULONG_PTR nTypeInfoTable;
    ULONG_PTR nSpare;
    char szName[1];
};

// On x64 the same description, but every DWORD address above is an offset from the
// throwing image's base, which the record's fourth parameter holds, and the type
// descriptor's first two fields are pointers.
#ifdef _WIN64
const DWORD kThrowParameters = 4;
ULONG_PTR ThrowImageBase(const EXCEPTION_RECORD* pRecord)
{
    return pRecord->ExceptionInformation[3];
}
#else
const DWORD kThrowParameters = 3;
ULONG_PTR ThrowImageBase(const EXCEPTION_RECORD*)
{
    return 0;
}
#endif

template <class T>
const T* At(ULONG_PTR nAddress)
{
    return reinterpret_cast<const T*>(nAddress);
}

BOOL IsMsvcThrow(const EXCEPTION_RECORD* pRecord)
{
    if (pRecord->ExceptionCode != kMsvcExceptionCode || pRecord->NumberParameters != kThrowParameters)
        return FALSE;
    for (ULONG_PTR nMagic : kMsvcMagics) {
        if (pRecord->ExceptionInformation[0] == nMagic)
            return TRUE;
    }
    return FALSE;
}

// The thrown type's decorated name, copied whole into the buffer. FALSE when an address
// on the way can't be read or the name does not end within the buffer. Each step reads a
// fixed place of the one before, so no chain of addresses, however it loops, makes
// more than these few reads.
BOOL CopyThrownTypeName(const EXCEPTION_RECORD* pRecord, LPSTR pszName, int nSize)
{
    BOOL bCopied = FALSE;
    SehTryExcept(
        [&] {
            ULONG_PTR nBase = ThrowImageBase(pRecord);
            const ThrowInfo* pThrowInfo = At<ThrowInfo>(pRecord->ExceptionInformation[2]);
            const CatchableTypeArray* pTypes = At<CatchableTypeArray>(nBase + pThrowInfo->dwCatchableTypes);
            if (pTypes->nTypes < 1)
                return;
            const CatchableType* pType = At<CatchableType>(nBase + pTypes->dwFirstType);
            const char* pName = At<TypeDescriptor>(nBase + pType->dwDescriptor)->szName;
            for (int i = 0; i < nSize; ++i) {
                pszName[i] = pName[i];
                if (pName[i] == '\0') {
                    bCopied = TRUE;
                    return;
                }
            }
        },
        SehAcceptAll, [] {});
    return bCopied;
}

}  // namespace

void FormatMsvcExceptionNote(const EXCEPTION_RECORD* pRecord, LPSTR pszNote, int nSize)
{
    if (nSize <= 0)
        return;
    NoteText note = StartNote(pszNote, nSize);
    char szDecorated[kLongestDecoratedName];
    if (!IsMsvcThrow(pRecord) || !CopyThrownTypeName(pRecord, szDecorated, kLongestDecoratedName) ||
        szDecorated[0] != '.')
        return;
    char szType[kMaxNoteTypeLength + 1];
    LPCSTR pszType = UndecorateMsvcTypeName(szDecorated, szType, sizeof(szType)) ? szType : szDecorated;
    AppendNotePiece(note, kCppExceptionNotePrefix, nSize);
    AppendNotePiece(note, pszType, kMaxNoteTypeLength);
}
