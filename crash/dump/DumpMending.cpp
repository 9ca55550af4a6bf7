#include "DumpMending.h"


#include "CodeWindow.h"
#include "ContextRegisters.h"
#include "DumpArena.h"
#include "DumpFileIo.h"
#include "ImageDebugRecord.h"

#include <dbghelp.h>
#include <stddef.h>

namespace {

const ULONG32 kMaxStreams = 64;
// The most bytes between two ranges of one image that are joined into one (see
// MendMemoryList): a page.
const DWORD kJoinGap = 4096;

struct MendingSpace {
    MINIDUMP_DIRECTORY directory[kMaxStreams];
    BYTE codeView[kMaxCodeViewBytes];
    BYTE entries[1];  // the rest of the part: a list stream's entries
};

// Whether an address of the file can be one of this process (an x86 one has 32 bits).
BOOL IsAddressHere(ULONG64 nAddress)
{
    return static_cast<ULONG_PTR>(nAddress) == nAddress;
}

// The stream's directory entry; NULL when the dump has none of that type.
MINIDUMP_DIRECTORY* FindStream(MendingSpace* pSpace, ULONG32 nStreams, ULONG32 nType)
{
    for (ULONG32 i = 0; i < nStreams; ++i) {
        if (pSpace->directory[i].StreamType == nType)
            return &pSpace->directory[i];
    }
    return NULL;
}

// A list stream's count and entries, read into the space when they fit it and the file.
BOOL ReadList(HANDLE hFile, const MINIDUMP_DIRECTORY* pStream, DWORD nEntryBytes, SIZE_T nRoom, ULONG32* pnCount,
              BYTE* pEntries)
{
    if (pStream == NULL || !ReadDumpAt(hFile, pStream->Location.Rva, pnCount, sizeof(*pnCount)))
        return FALSE;
    if (*pnCount > nRoom / nEntryBytes || sizeof(ULONG32) + *pnCount * nEntryBytes > pStream->Location.DataSize)
        return FALSE;
    return ReadDumpAt(hFile, pStream->Location.Rva + sizeof(ULONG32), pEntries, *pnCount * nEntryBytes);
}

BOOL AddCodeViewRecords(HANDLE hFile, MendingSpace* pSpace, const MINIDUMP_DIRECTORY* pStream, SIZE_T nRoom)
{
    ULONG32 nModules = 0;
    MINIDUMP_MODULE* pModules = reinterpret_cast<MINIDUMP_MODULE*>(pSpace->entries);
    if (!ReadList(hFile, pStream, sizeof(MINIDUMP_MODULE), nRoom, &nModules, pSpace->entries))
        return FALSE;
    DWORD dwEnd = DumpFileSize(hFile);
    BOOL bChanged = FALSE;
    for (ULONG32 i = 0; i < nModules; ++i) {
        MINIDUMP_MODULE& module = pModules[i];
        if (module.CvRecord.DataSize != 0 || module.BaseOfImage == 0 || !IsAddressHere(module.BaseOfImage))
            continue;
        DWORD nBytes = ReadCodeViewRecord(reinterpret_cast<const void*>(static_cast<ULONG_PTR>(module.BaseOfImage)),
                                          pSpace->codeView, kMaxCodeViewBytes);
        if (nBytes == 0)
            continue;
        dwEnd = (dwEnd + 3) & ~3u;
        if (!WriteDumpAt(hFile, dwEnd, pSpace->codeView, nBytes))
            return FALSE;
        module.CvRecord.Rva = dwEnd;
        module.CvRecord.DataSize = nBytes;
        dwEnd += nBytes;
        bChanged = TRUE;
    }
    return !bChanged ||
           WriteDumpAt(hFile, pStream->Location.Rva + sizeof(ULONG32), pModules, nModules * sizeof(MINIDUMP_MODULE));
}

BOOL OverlapsKept(ULONG_PTR dwStart, DWORD nBytes, const MINIDUMP_MEMORY_DESCRIPTOR* pKept, ULONG32 nKept)
{
    for (ULONG32 i = 0; i < nKept; ++i) {
        if (dwStart < pKept[i].StartOfMemoryRange + pKept[i].Memory.DataSize &&
            pKept[i].StartOfMemoryRange < static_cast<ULONG64>(dwStart) + nBytes)
            return TRUE;
    }
    return FALSE;
}

// The allocation base of the image that holds the address; NULL when it lies in none.
const void* ImageHolding(ULONG_PTR dwAddress)
{
    MEMORY_BASIC_INFORMATION memory;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(dwAddress), &memory, sizeof(memory)) == 0 || memory.Type != MEM_IMAGE)
        return NULL;
    return memory.AllocationBase;
}

// Whether the range, at most kJoinGap bytes after the last kept one and in the same image,
// can join it: the bytes between them overlap no kept range, and all from the last one's
// start to the range's end can be read here.
BOOL JoinsLastKept(const MINIDUMP_MEMORY_DESCRIPTOR* pKept, ULONG32 nKept, ULONG_PTR dwStart, DWORD nBytes)
{
    const MINIDUMP_MEMORY_DESCRIPTOR& last = pKept[nKept - 1];
    const ULONG_PTR dwLastStart = static_cast<ULONG_PTR>(last.StartOfMemoryRange);
    const ULONG_PTR dwLastEnd = dwLastStart + last.Memory.DataSize;
    if (dwStart < dwLastEnd || dwStart - dwLastEnd > kJoinGap)
        return FALSE;
    const void* pImage = ImageHolding(dwStart);
    return pImage != NULL && pImage == ImageHolding(dwLastStart) &&
           !OverlapsKept(dwLastEnd, static_cast<DWORD>(dwStart - dwLastEnd), pKept, nKept) &&
           IsReadableRange(dwLastStart, static_cast<DWORD>(dwStart + nBytes - dwLastStart));
}

// A range is kept when this process can read it (the writer fills what it can't read
// with bytes of its own) and it overlaps none before it (a processor refuses the whole
// list for one). Wine's x64 writer keeps each function's unwind data as a range of its
// own, a few bytes each and thousands of them, where a processor takes 4096 at most:
// a range close after the one before it in the same image joins it, and a joined range's
// bytes are read anew here. The code around the fault's instruction comes last, read
// here too: the writer's own window lies where the thread it saw stood, which is not the
// fault when another thread wrote the dump.
BOOL MendMemoryList(HANDLE hFile, MendingSpace* pSpace, MINIDUMP_DIRECTORY* pStream, SIZE_T nRoom,
                    const CONTEXT* pFaultContext)
{
    ULONG32 nRanges = 0;
    MINIDUMP_MEMORY_DESCRIPTOR* pRanges = reinterpret_cast<MINIDUMP_MEMORY_DESCRIPTOR*>(pSpace->entries);
    if (!ReadList(hFile, pStream, sizeof(MINIDUMP_MEMORY_DESCRIPTOR), nRoom - sizeof(MINIDUMP_MEMORY_DESCRIPTOR),
                  &nRanges, pSpace->entries))
        return FALSE;
    // The header's place: no range's bytes lie there, so it marks those to be read here.
    const RVA kReadHere = 0;
    ULONG32 nKept = 0;
    for (ULONG32 i = 0; i < nRanges; ++i) {
        const MINIDUMP_MEMORY_DESCRIPTOR& range = pRanges[i];
        if (!IsAddressHere(range.StartOfMemoryRange))
            continue;
        const ULONG_PTR dwStart = static_cast<ULONG_PTR>(range.StartOfMemoryRange);
        const DWORD nBytes = range.Memory.DataSize;
        if (!IsReadableRange(dwStart, nBytes) || OverlapsKept(dwStart, nBytes, pRanges, nKept))
            continue;
        if (nKept > 0 && JoinsLastKept(pRanges, nKept, dwStart, nBytes)) {
            MINIDUMP_MEMORY_DESCRIPTOR& kept = pRanges[nKept - 1];
            kept.Memory.DataSize = static_cast<DWORD>(dwStart + nBytes - kept.StartOfMemoryRange);
            kept.Memory.Rva = kReadHere;
        } else {
            pRanges[nKept++] = range;
        }
    }
    DWORD dwEnd = (DumpFileSize(hFile) + 3) & ~3u;
    for (ULONG32 i = 0; i < nKept; ++i) {
        MINIDUMP_MEMORY_DESCRIPTOR& joined = pRanges[i];
        if (joined.Memory.Rva != kReadHere)
            continue;
        if (!WriteDumpAt(hFile, dwEnd, reinterpret_cast<const void*>(static_cast<ULONG_PTR>(joined.StartOfMemoryRange)),
                         joined.Memory.DataSize))
            return FALSE;
        joined.Memory.Rva = dwEnd;
        dwEnd = (dwEnd + joined.Memory.DataSize + 3) & ~3u;
    }
    ULONG_PTR dwCode = 0;
    DWORD nCode = 0;
    if (FindCodeWindow(InstructionPointer(pFaultContext), &dwCode, &nCode) && !OverlapsKept(dwCode, nCode, pRanges, nKept) &&
        WriteDumpAt(hFile, dwEnd, reinterpret_cast<const void*>(dwCode), nCode)) {
        MINIDUMP_MEMORY_DESCRIPTOR& code = pRanges[nKept++];
        code.StartOfMemoryRange = dwCode;
        code.Memory.DataSize = nCode;
        code.Memory.Rva = dwEnd;
        dwEnd = (dwEnd + nCode + 3) & ~3u;
    }
    // Longer than the writer's list: written after everything, and the directory points there.
    if (nKept > nRanges)
        pStream->Location.Rva = dwEnd;
    pStream->Location.DataSize = sizeof(ULONG32) + nKept * sizeof(MINIDUMP_MEMORY_DESCRIPTOR);
    return WriteDumpAt(hFile, pStream->Location.Rva, &nKept, sizeof(nKept)) &&
           WriteDumpAt(hFile, pStream->Location.Rva + sizeof(ULONG32), pRanges,
                       nKept * sizeof(MINIDUMP_MEMORY_DESCRIPTOR));
}

// Wine's dbghelp sizes the thread list by every thread, also those the callback left
// out, and a processor refuses a list whose size does not match its count.
BOOL MendThreadList(HANDLE hFile, MendingSpace* pSpace, MINIDUMP_DIRECTORY* pStream, SIZE_T nRoom,
                    DWORD dwFaultThreadId, const CONTEXT* pFaultContext)
{
    ULONG32 nThreads = 0;
    const MINIDUMP_THREAD* pThreads = reinterpret_cast<const MINIDUMP_THREAD*>(pSpace->entries);
    if (!ReadList(hFile, pStream, sizeof(MINIDUMP_THREAD), nRoom, &nThreads, pSpace->entries))
        return FALSE;
    pStream->Location.DataSize = sizeof(ULONG32) + nThreads * sizeof(MINIDUMP_THREAD);
    for (ULONG32 i = 0; i < nThreads; ++i) {
        if (pThreads[i].ThreadId == dwFaultThreadId && pThreads[i].ThreadContext.DataSize >= sizeof(CONTEXT))
            return WriteDumpAt(hFile, pThreads[i].ThreadContext.Rva, pFaultContext, sizeof(CONTEXT));
    }
    return TRUE;
}

}  // namespace

BOOL MendPlatformDump(HANDLE hFile, DWORD dwFaultThreadId, const CONTEXT* pFaultContext)
{
    SIZE_T nSpace = 0;
    MendingSpace* pSpace = static_cast<MendingSpace*>(CommitDumpArenaPart(kArenaMending, &nSpace));
    if (pSpace == NULL || nSpace <= sizeof(MendingSpace))
        return FALSE;
    const SIZE_T nRoom = nSpace - offsetof(MendingSpace, entries);
    MINIDUMP_HEADER header;
    if (!ReadDumpAt(hFile, 0, &header, sizeof(header)) || header.Signature != kDumpSignature ||
        header.NumberOfStreams > kMaxStreams)
        return FALSE;
    const DWORD nDirectoryBytes = header.NumberOfStreams * sizeof(MINIDUMP_DIRECTORY);
    if (!ReadDumpAt(hFile, header.StreamDirectoryRva, pSpace->directory, nDirectoryBytes))
        return FALSE;
    BOOL bMended = AddCodeViewRecords(hFile, pSpace, FindStream(pSpace, header.NumberOfStreams, ModuleListStream),
                                      nRoom);
    bMended = MendMemoryList(hFile, pSpace, FindStream(pSpace, header.NumberOfStreams, MemoryListStream), nRoom,
                             pFaultContext) && bMended;
    bMended = MendThreadList(hFile, pSpace, FindStream(pSpace, header.NumberOfStreams, ThreadListStream), nRoom,
                              dwFaultThreadId, pFaultContext) && bMended;
    return WriteDumpAt(hFile, header.StreamDirectoryRva, pSpace->directory, nDirectoryBytes) && bMended;
}
