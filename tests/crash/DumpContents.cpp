/*
 * Picks the threads, modules, memory range count and misc-info presence out of a minidump, and the
 * CodeView record out of an executable on disk. Both readers load the whole file into a string and
 * follow offsets inside it, checking sizes against the file along the way. A dump that fails a
 * check returns early with what was gathered so far and without bRead set, so callers must look at
 * bRead before trusting the lists. Both sides keep the CodeView record as raw bytes, which lets
 * them be compared directly.
 */
#include "DumpContents.h"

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

}  // namespace

DumpContents ReadDumpContents(const std::string& dumpPath)
{
    DumpContents contents;
    std::string dump = ReadWholeFile(dumpPath);
    // This also rules out an empty string before FindStream takes the address of its first byte.
    if (dump.size() < sizeof(MINIDUMP_HEADER))
        return contents;
    ULONG nSize = 0;
    const BYTE* pThreads = FindStream(dump, ThreadListStream, &nSize);
    if (pThreads == NULL || nSize < sizeof(ULONG32))
        return contents;
    const MINIDUMP_THREAD_LIST* pThreadList = reinterpret_cast<const MINIDUMP_THREAD_LIST*>(pThreads);
    // The stream is a 32-bit count followed by the entries. With 48 bytes per entry, three threads
    // need 4 + 3 * 48 = 148 bytes.
    if (sizeof(ULONG32) + pThreadList->NumberOfThreads * sizeof(MINIDUMP_THREAD) > nSize)
        return contents;
    for (ULONG32 i = 0; i < pThreadList->NumberOfThreads; ++i) {
        const MINIDUMP_THREAD& thread = pThreadList->Threads[i];
        DumpThreadEntry entry;
        entry.dwThreadId = thread.ThreadId;
        entry.dwStackStart = static_cast<DWORD>(thread.Stack.StartOfMemoryRange);
        entry.dwStackBytes = thread.Stack.Memory.DataSize;
        if (!Within(dump, thread.ThreadContext) || thread.ThreadContext.DataSize < sizeof(CONTEXT))
            return contents;
        CONTEXT context;
        // Copied out rather than read in place, since the offset in the dump need not be aligned
        // for a CONTEXT.
        memcpy(&context, &dump[thread.ThreadContext.Rva], sizeof(context));
        entry.dwEip = context.Eip;
        entry.dwEsp = context.Esp;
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
        entry.dwBase = static_cast<DWORD>(pEntries[i].BaseOfImage);
        if (pEntries[i].ModuleNameRva + sizeof(ULONG32) > dump.size())
            return contents;
        // The name is stored as a length in bytes, then UTF-16 text. A length of 24 therefore
        // means 12 characters, hence the division by the size of wchar_t below.
        ULONG32 nNameBytes = *reinterpret_cast<const ULONG32*>(&dump[pEntries[i].ModuleNameRva]);
        if (pEntries[i].ModuleNameRva + sizeof(ULONG32) + static_cast<ULONGLONG>(nNameBytes) > dump.size())
            return contents;
        std::wstring path(reinterpret_cast<const wchar_t*>(&dump[pEntries[i].ModuleNameRva + sizeof(ULONG32)]),
                          nNameBytes / sizeof(wchar_t));
        entry.name = FileNamePart(path);
        if (!Within(dump, pEntries[i].CvRecord))
            return contents;
        // A module with a zero-sized record gets an empty string and is still listed.
        entry.codeView = dump.substr(pEntries[i].CvRecord.Rva, pEntries[i].CvRecord.DataSize);
        contents.modules.push_back(entry);
    }
    const BYTE* pMemory = FindStream(dump, MemoryListStream, &nSize);
    if (pMemory == NULL || nSize < sizeof(ULONG32))
        return contents;
    contents.nMemoryRanges = static_cast<int>(*reinterpret_cast<const ULONG32*>(pMemory));
    // Only the presence of this stream matters; its absence does not make the read fail.
    contents.bMiscInfo = FindStream(dump, MiscInfoStream, &nSize) != NULL;
    contents.bRead = true;
    return contents;
}

std::string CodeViewRecordOfFile(const std::string& imagePath)
{
    std::string image = ReadWholeFile(imagePath);
    if (image.size() < sizeof(IMAGE_DOS_HEADER))
        return std::string();
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    if (pDos->e_lfanew <= 0 || pDos->e_lfanew + sizeof(IMAGE_NT_HEADERS32) > image.size())
        return std::string();
    const IMAGE_NT_HEADERS32* pNt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + pDos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& debug = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    // The debug directory's address is an RVA: find the section that holds it.
    const IMAGE_SECTION_HEADER* pSections = IMAGE_FIRST_SECTION(pNt);
    for (WORD i = 0; i < pNt->FileHeader.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& section = pSections[i];
        // The range is measured by SizeOfRawData, as only those bytes of a section are present in
        // the file.
        if (debug.VirtualAddress < section.VirtualAddress ||
            debug.VirtualAddress >= section.VirtualAddress + section.SizeOfRawData)
            continue;
        // Turns the RVA into a file offset. With a section at RVA 0x2000 stored at 0x1200, a
        // directory at 0x2150 lies at 0x1200 + 0x150 = 0x1350.
        size_t nAt = section.PointerToRawData + (debug.VirtualAddress - section.VirtualAddress);
        for (size_t n = 0; n + sizeof(IMAGE_DEBUG_DIRECTORY) <= debug.Size; n += sizeof(IMAGE_DEBUG_DIRECTORY)) {
            if (nAt + n + sizeof(IMAGE_DEBUG_DIRECTORY) > image.size())
                return std::string();
            const IMAGE_DEBUG_DIRECTORY* pEntry = reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(image.data() + nAt + n);
            // PointerToRawData is already a file offset and needs no translation. The first
            // CodeView entry that passes the size test is returned.
            if (pEntry->Type == IMAGE_DEBUG_TYPE_CODEVIEW && pEntry->PointerToRawData + pEntry->SizeOfData <= image.size())
                return image.substr(pEntry->PointerToRawData, pEntry->SizeOfData);
        }
    }
    // Reached when no section holds the directory or it has no usable CodeView entry. An empty
    // result thus covers both a file that could not be parsed and one without a record.
    return std::string();
}
