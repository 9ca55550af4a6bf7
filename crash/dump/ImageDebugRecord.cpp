#include "ImageDebugRecord.h"

#include "SehGuard.h"

namespace {

const int kMaxDebugEntries = 16;

// The process's own kind of image: PE32 on x86, PE32+ on x64 (a process loads no other).
const IMAGE_NT_HEADERS* FindNtHeaders(const void* pBase)
{
    const BYTE* pImage = static_cast<const BYTE*>(pBase);
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(pImage);
    if (pDos->e_magic != IMAGE_DOS_SIGNATURE || pDos->e_lfanew <= 0 || pDos->e_lfanew > 0x10000)
        return NULL;
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(pImage + pDos->e_lfanew);
    if (pNt->Signature != IMAGE_NT_SIGNATURE || pNt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
        return NULL;
    return pNt;
}

DWORD CopyCodeViewRecord(const void* pBase, BYTE* pRecord, DWORD nMax)
{
    const IMAGE_NT_HEADERS* pNt = FindNtHeaders(pBase);
    if (pNt == NULL || pNt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_DEBUG)
        return 0;
    const DWORD nImageSize = pNt->OptionalHeader.SizeOfImage;
    const IMAGE_DATA_DIRECTORY& debug = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    if (debug.VirtualAddress == 0 || debug.VirtualAddress >= nImageSize ||
        debug.Size > nImageSize - debug.VirtualAddress)
        return 0;
    const BYTE* pImage = static_cast<const BYTE*>(pBase);
    const IMAGE_DEBUG_DIRECTORY* pEntries = reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(pImage + debug.VirtualAddress);
    DWORD nEntries = debug.Size / sizeof(IMAGE_DEBUG_DIRECTORY);
    for (DWORD i = 0; i < nEntries && i < kMaxDebugEntries; ++i) {
        const IMAGE_DEBUG_DIRECTORY& entry = pEntries[i];
        if (entry.Type != IMAGE_DEBUG_TYPE_CODEVIEW)
            continue;
        // A record that the loader did not map (no address) can't be read from memory.
        if (entry.AddressOfRawData == 0 || entry.AddressOfRawData >= nImageSize ||
            entry.SizeOfData > nImageSize - entry.AddressOfRawData || entry.SizeOfData > nMax ||
            entry.SizeOfData == 0)
            return 0;
        CopyMemory(pRecord, pImage + entry.AddressOfRawData, entry.SizeOfData);
        return entry.SizeOfData;
    }
    return 0;
}

}  // namespace

BOOL ReadImageFacts(const void* pBase, ImageFacts* pFacts)
{
    BOOL bRead = FALSE;
    SehTryExcept(
        [&] {
            const IMAGE_NT_HEADERS* pNt = FindNtHeaders(pBase);
            if (pNt == NULL)
                return;
            pFacts->nSize = pNt->OptionalHeader.SizeOfImage;
            pFacts->dwCheckSum = pNt->OptionalHeader.CheckSum;
            pFacts->dwTimeStamp = pNt->FileHeader.TimeDateStamp;
            bRead = TRUE;
        },
        SehAcceptAll, [&] { bRead = FALSE; });
    return bRead;
}

DWORD ReadCodeViewRecord(const void* pBase, BYTE* pRecord, DWORD nMax)
{
    DWORD nBytes = 0;
    SehTryExcept([&] { nBytes = CopyCodeViewRecord(pBase, pRecord, nMax); }, SehAcceptAll, [&] { nBytes = 0; });
    return nBytes;
}
