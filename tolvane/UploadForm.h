// The multipart/form-data body that Tolvane posts, the form that Breakpad-style
// collectors (Sentry's minidump endpoint among them) take:
//   prod                   the program's name
//   ver                    its product version
//   upload_file_minidump   Crash.dmp, application/octet-stream
//   upload_file_errorlog   ErrorLog.txt, text/plain
// The texts around the two files are made here; the files are streamed from disk
// between them, so the body is head, dump, middle, report, tail.
#pragma once

#include <windows.h>

#include "ReportProduct.h"

const int kFormTextSize = 2048;

struct UploadForm {
    char szContentType[128];  // the request's Content-Type header line, with the boundary
    char szHead[kFormTextSize];
    char szMiddle[kFormTextSize];
    char szTail[kFormTextSize];
};

// Makes the texts around the files with a fresh random boundary. Control characters and
// quotes are removed from the two values, so that no value can end its part of the form.
void MakeUploadForm(const ReportProduct* pProduct, UploadForm* pForm);

// The value as it goes into the form: the text without control characters and quotes.
void CleanFormValue(LPCSTR pszValue, LPSTR pszClean, int nSize);
