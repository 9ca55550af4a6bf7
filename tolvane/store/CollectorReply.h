// The crash id in a collector's reply, in the shapes the collectors teams use answer with:
//   a plain line           Breakpad-style servers, Sentry's minidump endpoint (a UUID)
//   {"_rxid": "..."}       Backtrace
//   {"crash_id": 1234}     BugSplat
//   {"id": "..."}          others
// The reply is outside input: only its first kReplyReadSize bytes are looked at, and it may
// be binary or cut off anywhere.
#pragma once

#include <windows.h>

// The id as shown and stored: at most this many characters.
const int kCrashIdLength = 100;
// How much of a reply is read; the rest is never looked at.
const int kReplyReadSize = 4096;

// The id into a buffer of kCrashIdLength + 1 chars: from a JSON object (after blanks) the
// string or number value of its first "_rxid", else "crash_id", else "id" member at the
// top level (nothing when it has none, or the value is cut off); from any other reply its
// first line (up to "\n", without a "\r" before it). Control characters come as '?', and
// the id is cut to kCrashIdLength characters.
void TakeCrashId(const char* pReply, int nLength, LPSTR pszCrashId);
