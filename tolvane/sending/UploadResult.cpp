#include "UploadResult.h"

#include <winhttp.h>

void SetOutcome(UploadResult* pResult, UploadOutcome outcome, DWORD dwError)
{
    pResult->outcome = outcome;
    pResult->dwError = dwError;
}

void SetFileOutcome(UploadResult* pResult, UploadOutcome outcome, LPCSTR pszFileName)
{
    SetOutcome(pResult, outcome, 0);
    lstrcpynA(pResult->szFileName, pszFileName, MAX_PATH);
}

void SetErrorOutcome(UploadResult* pResult, DWORD dwError)
{
    SetOutcome(pResult, ClassifyUploadError(dwError), dwError);
}

UploadOutcome ClassifyUploadError(DWORD dwError)
{
    switch (dwError) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
        return kUploadNoConnection;
    // Wine hands on the socket's own codes where Windows gives WinHTTP's.
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
        return kUploadTimedOut;
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return kUploadBroke;
    // Wine reports a certificate it does not trust as a failed secure channel.
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        return kUploadNotVerified;
    }
    return kUploadFailed;
}
