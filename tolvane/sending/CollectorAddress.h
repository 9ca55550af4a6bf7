// A collector's address as Tolvane.ini gives it, taken apart, and the rule that decides
// whether Tolvane sends to it at all: https to any host, http only to this computer's
// loopback (127.0.0.0/8, localhost, [::1]), so that a report never crosses a network in
// the clear.
#pragma once

#include <windows.h>

const int kCollectorUrlSize = 2048;
const int kCollectorHostSize = 256;

struct CollectorAddress {
    BOOL bSecure;                     // https
    char szHost[kCollectorHostSize];  // as written; an IPv6 address keeps its brackets
    WORD nPort;
    char szPath[kCollectorUrlSize];   // path and query; "/" when there is none; no fragment
};

// Takes the address apart. FALSE, with *pAddress zeroed, when Tolvane does not send to
// it: not printable ASCII without blanks and backslashes, a scheme other than https://
// or http://, user information ("name@"), a host that is not a plain name, a dotted IPv4
// address or a bracketed IPv6 address, a port outside 1 to 65535, or http to a host
// other than a loopback one.
BOOL ParseCollectorAddress(LPCSTR pszUrl, CollectorAddress* pAddress);
