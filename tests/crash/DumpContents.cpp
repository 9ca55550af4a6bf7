#include "DumpContents.h"

#include "ContextRegisters.h"
#include "TestFiles.h"

#include <dbghelp.h>

#include <string.h>

using namespace testsupport;

namespace {

// The stream's bytes inside the dump, or NULL when it is missing or runs past the end.
const BYTE* FindStream(std::string& dump, ULONG nType, ULONG* pnSize)
{
    PMINIDUMP_DIRECTORY pDirectory = NULL;
    void* pStream = NULL;
    if (!MiniDumpReadDumpStream(&dump[0], nType, &pDirectory, &pStream, pnSize))
        return NULL;
    // The sum is made in 64 bits, because an offset near 4 GB plus a size would wrap in 32 bits
    // and pass the test.
    if (pDirectory->Location.Rva + static_cast<ULONGLONG>(*pnSize) > dump.size())
        return NULL;
    return static_cast<const BYTE*>(pStream);
}

bool Within(const std::string& dump, const MINIDUMP_LOCATION_DESCRIPTOR& location)
{
    return location.Rva + static_cast<ULONGLONG>(location.DataSize) <= dump.size();
}

std::string FileNamePart(const std::wstring& path)
{
    // "C:\app\CrashHost.exe" gives "CrashHost.exe"; a path without a slash is returned whole.
    size_t nSlash = path.find_last_of(L"\\/");
    std::wstring name = nSlash == std::wstring::npos ? path : path.substr(nSlash + 1);
    return std::string(name.begin(), name.end());
}

// The file name of the MINIDUMP_STRING path at rva; false when it leaves the dump.
bool ReadDumpString(const std::string& dump, RVA rva, std::string* pName)
{
    if (rva + sizeof(ULONG32) > dump.size())
        return false;
    ULONG32 nBytes = *reinterpret_cast<const ULONG32*>(&dump[rva]);
    if (rva + sizeof(ULONG32) + static_cast<ULONGLONG>(nBytes) > dump.size())
        return false;
    std::wstring path(reinterpret_cast<const wchar_t*>(&dump[rva + sizeof(ULONG32)]), nBytes / sizeof(wchar_t));
    *pName = FileNamePart(path);
    return true;
}

// The entries of a list with a header of its own, when the header's sizes hold them.
template <class Header, class Entry>
bool ReadSizedList(std::string& dump, ULONG nType, std::vector<Entry>* pEntries)
{
    ULONG nSize = 0;
    const BYTE* pStream = FindStream(dump, nType, &nSize);
    if (pStream == NULL || nSize < sizeof(Header))
        return false;
    Header header;
    memcpy(&header, pStream, sizeof(header));
    if (header.SizeOfHeader < sizeof(Header) || header.SizeOfEntry < sizeof(Entry) ||
        header.SizeOfHeader + static_cast<ULONGLONG>(header.SizeOfEntry) * header.NumberOfEntries > nSize)
        return false;
    for (ULONGLONG i = 0; i < header.NumberOfEntries; ++i) {
        Entry entry;
        memcpy(&entry, pStream + header.SizeOfHeader + i * header.SizeOfEntry, sizeof(entry));
        pEntries->push_back(entry);
    }
    return true;
}

// The streams beyond the platform's normal dump; each flag says its stream read whole.
void ReadExtraStreams(std::string& dump, DumpContents* pContents)
{
    std::vector<MINIDUMP_UNLOADED_MODULE> unloaded;
    pContents->bUnloadedModules = ReadSizedList<MINIDUMP_UNLOADED_MODULE_LIST>(dump, UnloadedModuleListStream, &unloaded);
    for (const MINIDUMP_UNLOADED_MODULE& module : unloaded) {
        DumpUnloadedEntry entry;
        entry.dwBase = static_cast<ULONG_PTR>(module.BaseOfImage);
        entry.nSize = module.SizeOfImage;
        entry.dwTimeStamp = module.TimeDateStamp;
        if (!ReadDumpString(dump, module.ModuleNameRva, &entry.name))
            pContents->bUnloadedModules = false;
        pContents->unloadedModules.push_back(entry);
    }
    std::vector<MINIDUMP_THREAD_INFO> infos;
    pContents->bThreadInfo = ReadSizedList<MINIDUMP_THREAD_INFO_LIST>(dump, ThreadInfoListStream, &infos);
    for (const MINIDUMP_THREAD_INFO& info : infos) {
        DumpThreadFacts facts;
        facts.dwThreadId = info.ThreadId;
        facts.dwDumpFlags = info.DumpFlags;
        facts.nCreateTime = info.CreateTime;
        facts.nStartAddress = info.StartAddress;
        pContents->threadFacts.push_back(facts);
    }
    pContents->bMemoryInfo = ReadSizedList<MINIDUMP_MEMORY_INFO_LIST>(dump, MemoryInfoListStream, &pContents->memoryInfo);
}

}  // namespace

DumpContents ReadDumpContents(const std::string& dumpPath)
{
    DumpContents contents;
    std::string dump = ReadWholeFile(dumpPath);
    if (dump.size() < sizeof(MINIDUMP_HEADER))
        return contents;
    ULONG nSize = 0;
    const BYTE* pThreads = FindStream(dump, ThreadListStream, &nSize);
    if (pThreads == NULL || nSize < sizeof(ULONG32))
        return contents;
    const MINIDUMP_THREAD_LIST* pThreadList = reinterpret_cast<const MINIDUMP_THREAD_LIST*>(pThreads);
    if (sizeof(ULONG32) + pThreadList->NumberOfThreads * sizeof(MINIDUMP_THREAD) > nSize)
        return contents;
    for (ULONG32 i = 0; i < pThreadList->NumberOfThreads; ++i) {
        const MINIDUMP_THREAD& thread = pThreadList->Threads[i];
        DumpThreadEntry entry;
        entry.dwThreadId = thread.ThreadId;
        entry.dwStackStart = static_cast<ULONG_PTR>(thread.Stack.StartOfMemoryRange);
        entry.dwStackBytes = thread.Stack.Memory.DataSize;
        if (!Within(dump, thread.ThreadContext) || thread.ThreadContext.DataSize < sizeof(CONTEXT))
            return contents;
        CONTEXT context;
        memcpy(&context, &dump[thread.ThreadContext.Rva], sizeof(context));
        entry.dwEip = InstructionPointer(&context);
        entry.dwEsp = StackPointer(&context);
        entry.context = context;
        contents.threads.push_back(entry);
    }
    const BYTE* pModules = FindStream(dump, ModuleListStream, &nSize);
    if (pModules == NULL || nSize < sizeof(ULONG32))
        return contents;
    ULONG32 nModules = *reinterpret_cast<const ULONG32*>(pModules);
    if (sizeof(ULONG32) + nModules * sizeof(MINIDUMP_MODULE) > nSize)
        return contents;
    const MINIDUMP_MODULE* pEntries = reinterpret_cast<const MINIDUMP_MODULE*>(pModules + sizeof(ULONG32));
    for (ULONG32 i = 0; i < nModules; ++i) {
        DumpModuleEntry entry;
        entry.dwBase = static_cast<ULONG_PTR>(pEntries[i].BaseOfImage);
        entry.nSize = pEntries[i].SizeOfImage;
        entry.dwTimeStamp = pEntries[i].TimeDateStamp;
        entry.dwCheckSum = pEntries[i].CheckSum;
        entry.version = pEntries[i].VersionInfo;
        if (!ReadDumpString(dump, pEntries[i].ModuleNameRva, &entry.name))
            return contents;
        if (!Within(dump, pEntries[i].CvRecord))
            return contents;
        entry.codeView = dump.substr(pEntries[i].CvRecord.Rva, pEntries[i].CvRecord.DataSize);
        contents.modules.push_back(entry);
    }
    const BYTE* pMemory = FindStream(dump, MemoryListStream, &nSize);
    if (pMemory == NULL || nSize < sizeof(ULONG32))
        return contents;
    contents.nMemoryRanges = static_cast<int>(*reinterpret_cast<const ULONG32*>(pMemory));
    if (sizeof(ULONG32) + static_cast<ULONGLONG>(contents.nMemoryRanges) * sizeof(MINIDUMP_MEMORY_DESCRIPTOR) > nSize)
        return contents;
    const MINIDUMP_MEMORY_DESCRIPTOR* pRanges = reinterpret_cast<const MINIDUMP_MEMORY_DESCRIPTOR*>(pMemory + sizeof(ULONG32));
    contents.memoryRanges.assign(pRanges, pRanges + contents.nMemoryRanges);
    const BYTE* pMisc = FindStream(dump, MiscInfoStream, &nSize);
    contents.bMiscInfo = pMisc != NULL && nSize >= sizeof(MINIDUMP_MISC_INFO);
    if (contents.bMiscInfo)
        memcpy(&contents.miscInfo, pMisc, sizeof(contents.miscInfo));
    const BYTE* pSystem = FindStream(dump, SystemInfoStream, &nSize);
    contents.bSystemInfo = pSystem != NULL && nSize >= sizeof(MINIDUMP_SYSTEM_INFO);
    if (contents.bSystemInfo)
        memcpy(&contents.systemInfo, pSystem, sizeof(contents.systemInfo));
    contents.dwHeaderTime = reinterpret_cast<const MINIDUMP_HEADER*>(dump.data())->TimeDateStamp;
    const BYTE* pException = FindStream(dump, ExceptionStream, &nSize);
    if (pException != NULL && nSize >= sizeof(MINIDUMP_EXCEPTION_STREAM)) {
        MINIDUMP_EXCEPTION_STREAM exception;
        memcpy(&exception, pException, sizeof(exception));
        contents.dwExceptionThreadId = exception.ThreadId;
        contents.exception = exception.ExceptionRecord;
        if (Within(dump, exception.ThreadContext) && exception.ThreadContext.DataSize >= sizeof(CONTEXT)) {
            memcpy(&contents.exceptionContext, &dump[exception.ThreadContext.Rva], sizeof(CONTEXT));
            contents.dwExceptionEip = InstructionPointer(&contents.exceptionContext);
            contents.bException = true;
        }
    }
    ReadExtraStreams(dump, &contents);
    contents.bRead = true;
    return contents;
}

std::string ReadDumpMemory(const std::string& dumpPath, ULONG_PTR dwAddress, DWORD nBytes)
{
    DumpContents contents = ReadDumpContents(dumpPath);
    std::string dump = ReadWholeFile(dumpPath);
    for (const MINIDUMP_MEMORY_DESCRIPTOR& range : contents.memoryRanges) {
        ULONGLONG nStart = range.StartOfMemoryRange;
        if (dwAddress < nStart || dwAddress + static_cast<ULONGLONG>(nBytes) > nStart + range.Memory.DataSize ||
            !Within(dump, range.Memory))
            continue;
        return dump.substr(range.Memory.Rva + (dwAddress - nStart), nBytes);
    }
    return std::string();
}

std::string CodeViewRecordOfFile(const std::string& imagePath)
{
    std::string image = ReadWholeFile(imagePath);
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return std::string();
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    if (pDos->e_lfanew <= 0 || pDos->e_lfanew + sizeof(IMAGE_NT_HEADERS) > image.size())
        return std::string();
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image.data() + pDos->e_lfanew);
    if (pNt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
        return std::string();
    const IMAGE_DATA_DIRECTORY& debug = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    // The debug directory's address is an RVA: find the section that holds it.
    const IMAGE_SECTION_HEADER* pSections = IMAGE_FIRST_SECTION(pNt);
    for (WORD i = 0; i < pNt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& section = pSections[i];
        if (debug.VirtualAddress < section.VirtualAddress ||
            debug.VirtualAddress >= section.VirtualAddress + section.SizeOfRawData)
            continue;
        size_t nAt = section.PointerToRawData + (debug.VirtualAddress - section.VirtualAddress);
        for (size_t n = 0; n + sizeof(IMAGE_DEBUG_DIRECTORY) <= debug.Size; n += sizeof(IMAGE_DEBUG_DIRECTORY)) {
            if (nAt + n + sizeof(IMAGE_DEBUG_DIRECTORY) > image.size())
                return std::string();
            const IMAGE_DEBUG_DIRECTORY* pEntry = reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(image.data() + nAt + n);
            if (pEntry->Type == IMAGE_DEBUG_TYPE_CODEVIEW && pEntry->PointerToRawData + pEntry->SizeOfData <= image.size())
                return image.substr(pEntry->PointerToRawData, pEntry->SizeOfData);
        }
    }
    return std::string();
}
