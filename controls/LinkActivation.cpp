// What a click on a CSarnel does: open the URL (the shell, else the registered ".htm"
// open command), mark the link visited or beep, and tell the parent when asked to.
#include "Sarnel.h"

#include <mbstring.h>
#include <shellapi.h>

UINT WM_SARNEL_CLICKED = ::RegisterWindowMessageA("WM_SARNEL_CLICKED");

namespace {
const int kValueBufferSize = MAX_PATH;         // a registry default value, with its terminator
const int kCommandBufferSize = 2 * MAX_PATH;   // class name, then key path, then command line
const int kClickHandledWithoutOpening = 33;
const int kNothingToOpen = 36;
}

void CSarnel::OnLinkClicked()
{
    // Cleared without a repaint; the next mouse move enters hovering again.
    m_bHovering = FALSE;

    int nResult = kClickHandledWithoutOpening;
    if (m_bOpenOnClick)
        nResult = OpenUrl(m_strLinkURL, SW_SHOW, m_bOpenInNewWindow);

    // A failed click clears what an earlier one set; only a success repaints.
    m_bLinkVisited = nResult > 32;
    if (!m_bLinkVisited)
        ::MessageBeep(MB_ICONEXCLAMATION);
    else
        MarkVisited(TRUE);

    SendClickToParent();
}

int CSarnel::OpenUrl(LPCTSTR lpszUrl, int nShowCmd, BOOL bNewWindow)
{
    if (lpszUrl == NULL || lpszUrl[0] == '\0')
        return kNothingToOpen;

    UINT_PTR nShell = (UINT_PTR)::ShellExecuteA(NULL, bNewWindow ? "new" : "open", lpszUrl, NULL, NULL, nShowCmd);
    if (nShell > 32)
        return (int)nShell;

    // The shell could not open it: run the browser that opens ".htm" files, by hand.
    char szCommand[kCommandBufferSize];
    if (QueryRegistryDefault(HKEY_CLASSES_ROOT, ".htm", szCommand) != ERROR_SUCCESS)
        return (int)nShell;
    // The class name is below 260 bytes, so the key path fits the buffer.
    lstrcatA(szCommand, "\\shell\\open\\command");
    if (QueryRegistryDefault(HKEY_CLASSES_ROOT, szCommand, szCommand) != ERROR_SUCCESS)
        return (int)nShell;

    // The URL takes the place of the placeholder; what followed it is dropped. The quoted
    // form is looked for first, so its quotes go too.
    unsigned char* pPlaceholder = _mbsstr((unsigned char*)szCommand, (const unsigned char*)"\"%1\"");
    if (pPlaceholder == NULL)
        pPlaceholder = _mbsstr((unsigned char*)szCommand, (const unsigned char*)"%1");
    if (pPlaceholder != NULL)
        *pPlaceholder = '\0';

    // A command line that does not fit fails the fallback instead of being shortened:
    // a cut URL would open some other address.
    int nCommand = lstrlenA(szCommand);
    int nUrl = lstrlenA(lpszUrl);
    if (nCommand + 1 + nUrl + 1 > kCommandBufferSize)
        return (int)nShell;
    lstrcatA(szCommand, " ");
    lstrcatA(szCommand, lpszUrl);
    return (int)::WinExec(szCommand, nShowCmd);
}

LONG CSarnel::QueryRegistryDefault(HKEY hKeyRoot, LPCTSTR lpszSubKey, LPTSTR lpszValue)
{
    HKEY hKey = NULL;
    LONG lResult = ::RegOpenKeyExA(hKeyRoot, lpszSubKey, 0, KEY_QUERY_VALUE, &hKey);
    if (lResult != ERROR_SUCCESS)
        return lResult;

    char szValue[kValueBufferSize];
    LONG cbValue = kValueBufferSize;
    lResult = ::RegQueryValueA(hKey, NULL, szValue, &cbValue);
    // A value that does not fit (ERROR_MORE_DATA) or cannot be read fails like a key that
    // cannot be opened, and lpszValue stays untouched. A string stored without its zero
    // (or as no bytes at all) comes back unterminated, so the terminator is looked for.
    if (lResult == ERROR_SUCCESS && memchr(szValue, '\0', cbValue) == NULL)
    {
        if (cbValue < kValueBufferSize)
            szValue[cbValue] = '\0';
        else
            lResult = ERROR_MORE_DATA;
    }
    if (lResult == ERROR_SUCCESS)
        lstrcpyA(lpszValue, szValue);
    ::RegCloseKey(hKey);
    return lResult;
}

void CSarnel::SendClickToParent()
{
    if (!m_bSendClickMsg)
        return;
    CWnd* pParent = GetParent();
    if (pParent == NULL || !::IsWindow(pParent->GetSafeHwnd()))
        return;
    ::SendMessageA(pParent->m_hWnd, WM_SARNEL_CLICKED, GetDlgCtrlID(), 0);
}
