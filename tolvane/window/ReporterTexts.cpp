#include "ReporterTexts.h"

#include <stdio.h>

#include "CrashFolder.h"

const char kReportCutNote[] =
    "The crash report was cut short (it has no end marker): it is kept and sent as it is, marked as cut.";
const char kReportNotOpened[] = "The report could not be opened in a text viewer.";
const char kFolderNotOpened[] = "The crash folder could not be opened.";

void FormatProgramSentence(const CrashSummary* pSummary, LPSTR pszBuffer, int nSize)
{
    LPCSTR pszUnnamed = "A program has crashed, but Tolvane was not told which one.";
    LPCSTR pszNamed = " has crashed.";
    pszBuffer[0] = '\0';
    if (!pSummary->bHasProgramName) {
        lstrcpynA(pszBuffer, pszUnnamed, nSize);
        return;
    }
    // The name is cut, never the sentence's end, when the buffer is short.
    int nName = nSize - lstrlenA(pszNamed) - 1;
    if (nName <= 0)
        return;
    lstrcpynA(pszBuffer, pSummary->szProgramName, nName + 1);
    lstrcatA(pszBuffer, pszNamed);
}

LPCSTR GetReportNote(const CrashSummary* pSummary)
{
    if (!pSummary->bPathsKnown)
        return "The temporary folder's path is too long to hold a crash report.";
    if (pSummary->bOthersCrash)
        return "The crash files below are another program's crash: this program's own crash was not kept.";
    switch (pSummary->report) {
    case kReportRead:
        return pSummary->bReportCut ? kReportCutNote : "";
    case kReportMissing:
        return "No crash report was found at the path below.";
    case kReportUnreadable:
        return "The crash report is there but could not be read; another program may be holding it open.";
    case kReportEmpty:
        return "The crash report is empty.";
    case kReportGarbled:
        break;
    }
    return "The crash report does not start with the usual header lines; open it to see what it holds.";
}

LPCSTR GetDumpNote(const CrashSummary* pSummary)
{
    if (!pSummary->bPathsKnown || pSummary->bOthersCrash)
        return "";
    switch (pSummary->dump) {
    case kDumpPresent:
        return "";
    case kDumpMissing:
        return "The memory dump is missing.";
    case kDumpEmpty:
        break;
    }
    return "The memory dump is empty.";
}

const char kCollectorRefusedNote[] =
    "Tolvane.ini names a collector that Tolvane does not send to: only https:// addresses, and http:// "
    "ones on this computer, are allowed.";
const char kSending[] = "Sending the report...";
const char kSentMarkNotWritten[] =
    "Tolvane could not note in its store that this crash was sent; it will not be offered again.";
const char kSendCancelled[] = "Sending was cancelled.";
const char kSendCancelledAfterForm[] =
    "Sending was cancelled after the whole report had gone out: the collector may have received it.";

namespace {

// Why a collector may give the status, for those that say it plainly.
LPCSTR StatusReason(DWORD dwStatus)
{
    switch (dwStatus) {
    case 400:
        return "a request it could not read";
    case 401:
    case 403:
        return "not allowed";
    case 404:
        return "no collector at that address";
    case 410:
        return "the address is no longer used";
    case 413:
        return "too large for it";
    case 415:
        return "a form it does not take";
    }
    return "";
}

void FormatStatus(DWORD dwStatus, LPSTR pszBuffer, int nSize)
{
    LPCSTR pszReason = StatusReason(dwStatus);
    snprintf(pszBuffer, nSize, "HTTP status %lu%s%s", dwStatus, pszReason[0] ? ": " : "", pszReason);
}

}  // namespace

void FormatRefusalSentence(LPCSTR pszName, DWORD dwStatus, int nMore, LPSTR pszBuffer, int nSize)
{
    char szStatus[160];
    FormatStatus(dwStatus, szStatus, sizeof(szStatus));
    char szMore[64] = "";
    if (nMore > 0)
        snprintf(szMore, sizeof(szMore), " and %d more", nMore);
    // "YYYYMMDDTHHMMSS.mmmZ-<pid>": the store lists no other names.
    snprintf(pszBuffer, nSize,
             "The collector refused the earlier crash of %.4s-%.2s-%.2s %.2s:%.2s:%.2s UTC%s (%s); it is kept and "
             "not sent again.",
             pszName, pszName + 4, pszName + 6, pszName + 9, pszName + 11, pszName + 13, szMore, szStatus);
}

void FormatSendLine(const SendListing* pListing, LPSTR pszBuffer, int nSize)
{
    char szCurrent[1024];
    if (pListing->bCurrent) {
        char szComments[64] = "";
        if (pListing->nCommentBytes > 0)
            snprintf(szComments, sizeof(szComments), ", comments (%d bytes)", pListing->nCommentBytes);
        char szEmail[kEmailSize + 16] = "";
        if (pListing->pszEmail[0] != '\0')
            snprintf(szEmail, sizeof(szEmail), ", email %s", pListing->pszEmail);
        snprintf(szCurrent, sizeof(szCurrent),
                 "Send report sends to %s: %s (%llu bytes%s), %s (%llu bytes%s), prod %s, ver %s%s%s%s.",
                 pListing->pszHost, kReportFileName, pListing->nReportSize, pListing->bReportCut ? ", cut short" : "",
                 kDumpFileName, pListing->nDumpSize, pListing->bGzip ? ", gzipped" : "",
                 pListing->pszProduct[0] ? pListing->pszProduct : "(none)",
                 pListing->pszVersion[0] ? pListing->pszVersion : "(none)", szComments, szEmail,
                 pListing->bReportCut ? ", errorlog_cut 1" : "");
    } else if (pListing->bNotKept) {
        snprintf(szCurrent, sizeof(szCurrent), "Nothing of this crash can be sent to %s: it was not kept.",
                 pListing->pszHost);
    } else if (pListing->bCurrentRefused) {
        char szStatus[160];
        FormatStatus(pListing->dwRefusedStatus, szStatus, sizeof(szStatus));
        snprintf(szCurrent, sizeof(szCurrent), "The collector refused this crash before (%s); it is not sent again.",
                 szStatus);
    } else if (pListing->bCurrentSent) {
        snprintf(szCurrent, sizeof(szCurrent), "This crash was sent to the team before.%s%s",
                 pListing->pszCurrentId[0] ? " Crash id: " : "", pListing->pszCurrentId);
    } else {
        snprintf(szCurrent, sizeof(szCurrent), "Nothing can be sent to %s without both %s and %s.", pListing->pszHost,
                 kReportFileName, kDumpFileName);
    }
    if (pListing->nEarlier == 0) {
        snprintf(pszBuffer, nSize, "%s", szCurrent);
        return;
    }
    snprintf(pszBuffer, nSize, "%s\n%d earlier crash%s not sent; %s first (%llu bytes, their %s and %s with prod and ver).",
             szCurrent, pListing->nEarlier, pListing->nEarlier == 1 ? " was" : "es were",
             pListing->nEarlier == 1 ? "it goes" : "they go", pListing->nEarlierBytes, kReportFileName, kDumpFileName);
}

namespace {

void FormatOutcome(const UploadResult* pResult, int nTimeoutSeconds, LPSTR pszBuffer, int nSize)
{
    switch (pResult->outcome) {
    case kUploadSent:
        if (pResult->szCrashId[0] == '\0')
            snprintf(pszBuffer, nSize, "The report was sent.");
        else
            snprintf(pszBuffer, nSize, "The report was sent. Crash id: %s", pResult->szCrashId);
        return;
    case kUploadRefused:
        snprintf(pszBuffer, nSize, "The collector refused the report (HTTP status %lu).", pResult->dwStatus);
        return;
    case kUploadNoConnection:
        snprintf(pszBuffer, nSize, "No connection to the collector could be made; nothing was sent.");
        return;
    case kUploadTimedOut:
        snprintf(pszBuffer, nSize, "The collector did not answer within %d second%s.", nTimeoutSeconds,
                 nTimeoutSeconds == 1 ? "" : "s");
        return;
    case kUploadBroke:
        snprintf(pszBuffer, nSize, "The connection to the collector broke before it answered.");
        return;
    case kUploadNotVerified:
        snprintf(pszBuffer, nSize, "The collector's certificate could not be verified; nothing was sent.");
        return;
    case kUploadFileGone:
        snprintf(pszBuffer, nSize, "%s disappeared before it could be sent.", pResult->szFileName);
        return;
    case kUploadFileChanged:
        snprintf(pszBuffer, nSize, "%s disappeared or changed while it was being sent.", pResult->szFileName);
        return;
    case kUploadNoBoundary:
        snprintf(pszBuffer, nSize, "No random form boundary could be made; nothing was sent.");
        return;
    case kUploadCancelled:
        snprintf(pszBuffer, nSize, "%s", kSendCancelled);
        return;
    case kUploadCancelledAfterForm:
        snprintf(pszBuffer, nSize, "%s", kSendCancelledAfterForm);
        return;
    case kUploadTakenElsewhere:
        snprintf(pszBuffer, nSize, "Another Tolvane window is sending this crash, or has sent it.");
        return;
    case kUploadFailed:
        break;
    }
    snprintf(pszBuffer, nSize, "The report could not be sent (error %lu).", pResult->dwError);
}

}  // namespace

void FormatUploadSentence(const UploadResult* pResult, int nSent, int nItems, int nTimeoutSeconds,
                          LPSTR pszBuffer, int nSize)
{
    char szOutcome[512];
    FormatOutcome(pResult, nTimeoutSeconds, szOutcome, sizeof(szOutcome));
    if (nItems <= 1) {
        snprintf(pszBuffer, nSize, "%s", szOutcome);
    } else if (nSent == nItems) {
        snprintf(pszBuffer, nSize, "%d earlier crash%s went first. %s", nItems - 1, nItems == 2 ? "" : "es",
                 szOutcome);
    } else {
        snprintf(pszBuffer, nSize, "%d of %d crashes were sent, then: %s", nSent, nItems, szOutcome);
    }
}
