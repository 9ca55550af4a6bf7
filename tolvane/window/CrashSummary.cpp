#include "CrashSummary.h"

#include "ParentCrash.h"
#include "PathText.h"
#include "ProgramArgument.h"
#include "ReportEnd.h"
#include "ReportProgramLine.h"
#include "StoredCopy.h"

namespace {

BOOL GetFileSizeAt(LPCSTR pszPath, ULONGLONG* pnSize)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(pszPath, GetFileExInfoStandard, &data)
        || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    *pnSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return TRUE;
}

CrashStore s_store;

// Finds the crash in the store, or copies it there, keeps the store in its bounds and
// finds the earlier crashes still to send. The window then shows and sends the store's
// files, so that the writer's own files are free for the next crash at once.
void StoreThisCrash(CrashSummary* pSummary, LPCSTR pszOwnPath)
{
    // The program lies beside its Tolvane: its path names its folder of the store. The
    // path only names that folder; nothing is opened by it.
    char szProgram[MAX_PATH];
    lstrcpynA(szProgram, pszOwnPath, MAX_PATH);
    LPSTR pszFolderEnd = GetFileNamePart(szProgram);
    *pszFolderEnd = '\0';
    // Not told which program (or a name too long for a path): the crash is kept as one of
    // this Tolvane's own folder.
    if (!pSummary->bHasProgramName || !AppendText(szProgram, MAX_PATH, pSummary->szProgramName)) {
        *pszFolderEnd = '\0';
        AppendText(szProgram, MAX_PATH, GetFileNamePart(pszOwnPath));
    }
    char szStore[MAX_PATH];
    if (!FindProgramStore(pSummary->files.szFolder, GetFileNamePart(szProgram), szStore, MAX_PATH))
        return;
    // The writer's kept folder of the parent's crash is this Tolvane's crash; the shared
    // files are taken only where it kept none, and only when they are not another's.
    ListStore(szStore, &s_store);
    FILETIME started = GetOwnStartTime();
    if (!FindParentCrash(&s_store, GetParentProcessId(), &started, &pSummary->current)) {
        if (ReportNamesAnotherProgram(pSummary->files.szReport, szProgram)) {
            pSummary->bOthersCrash = TRUE;
            return;
        }
        if (!StoreCrash(szStore, pSummary->files.szReport, pSummary->files.szDump, &pSummary->current))
            return;
    }
    pSummary->bStored = TRUE;
    OwnStoredFiles(&pSummary->current);
    lstrcpynA(pSummary->files.szReport, pSummary->current.szReport, MAX_PATH);
    lstrcpynA(pSummary->files.szDump, pSummary->current.szDump, MAX_PATH);
    PruneStore(szStore, pSummary->current.szName);
    ListStore(szStore, &s_store);
    // Earlier ones only: a later crash of the program has a Tolvane of its own.
    for (int i = 0; i < s_store.nCount && pSummary->nEarlier < kMaxStoredCrashes - 1; ++i) {
        const StoredCrash* pCrash = &s_store.crashes[i];
        int nOrder = lstrcmpA(pCrash->szName, pSummary->current.szName);
        if (nOrder == 0)
            pSummary->current = *pCrash;
        else if (nOrder < 0 && !pCrash->bSent && !pCrash->bRefused && pCrash->bComplete)
            pSummary->earlier[pSummary->nEarlier++] = *pCrash;
    }
}

}  // namespace

void GatherCrashSummary(LPCSTR pszCommandLine, CrashSummary* pSummary)
{
    ZeroMemory(pSummary, sizeof(*pSummary));
    char szOwnPath[MAX_PATH] = {};
    GetModuleFileNameA(NULL, szOwnPath, MAX_PATH - 2);
    pSummary->bHasProgramName =
        ParseProgramArgument(pszCommandLine, szOwnPath, pSummary->szProgramName, MAX_PATH);
    pSummary->bIniPath = GetCollectorIniPath(pSummary->szIniPath, MAX_PATH);
    if (pSummary->bIniPath) {
        ReadCollectorSettings(pSummary->szIniPath, &pSummary->collector);
        ReadTesterEmail(pSummary->szIniPath, pSummary->szEmail, kEmailSize);
    }
    pSummary->bPathsKnown = GetCrashFiles(&pSummary->files);
    if (!pSummary->bPathsKnown) {
        pSummary->report = kReportMissing;
        pSummary->dump = kDumpMissing;
        return;
    }
    StoreThisCrash(pSummary, szOwnPath);
    if (pSummary->bOthersCrash) {
        pSummary->report = kReportGarbled;
        pSummary->dump = kDumpPresent;
        return;
    }
    pSummary->report = ReadReportHeader(pSummary->files.szReport, &pSummary->header);
    pSummary->bReportCut = IsReportCut(pSummary->files.szReport);
    pSummary->dump = GetDumpState(pSummary->files.szDump);
    pSummary->bBothFilesThere = GetFileSizeAt(pSummary->files.szReport, &pSummary->nReportSize)
                                && GetFileSizeAt(pSummary->files.szDump, &pSummary->nDumpSize);
    ReadReportProduct(pSummary->files.szReport, &pSummary->product);
}
