#include "DumpCompression.h"

#include <zlib.h>

namespace {

const DWORD kPieceSize = 64 * 1024;
// zlib's window bits for deflate, plus 16 for the gzip header and trailer.
const int kGzipWindowBits = 15 + 16;

BOOL WriteAll(HANDLE hFile, const Bytef* pData, DWORD dwLength)
{
    DWORD dwWritten = 0;
    return WriteFile(hFile, pData, dwLength, &dwWritten, NULL) && dwWritten == dwLength;
}

// Into the target, or only counted (*pnOut) when there is none.
BOOL Deflate(HANDLE hSource, ULONGLONG nSourceSize, HANDLE hTarget, volatile LONG* pnCancelled, ULONGLONG* pnOut)
{
    *pnOut = 0;
    z_stream stream;
    ZeroMemory(&stream, sizeof(stream));
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return FALSE;
    // Off the stack: 128 KB is much for a thread's; one compression runs at a time.
    static Bytef s_in[kPieceSize];
    static Bytef s_out[kPieceSize];
    BOOL bDone = FALSE;
    BOOL bFailed = FALSE;
    for (ULONGLONG nLeft = nSourceSize; !bDone && !bFailed;) {
        if (*pnCancelled) {
            bFailed = TRUE;
            break;
        }
        DWORD dwWant = nLeft < kPieceSize ? static_cast<DWORD>(nLeft) : kPieceSize;
        DWORD dwRead = 0;
        if (dwWant > 0 && (!ReadFile(hSource, s_in, dwWant, &dwRead, NULL) || dwRead != dwWant)) {
            bFailed = TRUE;
            break;
        }
        nLeft -= dwRead;
        int nFlush = nLeft == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = s_in;
        stream.avail_in = dwRead;
        do {
            stream.next_out = s_out;
            stream.avail_out = kPieceSize;
            int nResult = deflate(&stream, nFlush);
            DWORD dwOut = kPieceSize - stream.avail_out;
            if (nResult == Z_STREAM_ERROR || (hTarget != NULL && !WriteAll(hTarget, s_out, dwOut))) {
                bFailed = TRUE;
                break;
            }
            *pnOut += dwOut;
            bDone = nResult == Z_STREAM_END;
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return bDone && !bFailed;
}

}  // namespace

BOOL GzipFile(LPCSTR pszSource, ULONGLONG nSourceSize, LPCSTR pszTarget, volatile LONG* pnCancelled,
              ULONGLONG* pnSize)
{
    *pnSize = 0;
    HANDLE hSource = CreateFileA(pszSource, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hSource == INVALID_HANDLE_VALUE)
        return FALSE;
    HANDLE hTarget = CreateFileA(pszTarget, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY, NULL);
    if (hTarget == INVALID_HANDLE_VALUE) {
        CloseHandle(hSource);
        return FALSE;
    }
    ULONGLONG nOut = 0;
    BOOL bDone = Deflate(hSource, nSourceSize, hTarget, pnCancelled, &nOut);
    LARGE_INTEGER size = {};
    bDone = bDone && GetFileSizeEx(hTarget, &size);
    CloseHandle(hTarget);
    CloseHandle(hSource);
    if (!bDone) {
        DeleteFileA(pszTarget);
        return FALSE;
    }
    *pnSize = static_cast<ULONGLONG>(size.QuadPart);
    return TRUE;
}

BOOL MeasureGzip(LPCSTR pszSource, ULONGLONG nSourceSize, ULONGLONG* pnSize)
{
    *pnSize = 0;
    HANDLE hSource = CreateFileA(pszSource, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hSource == INVALID_HANDLE_VALUE)
        return FALSE;
    volatile LONG nNever = 0;
    BOOL bDone = Deflate(hSource, nSourceSize, NULL, &nNever, pnSize);
    CloseHandle(hSource);
    return bDone;
}
