// The dump gzipped for a collector that takes it so (Compress=gzip): zlib's deflate in a
// gzip wrapper, file to file a piece at a time, so that a dump of any size needs no more
// memory than a piece.
#pragma once

#include <windows.h>

// Writes the gzip of the source file to the target (created, or emptied). Stops, with
// FALSE and the target deleted, when *pnCancelled becomes non-zero, a file can't be read
// or written, or the source got shorter than nSourceSize while it was read. On success
// *pnSize is the target's size.
BOOL GzipFile(LPCSTR pszSource, ULONGLONG nSourceSize, LPCSTR pszTarget, volatile LONG* pnCancelled,
              ULONGLONG* pnSize);

// The size the gzip of the file's first nSourceSize bytes would have; nothing is written.
BOOL MeasureGzip(LPCSTR pszSource, ULONGLONG nSourceSize, ULONGLONG* pnSize);
