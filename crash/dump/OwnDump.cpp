#include "OwnDump.h"

#include "DumpArena.h"
#include "DumpFileIo.h"
#include "DumpModules.h"
#include "DumpThreads.h"
#include "OwnDumpSystem.h"

#include <dbghelp.h>

namespace {

enum OwnStream { kSystemInfo, kThreadList, kModuleList, kException, kMemoryList, kOwnStreamCount };
// The code around the faulting instruction, as the platform's writer keeps it.
const DWORD kInstructionWindowBytes = 256;
const int kMaxRanges = kMaxDumpThreads + 1;

// Laid out in the arena's part for the own dump.
struct OwnDumpSpace {
    DumpThread threads[kMaxDumpThreads];
    DumpModule modules[kMaxDumpModules];
    MINIDUMP_THREAD threadEntries[kMaxDumpThreads];
    MINIDUMP_MODULE moduleEntries[kMaxDumpModules];
    MINIDUMP_MEMORY_DESCRIPTOR ranges[kMaxRanges];
};

// Blocks written one after the other, each at a 4-byte boundary; a failed write marks
// the whole dump failed.
struct DumpAppender {
    HANDLE hFile;
    DWORD dwOffset;
    BOOL bFailed;
};

RVA Append(DumpAppender* pOut, const void* pData, DWORD nBytes)
{
    RVA rva = pOut->dwOffset;
    if (nBytes > 0 && !WriteDumpAt(pOut->hFile, rva, pData, nBytes))
        pOut->bFailed = TRUE;
    pOut->dwOffset = (rva + nBytes + 3) & ~3u;
    return rva;
}

// MINIDUMP_STRING: the length in bytes, the chars and a terminator not counted.
RVA AppendString(DumpAppender* pOut, LPCWSTR pszText, int nChars)
{
    ULONG32 nBytes = static_cast<ULONG32>(nChars * sizeof(WCHAR));
    RVA rva = Append(pOut, &nBytes, sizeof(nBytes));
    const WCHAR wTerminator = L'\0';
    Append(pOut, pszText, nBytes);
    pOut->dwOffset = rva + sizeof(nBytes) + nBytes;
    Append(pOut, &wTerminator, sizeof(wTerminator));
    return rva;
}

// A list stream: its count, then its entries.
MINIDUMP_LOCATION_DESCRIPTOR AppendList(DumpAppender* pOut, ULONG32 nCount, const void* pEntries, DWORD nEntryBytes)
{
    MINIDUMP_LOCATION_DESCRIPTOR location;
    location.Rva = Append(pOut, &nCount, sizeof(nCount));
    pOut->dwOffset = location.Rva + sizeof(nCount);
    Append(pOut, pEntries, nCount * nEntryBytes);
    location.DataSize = sizeof(nCount) + nCount * nEntryBytes;
    return location;
}

BOOL Overlaps(DWORD dwStart, DWORD nBytes, const MINIDUMP_MEMORY_DESCRIPTOR* pRanges, int nRanges)
{
    for (int i = 0; i < nRanges; ++i) {
        DWORD dwOther = static_cast<DWORD>(pRanges[i].StartOfMemoryRange);
        if (dwStart < dwOther + pRanges[i].Memory.DataSize && dwOther < dwStart + nBytes)
            return TRUE;
    }
    return FALSE;
}

// Each thread's stack, then the code at the fault unless it lies in one of them.
int AppendMemory(DumpAppender* pOut, OwnDumpSpace* pSpace, int nThreads, DWORD dwFaultEip)
{
    int nRanges = 0;
    for (int i = 0; i < nThreads; ++i) {
        DumpThread& thread = pSpace->threads[i];
        MINIDUMP_MEMORY_DESCRIPTOR& range = pSpace->threadEntries[i].Stack;
        range.StartOfMemoryRange = thread.dwStackStart;
        range.Memory.DataSize = thread.dwStackBytes;
        range.Memory.Rva = Append(pOut, reinterpret_cast<const void*>(thread.dwStackStart), thread.dwStackBytes);
        if (thread.dwStackBytes > 0 && !Overlaps(thread.dwStackStart, thread.dwStackBytes, pSpace->ranges, nRanges))
            pSpace->ranges[nRanges++] = range;
    }
    DWORD dwWindow = dwFaultEip - kInstructionWindowBytes / 2;
    DWORD nWindow = ReadableBytesFrom(dwWindow, kInstructionWindowBytes);
    if (nWindow == 0) {
        dwWindow = dwFaultEip;
        nWindow = ReadableBytesFrom(dwWindow, kInstructionWindowBytes / 2);
    }
    if (nWindow > 0 && !Overlaps(dwWindow, nWindow, pSpace->ranges, nRanges)) {
        MINIDUMP_MEMORY_DESCRIPTOR& range = pSpace->ranges[nRanges++];
        range.StartOfMemoryRange = dwWindow;
        range.Memory.DataSize = nWindow;
        range.Memory.Rva = Append(pOut, reinterpret_cast<const void*>(dwWindow), nWindow);
    }
    return nRanges;
}

void AppendThreads(DumpAppender* pOut, OwnDumpSpace* pSpace, int nThreads, RVA* pFaultContextRva)
{
    for (int i = 0; i < nThreads; ++i) {
        const DumpThread& thread = pSpace->threads[i];
        MINIDUMP_THREAD& entry = pSpace->threadEntries[i];
        entry.ThreadId = thread.dwThreadId;
        entry.SuspendCount = 0;
        entry.PriorityClass = 0;
        entry.Priority = 0;
        entry.Teb = thread.dwTeb;
        entry.ThreadContext.DataSize = sizeof(CONTEXT);
        entry.ThreadContext.Rva = Append(pOut, &thread.context, sizeof(CONTEXT));
    }
    *pFaultContextRva = pSpace->threadEntries[0].ThreadContext.Rva;
}

void AppendModules(DumpAppender* pOut, OwnDumpSpace* pSpace, int nModules)
{
    for (int i = 0; i < nModules; ++i) {
        const DumpModule& module = pSpace->modules[i];
        MINIDUMP_MODULE& entry = pSpace->moduleEntries[i];
        ZeroMemory(&entry, sizeof(entry));
        entry.BaseOfImage = module.dwBase;
        entry.SizeOfImage = module.facts.nSize;
        entry.CheckSum = module.facts.dwCheckSum;
        entry.TimeDateStamp = module.facts.dwTimeStamp;
        entry.ModuleNameRva = AppendString(pOut, module.szPath, module.nPathChars);
        // VersionInfo stays zero: no version is known (the resource is not read here).
        if (module.nCodeViewBytes > 0) {
            entry.CvRecord.DataSize = module.nCodeViewBytes;
            entry.CvRecord.Rva = Append(pOut, module.codeView, module.nCodeViewBytes);
        }
    }
}

MINIDUMP_LOCATION_DESCRIPTOR AppendException(DumpAppender* pOut, const EXCEPTION_RECORD* pRecord,
                                            DWORD dwThreadId, RVA contextRva)
{
    MINIDUMP_EXCEPTION_STREAM stream;
    ZeroMemory(&stream, sizeof(stream));
    stream.ThreadId = dwThreadId;
    stream.ExceptionRecord.ExceptionCode = pRecord->ExceptionCode;
    stream.ExceptionRecord.ExceptionFlags = pRecord->ExceptionFlags;
    stream.ExceptionRecord.ExceptionRecord = reinterpret_cast<DWORD>(pRecord->ExceptionRecord);
    stream.ExceptionRecord.ExceptionAddress = reinterpret_cast<DWORD>(pRecord->ExceptionAddress);
    DWORD nParameters = pRecord->NumberParameters;
    if (nParameters > EXCEPTION_MAXIMUM_PARAMETERS)
        nParameters = EXCEPTION_MAXIMUM_PARAMETERS;
    stream.ExceptionRecord.NumberParameters = nParameters;
    for (DWORD i = 0; i < nParameters; ++i)
        stream.ExceptionRecord.ExceptionInformation[i] = pRecord->ExceptionInformation[i];
    stream.ThreadContext.DataSize = sizeof(CONTEXT);
    stream.ThreadContext.Rva = contextRva;
    MINIDUMP_LOCATION_DESCRIPTOR location;
    location.Rva = Append(pOut, &stream, sizeof(stream));
    location.DataSize = sizeof(stream);
    return location;
}

MINIDUMP_LOCATION_DESCRIPTOR AppendSystemInfo(DumpAppender* pOut)
{
    MINIDUMP_SYSTEM_INFO info;
    WCHAR szServicePack[kServicePackChars];
    int nServicePackChars = 0;
    FillSystemInfo(&info, szServicePack, &nServicePackChars);
    info.CSDVersionRva = AppendString(pOut, szServicePack, nServicePackChars);
    MINIDUMP_LOCATION_DESCRIPTOR location;
    location.Rva = Append(pOut, &info, sizeof(info));
    location.DataSize = sizeof(info);
    return location;
}

// The header and the directory, at the file's start, once everything they point to is there.
BOOL WriteHead(HANDLE hFile, const MINIDUMP_LOCATION_DESCRIPTOR* pStreams)
{
    const ULONG32 kStreamTypes[kOwnStreamCount] = {SystemInfoStream, ThreadListStream, ModuleListStream,
                                                   ExceptionStream, MemoryListStream};
    struct {
        MINIDUMP_HEADER header;
        MINIDUMP_DIRECTORY directory[kOwnStreamCount];
    } head;
    ZeroMemory(&head, sizeof(head));
    head.header.Signature = kDumpSignature;
    head.header.Version = MINIDUMP_VERSION;
    head.header.NumberOfStreams = kOwnStreamCount;
    head.header.StreamDirectoryRva = sizeof(MINIDUMP_HEADER);
    head.header.TimeDateStamp = CurrentUnixTime();
    head.header.Flags = MiniDumpNormal;
    for (int i = 0; i < kOwnStreamCount; ++i) {
        head.directory[i].StreamType = kStreamTypes[i];
        head.directory[i].Location = pStreams[i];
    }
    return WriteDumpAt(hFile, 0, &head, sizeof(head));
}

}  // namespace

BOOL WriteOwnDump(HANDLE hFile, const EXCEPTION_POINTERS* pExceptionPointers, DWORD dwFaultThreadId)
{
    SIZE_T nSpace = 0;
    OwnDumpSpace* pSpace = static_cast<OwnDumpSpace*>(CommitDumpArenaPart(kArenaOwnDump, &nSpace));
    if (pSpace == NULL || nSpace < sizeof(OwnDumpSpace))
        return FALSE;
    const CONTEXT* pFaultContext = pExceptionPointers->ContextRecord;
    int nThreads = CollectDumpThreads(pSpace->threads, kMaxDumpThreads, dwFaultThreadId, pFaultContext);
    int nModules = CollectDumpModules(pSpace->modules, kMaxDumpModules);

    DumpAppender out = {hFile, sizeof(MINIDUMP_HEADER) + kOwnStreamCount * sizeof(MINIDUMP_DIRECTORY), FALSE};
    MINIDUMP_LOCATION_DESCRIPTOR streams[kOwnStreamCount];
    int nRanges = AppendMemory(&out, pSpace, nThreads, pFaultContext->Eip);
    ReleaseDumpThreads(pSpace->threads, nThreads);
    RVA faultContextRva = 0;
    AppendThreads(&out, pSpace, nThreads, &faultContextRva);
    AppendModules(&out, pSpace, nModules);
    streams[kSystemInfo] = AppendSystemInfo(&out);
    streams[kThreadList] = AppendList(&out, nThreads, pSpace->threadEntries, sizeof(MINIDUMP_THREAD));
    streams[kModuleList] = AppendList(&out, nModules, pSpace->moduleEntries, sizeof(MINIDUMP_MODULE));
    streams[kException] = AppendException(&out, pExceptionPointers->ExceptionRecord, dwFaultThreadId, faultContextRva);
    streams[kMemoryList] = AppendList(&out, nRanges, pSpace->ranges, sizeof(MINIDUMP_MEMORY_DESCRIPTOR));
    DWORD nFileBytes = out.dwOffset;
    if (out.bFailed || !WriteHead(hFile, streams))
        return FALSE;
    return SetDumpEnd(hFile, nFileBytes);
}
