// The multipart/form-data body that Tolvane posts, the form that Breakpad-style
// collectors (Sentry's minidump endpoint and BugSplat among them) take:
//   prod                   the program's name
//   ver                    its product version
//   comments               what the tester was doing, when they wrote it (UTF-8)
//   email                  the tester's e-mail address, when they gave it
//   errorlog_cut           "1" when ErrorLog.txt lacks its end marker (it was cut short)
//   upload_file_minidump   Crash.dmp, application/octet-stream; or, compressed,
//                          Crash.dmp.gz, application/gzip
//   upload_file_errorlog   ErrorLog.txt, text/plain
// The texts around the files are made here; the files are streamed from disk between
// them, so the body is head, dump, middle, report, tail.
#pragma once

#include <windows.h>

#include "CrashFolder.h"
#include "ReportProduct.h"

// What the tester may add: at most this many bytes of each.
const int kCommentsSize = 4000;
const int kEmailSize = 256;
const int kFormTextSize = kCommentsSize + 4096;

inline constexpr char kCompressedDumpFileName[] = "Crash.dmp.gz";
inline constexpr char kReportCutField[] = "errorlog_cut";

struct FormFields {
    ReportProduct product;
    char szComments[kCommentsSize];  // "" leaves the part out
    char szEmail[kEmailSize];        // "" leaves the part out
    BOOL bReportCut;                 // FALSE leaves the part out
};

struct UploadForm {
    char szContentType[128];  // the request's Content-Type header line, with the boundary
    char szHead[kFormTextSize];
    char szMiddle[512];
    char szTail[128];
};

// Makes the texts around the files with a fresh random boundary. Control characters and
// quotes are removed from the values (the comment keeps its line ends and tabs), so that
// no value can end its part of the form. FALSE, with the form empty, when no random
// boundary could be had: a guessable one could be forged by what a file holds.
BOOL MakeUploadForm(const FormFields* pFields, BOOL bCompressedDump, UploadForm* pForm);

// The value as it goes into the form: the text without control characters and quotes.
void CleanFormValue(LPCSTR pszValue, LPSTR pszClean, int nSize);

// The comment as it goes into the form: its line ends and tabs stay, other control
// characters go.
void CleanComments(LPCSTR pszValue, LPSTR pszClean, int nSize);
