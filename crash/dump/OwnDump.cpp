#include "OwnDump.h"

#include "CodeWindow.h"
#include "ContextRegisters.h"
#include "DumpAppender.h"
#include "DumpArena.h"
#include "DumpFileIo.h"
#include "DumpMemoryInfo.h"
#include "DumpModules.h"
#include "DumpThreads.h"
#include "DumpUnloadedModules.h"
#include "OwnDumpSystem.h"

#include <dbghelp.h>

namespace {

enum OwnStream {
    kSystemInfo,
    kMiscInfo,
    kThreadList,
    kThreadInfoList,
    kModuleList,
    kUnloadedModuleList,
    kException,
    kMemoryList,
    kMemoryInfoList,
    kOwnStreamCount
};
// The code around the faulting instruction, as the platform's writer keeps it.
const int kMaxRanges = kMaxDumpThreads + 1;

// Laid out in the arena's part for the own dump.
struct OwnDumpSpace {
    DumpThread threads[kMaxDumpThreads];
    DumpModule modules[kMaxDumpModules];
    DumpUnloadedModule unloaded[kMaxUnloadedModules];
    MINIDUMP_THREAD threadEntries[kMaxDumpThreads];
    MINIDUMP_THREAD_INFO threadInfos[kMaxDumpThreads];
    MINIDUMP_MODULE moduleEntries[kMaxDumpModules];
    MINIDUMP_UNLOADED_MODULE unloadedEntries[kMaxUnloadedModules];
    MINIDUMP_MEMORY_DESCRIPTOR ranges[kMaxRanges];
    MINIDUMP_MEMORY_INFO memoryInfoChunk[kMemoryInfoChunk];
};

BOOL Overlaps(ULONG_PTR dwStart, DWORD nBytes, const MINIDUMP_MEMORY_DESCRIPTOR* pRanges, int nRanges)
{
    for (int i = 0; i < nRanges; ++i) {
        ULONG_PTR dwOther = static_cast<ULONG_PTR>(pRanges[i].StartOfMemoryRange);
        if (dwStart < dwOther + pRanges[i].Memory.DataSize && dwOther < dwStart + nBytes)
            return TRUE;
    }
    return FALSE;
}

// Each thread's stack, then the code at the fault unless it lies in one of them.
int AppendMemory(DumpAppender* pOut, OwnDumpSpace* pSpace, int nThreads, ULONG_PTR dwFaultEip)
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
    ULONG_PTR dwWindow = dwFaultEip - kCodeWindowBytes / 2;
    DWORD nWindow = ReadableBytesFrom(dwWindow, kCodeWindowBytes);
    if (nWindow == 0) {
        dwWindow = dwFaultEip;
        nWindow = ReadableBytesFrom(dwWindow, kCodeWindowBytes / 2);
    }
    if (nWindow > 0 && !Overlaps(dwWindow, nWindow, pSpace->ranges, nRanges)) {
        MINIDUMP_MEMORY_DESCRIPTOR& range = pSpace->ranges[nRanges++];
        range.StartOfMemoryRange = dwWindow;
        range.Memory.DataSize = nWindow;
        range.Memory.Rva = Append(pOut, reinterpret_cast<const void*>(dwWindow), nWindow);
    }
    return nRanges;
}

void FillThreadInfo(const DumpThread& thread, MINIDUMP_THREAD_INFO* pInfo)
{
    ZeroMemory(pInfo, sizeof(*pInfo));
    pInfo->ThreadId = thread.dwThreadId;
    if (thread.dwThreadId == GetCurrentThreadId())
        pInfo->DumpFlags = MINIDUMP_THREAD_INFO_WRITING_THREAD;
    pInfo->ExitStatus = thread.dwExitStatus;
    pInfo->CreateTime = TicksOf(thread.ftCreation);
    pInfo->KernelTime = TicksOf(thread.ftKernel);
    pInfo->UserTime = TicksOf(thread.ftUser);
    pInfo->StartAddress = thread.dwStartAddress;
    pInfo->Affinity = thread.dwAffinity;
}

void AppendThreads(DumpAppender* pOut, OwnDumpSpace* pSpace, int nThreads, DWORD dwFaultThreadId,
                   RVA* pFaultContextRva)
{
    for (int i = 0; i < nThreads; ++i) {
        const DumpThread& thread = pSpace->threads[i];
        MINIDUMP_THREAD& entry = pSpace->threadEntries[i];
        FillThreadInfo(thread, &pSpace->threadInfos[i]);
        entry.ThreadId = thread.dwThreadId;
        // The count while the dump is written: the writer stopped the others once more.
        entry.SuspendCount = thread.hSuspended != NULL ? thread.dwSuspendCount + 1 : 0;
        entry.PriorityClass = 0;
        entry.Priority = 0;
        entry.Teb = thread.dwTeb;
        entry.ThreadContext.DataSize = sizeof(CONTEXT);
        entry.ThreadContext.Rva = Append(pOut, &thread.context, sizeof(CONTEXT));
        if (thread.dwThreadId == dwFaultThreadId)
            *pFaultContextRva = entry.ThreadContext.Rva;
    }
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
        entry.VersionInfo = module.version;
        if (module.nCodeViewBytes > 0) {
            entry.CvRecord.DataSize = module.nCodeViewBytes;
            entry.CvRecord.Rva = Append(pOut, module.codeView, module.nCodeViewBytes);
        }
    }
}

void AppendUnloadedModules(DumpAppender* pOut, OwnDumpSpace* pSpace, int nModules)
{
    for (int i = 0; i < nModules; ++i) {
        const DumpUnloadedModule& module = pSpace->unloaded[i];
        MINIDUMP_UNLOADED_MODULE& entry = pSpace->unloadedEntries[i];
        entry.BaseOfImage = module.dwBase;
        entry.SizeOfImage = module.nSize;
        entry.CheckSum = module.dwCheckSum;
        entry.TimeDateStamp = module.dwTimeStamp;
        entry.ModuleNameRva = AppendString(pOut, module.szName, module.nNameChars);
    }
}

// A list with a header of its own: its size, each entry's size and the count.
template <class Header>
MINIDUMP_LOCATION_DESCRIPTOR AppendSizedList(DumpAppender* pOut, ULONG nCount, const void* pEntries, ULONG nEntryBytes)
{
    Header header;
    header.SizeOfHeader = sizeof(header);
    header.SizeOfEntry = nEntryBytes;
    header.NumberOfEntries = nCount;
    MINIDUMP_LOCATION_DESCRIPTOR location;
    location.Rva = Append(pOut, &header, sizeof(header));
    Append(pOut, pEntries, nCount * nEntryBytes);
    location.DataSize = sizeof(header) + nCount * nEntryBytes;
    return location;
}

MINIDUMP_LOCATION_DESCRIPTOR AppendException(DumpAppender* pOut, const EXCEPTION_RECORD* pRecord,
                                            DWORD dwThreadId, RVA contextRva)
{
    MINIDUMP_EXCEPTION_STREAM stream;
    ZeroMemory(&stream, sizeof(stream));
    stream.ThreadId = dwThreadId;
    stream.ExceptionRecord.ExceptionCode = pRecord->ExceptionCode;
    stream.ExceptionRecord.ExceptionFlags = pRecord->ExceptionFlags;
    stream.ExceptionRecord.ExceptionRecord = reinterpret_cast<ULONG_PTR>(pRecord->ExceptionRecord);
    stream.ExceptionRecord.ExceptionAddress = reinterpret_cast<ULONG_PTR>(pRecord->ExceptionAddress);
    DWORD nParameters = pRecord->NumberParameters;
    if (nParameters > EXCEPTION_MAXIMUM_PARAMETERS)
        nParameters = EXCEPTION_MAXIMUM_PARAMETERS;
    stream.ExceptionRecord.NumberParameters = nParameters;
    for (DWORD i = 0; i < nParameters; ++i)
        stream.ExceptionRecord.ExceptionInformation[i] = pRecord->ExceptionInformation[i];
    stream.ThreadContext.DataSize = sizeof(CONTEXT);
    stream.ThreadContext.Rva = contextRva;
    return AppendStream(pOut, &stream, sizeof(stream));
}

MINIDUMP_LOCATION_DESCRIPTOR AppendSystemInfo(DumpAppender* pOut)
{
    MINIDUMP_SYSTEM_INFO info;
    WCHAR szServicePack[kServicePackChars];
    int nServicePackChars = 0;
    FillSystemInfo(&info, szServicePack, &nServicePackChars);
    info.CSDVersionRva = AppendString(pOut, szServicePack, nServicePackChars);
    return AppendStream(pOut, &info, sizeof(info));
}

MINIDUMP_LOCATION_DESCRIPTOR AppendMiscInfo(DumpAppender* pOut)
{
    MINIDUMP_MISC_INFO info;
    FillMiscInfo(&info);
    return AppendStream(pOut, &info, sizeof(info));
}

// The header and the directory, at the file's start, once everything they point to is there.
BOOL WriteHead(HANDLE hFile, const MINIDUMP_LOCATION_DESCRIPTOR* pStreams)
{
    const ULONG32 kStreamTypes[kOwnStreamCount] = {SystemInfoStream,      MiscInfoStream,
                                                   ThreadListStream,      ThreadInfoListStream,
                                                   ModuleListStream,      UnloadedModuleListStream,
                                                   ExceptionStream,       MemoryListStream,
                                                   MemoryInfoListStream};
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

void PrepareOwnDump()
{
    PrepareUnloadedModules();
}

BOOL WriteOwnDump(HANDLE hFile, const EXCEPTION_POINTERS* pExceptionPointers, DWORD dwFaultThreadId)
{
    SIZE_T nSpace = 0;
    OwnDumpSpace* pSpace = static_cast<OwnDumpSpace*>(CommitDumpArenaPart(kArenaOwnDump, &nSpace));
    if (pSpace == NULL || nSpace < sizeof(OwnDumpSpace))
        return FALSE;
    const CONTEXT* pFaultContext = pExceptionPointers->ContextRecord;
    int nThreads = CollectDumpThreads(pSpace->threads, kMaxDumpThreads, dwFaultThreadId, pFaultContext);
    int nModules = CollectDumpModules(pSpace->modules, kMaxDumpModules);
    int nUnloaded = CollectUnloadedModules(pSpace->unloaded, kMaxUnloadedModules);

    DumpAppender out = {hFile, sizeof(MINIDUMP_HEADER) + kOwnStreamCount * sizeof(MINIDUMP_DIRECTORY), FALSE};
    MINIDUMP_LOCATION_DESCRIPTOR streams[kOwnStreamCount];
    int nRanges = AppendMemory(&out, pSpace, nThreads, InstructionPointer(pFaultContext));
    ReleaseDumpThreads(pSpace->threads, nThreads);
    RVA faultContextRva = 0;
    AppendThreads(&out, pSpace, nThreads, dwFaultThreadId, &faultContextRva);
    AppendModules(&out, pSpace, nModules);
    AppendUnloadedModules(&out, pSpace, nUnloaded);
    streams[kSystemInfo] = AppendSystemInfo(&out);
    streams[kMiscInfo] = AppendMiscInfo(&out);
    streams[kThreadList] = AppendList(&out, nThreads, pSpace->threadEntries, sizeof(MINIDUMP_THREAD));
    streams[kThreadInfoList] = AppendSizedList<MINIDUMP_THREAD_INFO_LIST>(&out, nThreads, pSpace->threadInfos,
                                                                          sizeof(MINIDUMP_THREAD_INFO));
    streams[kModuleList] = AppendList(&out, nModules, pSpace->moduleEntries, sizeof(MINIDUMP_MODULE));
    streams[kUnloadedModuleList] = AppendSizedList<MINIDUMP_UNLOADED_MODULE_LIST>(
        &out, nUnloaded, pSpace->unloadedEntries, sizeof(MINIDUMP_UNLOADED_MODULE));
    streams[kException] = AppendException(&out, pExceptionPointers->ExceptionRecord, dwFaultThreadId, faultContextRva);
    streams[kMemoryList] = AppendList(&out, nRanges, pSpace->ranges, sizeof(MINIDUMP_MEMORY_DESCRIPTOR));
    streams[kMemoryInfoList] = AppendMemoryInfoList(&out, pSpace->memoryInfoChunk);
    DWORD nFileBytes = out.dwOffset;
    if (out.bFailed || !WriteHead(hFile, streams))
        return FALSE;
    return SetDumpEnd(hFile, nFileBytes);
}
