#include "DumpMemoryInfo.h"

namespace {

void FillEntry(const MEMORY_BASIC_INFORMATION& region, MINIDUMP_MEMORY_INFO* pEntry)
{
    ZeroMemory(pEntry, sizeof(*pEntry));
    pEntry->BaseAddress = reinterpret_cast<ULONG_PTR>(region.BaseAddress);
    pEntry->AllocationBase = reinterpret_cast<ULONG_PTR>(region.AllocationBase);
    pEntry->AllocationProtect = region.AllocationProtect;
    pEntry->RegionSize = region.RegionSize;
    pEntry->State = region.State;
    pEntry->Protect = region.Protect;
    pEntry->Type = region.Type;
}

}  // namespace

MINIDUMP_LOCATION_DESCRIPTOR AppendMemoryInfoList(DumpAppender* pOut, MINIDUMP_MEMORY_INFO* pChunk)
{
    MINIDUMP_MEMORY_INFO_LIST list;
    list.SizeOfHeader = sizeof(list);
    list.SizeOfEntry = sizeof(MINIDUMP_MEMORY_INFO);
    list.NumberOfEntries = 0;
    RVA listRva = Append(pOut, &list, sizeof(list));
    int nChunk = 0;
    ULONG_PTR dwAddress = 0;
    for (int nEntries = 0; nEntries < kMaxMemoryInfos; ++nEntries) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<LPCVOID>(dwAddress), &region, sizeof(region)) == 0 || region.RegionSize == 0)
            break;
        FillEntry(region, &pChunk[nChunk++]);
        ++list.NumberOfEntries;
        if (nChunk == kMemoryInfoChunk) {
            Append(pOut, pChunk, nChunk * sizeof(MINIDUMP_MEMORY_INFO));
            nChunk = 0;
        }
        ULONG_PTR dwNext = reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize;
        if (dwNext <= dwAddress)
            break;  // the top of the address space
        dwAddress = dwNext;
    }
    Append(pOut, pChunk, nChunk * sizeof(MINIDUMP_MEMORY_INFO));
    MINIDUMP_LOCATION_DESCRIPTOR location;
    location.Rva = listRva;
    location.DataSize = pOut->dwOffset - listRva;
    // The count, known now, in the header written first.
    DumpAppender header = {pOut->hFile, listRva, FALSE};
    Append(&header, &list, sizeof(list));
    pOut->bFailed |= header.bFailed;
    return location;
}
