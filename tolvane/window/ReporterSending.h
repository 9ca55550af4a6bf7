// The sending part of the reporter's window (IDD_REPORTER_SENDING): what the tester may
// add (what they were doing, their e-mail address), the lines that list exactly what Send
// report sends and where, the button (Cancel while a send is under way), the progress bar
// and the sentence on how the last send ended. Nothing is sent before the button is
// pressed, and a crash the collector took is not offered again. The window's procedure
// hands these calls on.
#pragma once

#include <windows.h>

#include "CrashSummary.h"

// Fills the part at the window's start. A collector that Tolvane does not send to gets
// its sentence, and no button or progress bar.
void ShowSendingPart(HWND hwnd, const CrashSummary* pSummary);

// The comment or the e-mail address changed: the listing follows.
void OnSendFieldsChanged(HWND hwnd);

// The button: starts a send, or cancels the one under way.
void OnSendButton(HWND hwnd);

void OnUploadProgress(HWND hwnd, WPARAM nPermille, LPARAM nItem);
void OnUploadDone(HWND hwnd);

// Before the window closes: a send under way is cancelled.
void CancelSending();
