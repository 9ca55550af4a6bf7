#include "LoadedImages.h"

#include "SehGuard.h"
#include "ThreadBlock.h"

extern "C" {
// ntdll's code page conversions: they use the tables loaded at start-up, no heap.
LONG NTAPI RtlUnicodeToMultiByteN(LPSTR pszTarget, ULONG nTargetBytes, ULONG* pnWritten, LPCWSTR pszSource,
                                  ULONG nSourceBytes);
LONG NTAPI RtlUnicodeToMultiByteSize(ULONG* pnBytes, LPCWSTR pszSource, ULONG nSourceBytes);
LONG NTAPI RtlMultiByteToUnicodeN(LPWSTR pszTarget, ULONG nTargetBytes, ULONG* pnWritten, LPCSTR pszSource,
                                  ULONG nSourceBytes);
}

namespace {

// The heads of the loader's structures, only the fields read here (the same on Windows and
// Wine, laid out by the machine's pointer width). The entries themselves stay the loader's: read, never kept.
struct LoaderName {  // UNICODE_STRING; Length in bytes, no terminator counted
    USHORT Length;
    USHORT MaximumLength;
    LPCWSTR Buffer;
};
struct LoaderEntry {  // LDR_DATA_TABLE_ENTRY
    LIST_ENTRY InLoadOrderLinks;
    LIST_ENTRY InMemoryOrderLinks;
    LIST_ENTRY InInitializationOrderLinks;
    void* DllBase;
    void* EntryPoint;
    ULONG SizeOfImage;
    LoaderName FullDllName;
    LoaderName BaseDllName;
};
struct LoaderData {  // PEB_LDR_DATA
    ULONG Length;
    BOOLEAN Initialized;
    void* SsHandle;
    LIST_ENTRY InLoadOrderModuleList;
};
struct ProcessBlock {  // PEB
    BYTE Flags[4];
    void* Mutant;
    void* ImageBaseAddress;
    LoaderData* Ldr;
};

const ProcessBlock* CurrentProcessBlock()
{
    return reinterpret_cast<const ProcessBlock*>(CurrentProcessBlockAddress());
}

// A list broken into a ring that misses its head ends here.
const int kMaxEntries = 16384;

// The loader's name of the image at pBase; FALSE when none starts there. The walk takes
// no loader lock: a list another thread changes meanwhile may fault, and the guard ends it.
BOOL FindImageName(const void* pBase, LoaderName* pName, BOOL bBaseName = FALSE)
{
    BOOL bFound = FALSE;
    SehTryExcept(
        [&] {
            const ProcessBlock* pPeb = CurrentProcessBlock();
            const void* pWanted = pBase != NULL ? pBase : pPeb->ImageBaseAddress;
            const LIST_ENTRY* pHead = &pPeb->Ldr->InLoadOrderModuleList;
            const LIST_ENTRY* pLink = pHead->Flink;
            for (int i = 0; pLink != pHead && i < kMaxEntries; ++i, pLink = pLink->Flink) {
                const LoaderEntry* pEntry = CONTAINING_RECORD(pLink, LoaderEntry, InLoadOrderLinks);
                if (pEntry->DllBase == pWanted) {
                    *pName = bBaseName ? pEntry->BaseDllName : pEntry->FullDllName;
                    bFound = pName->Buffer != NULL;
                    break;
                }
            }
        },
        SehAcceptAll, [&] { bFound = FALSE; });
    return bFound;
}

WCHAR FoldCase(WCHAR c)
{
    return c >= L'a' && c <= L'z' ? static_cast<WCHAR>(c - L'a' + L'A') : c;
}

// pName's text from nSkip on, after pszPrefix, with a zero, into pszTarget.
BOOL JoinNtPath(LPCWSTR pszPrefix, const LoaderName& name, int nSkip, LPWSTR pszTarget, int nSize)
{
    int nPrefix = lstrlenW(pszPrefix);
    int nRest = name.Length / 2 - nSkip;
    if (nRest < 0 || nPrefix + nRest + 1 > nSize)
        return FALSE;
    BOOL bCopied = FALSE;
    SehTryExcept(
        [&] {
            CopyMemory(pszTarget, pszPrefix, nPrefix * sizeof(WCHAR));
            CopyMemory(pszTarget + nPrefix, name.Buffer + nSkip, nRest * sizeof(WCHAR));
            pszTarget[nPrefix + nRest] = L'\0';
            bCopied = TRUE;
        },
        SehAcceptAll, [&] { bCopied = FALSE; });
    return bCopied;
}

}  // namespace

int CopyLoadedImagePath(const void* pBase, LPSTR pszPath, int nSize)
{
    LoaderName name;
    if (pszPath == NULL || nSize <= 0 || !FindImageName(pBase, &name))
        return 0;
    // GetModuleFileNameA takes at most nSize wide chars, then converts what fits.
    ULONG nChars = name.Length / 2;
    if (nChars > static_cast<ULONG>(nSize))
        nChars = nSize;
    ULONG nWritten = 0;
    SehTryExcept([&] { RtlUnicodeToMultiByteN(pszPath, nSize, &nWritten, name.Buffer, nChars * 2); },
                 SehAcceptAll, [&] { nWritten = 0; });
    if (nWritten < static_cast<ULONG>(nSize))
        pszPath[nWritten] = '\0';
    return static_cast<int>(nWritten);
}

int CopyLoadedImageBaseName(const void* pBase, LPSTR pszName, int nSize)
{
    LoaderName name;
    if (pszName == NULL || nSize <= 0 || !FindImageName(pBase, &name, TRUE))
        return 0;
    ULONG nWritten = 0;
    SehTryExcept([&] { RtlUnicodeToMultiByteN(pszName, nSize - 1, &nWritten, name.Buffer, name.Length); },
                 SehAcceptAll, [&] { nWritten = 0; });
    pszName[nWritten] = '\0';
    return static_cast<int>(nWritten);
}

BOOL GetLoadedImagePath(const void* pBase, LPSTR pszPath, int nSize)
{
    if (pszPath == NULL || nSize <= 0)
        return FALSE;
    pszPath[0] = '\0';
    LoaderName name;
    if (!FindImageName(pBase, &name))
        return FALSE;
    // The size first: a double-byte code page may need more bytes than there are chars.
    ULONG nBytes = 0;
    BOOL bSized = FALSE;
    SehTryExcept([&] { bSized = RtlUnicodeToMultiByteSize(&nBytes, name.Buffer, name.Length) >= 0; },
                 SehAcceptAll, [&] { bSized = FALSE; });
    if (!bSized || nBytes + 1 > static_cast<ULONG>(nSize))
        return FALSE;
    if (CopyLoadedImagePath(pBase, pszPath, nSize) != static_cast<int>(nBytes)) {
        pszPath[0] = '\0';
        return FALSE;
    }
    return TRUE;
}

BOOL IsLoadedImageNamedBy(const void* pBase, LPCSTR pszPath)
{
    LoaderName name;
    if (pszPath == NULL || !FindImageName(pBase, &name))
        return FALSE;
    int nLength = lstrlenA(pszPath);
    // Each ANSI char gives at most one wide char: a text longer than the name can't be it.
    if (nLength > name.Length / 2)
        return FALSE;
    BOOL bSame = FALSE;
    SehTryExcept(
        [&] {
            // Compared in pieces through a small buffer: the stack may be short at a fault.
            WCHAR szPiece[128];
            ULONG nDone = 0;
            const char* pszNext = pszPath;
            int nLeft = nLength;
            bSame = TRUE;
            while (bSame && nLeft > 0) {
                // Whole chars only: a double-byte lead is never split from its trail.
                int nTake = 0;
                while (nTake < nLeft && nTake < 63)
                    nTake += IsDBCSLeadByte(static_cast<BYTE>(pszNext[nTake])) && nTake + 1 < nLeft ? 2 : 1;
                ULONG nWritten = 0;
                RtlMultiByteToUnicodeN(szPiece, sizeof(szPiece), &nWritten, pszNext, nTake);
                ULONG nPieceChars = nWritten / 2;
                if (nDone + nPieceChars > static_cast<ULONG>(name.Length / 2) ||
                    memcmp(szPiece, name.Buffer + nDone, nPieceChars * sizeof(WCHAR)) != 0)
                    bSame = FALSE;
                nDone += nPieceChars;
                pszNext += nTake;
                nLeft -= nTake;
            }
            if (nDone != static_cast<ULONG>(name.Length / 2))
                bSame = FALSE;
        },
        SehAcceptAll, [&] { bSame = FALSE; });
    return bSame;
}

BOOL GetLoadedImageNtPath(const void* pBase, LPWSTR pszNtPath, int nSize)
{
    if (pszNtPath == NULL || nSize <= 0)
        return FALSE;
    pszNtPath[0] = L'\0';
    LoaderName name;
    if (!FindImageName(pBase, &name))
        return FALSE;
    WCHAR szHead[4] = {};
    int nHead = name.Length / 2 < 4 ? name.Length / 2 : 4;
    SehTryExcept([&] { CopyMemory(szHead, name.Buffer, nHead * sizeof(WCHAR)); }, SehAcceptAll,
                 [&] { nHead = 0; });
    BOOL bJoined = FALSE;
    if (nHead >= 3 && FoldCase(szHead[0]) >= L'A' && FoldCase(szHead[0]) <= L'Z' && szHead[1] == L':' &&
        szHead[2] == L'\\')
        bJoined = JoinNtPath(L"\\??\\", name, 0, pszNtPath, nSize);
    else if (nHead == 4 && szHead[0] == L'\\' && szHead[3] == L'\\' &&
             ((szHead[1] == L'\\' && (szHead[2] == L'?' || szHead[2] == L'.')) ||
              (szHead[1] == L'?' && szHead[2] == L'?')))
        // "\\?\" and "\\.\" name the object as it stands; "\??\" is the NT form already.
        bJoined = JoinNtPath(L"\\??\\", name, 4, pszNtPath, nSize);
    else if (nHead >= 3 && szHead[0] == L'\\' && szHead[1] == L'\\')
        bJoined = JoinNtPath(L"\\??\\UNC\\", name, 2, pszNtPath, nSize);
    if (!bJoined)
        pszNtPath[0] = L'\0';
    return bJoined;
}

void VisitLoadedImages(LoadedImageVisitor pfnVisit, void* pContext)
{
    SehTryExcept(
        [&] {
            const LIST_ENTRY* pHead = &CurrentProcessBlock()->Ldr->InLoadOrderModuleList;
            const LIST_ENTRY* pLink = pHead->Flink;
            for (int i = 0; pLink != pHead && i < kMaxEntries; ++i, pLink = pLink->Flink) {
                const LoaderEntry* pEntry = CONTAINING_RECORD(pLink, LoaderEntry, InLoadOrderLinks);
                if (!pfnVisit(pEntry->DllBase, pEntry->SizeOfImage, pEntry->FullDllName.Buffer,
                              pEntry->FullDllName.Length / sizeof(WCHAR), pContext))
                    break;
            }
        },
        SehAcceptAll, [] {});
}
