// The WinHTTP side of sending: the session (no proxy for http, which goes to this computer
// only; the system's for https, certificates checked as WinHTTP checks them) and one POST
// of the upload form on a connection of its own, the files streamed between its texts.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "CrashUpload.h"
#include "SentFile.h"
#include "UploadForm.h"

HINTERNET OpenSession(BOOL bSecure);

// Posts the form with the two files and reads the reply into *pResult; item nItem's
// progress goes to the upload's window. A cancel of the upload ends it at once.
void SendForm(CrashUpload* pUpload, HINTERNET hSession, int nItem, const UploadForm* pForm, SentFile* pDump,
              SentFile* pReport, UploadResult* pResult);
