// Image version: the version resource of a loaded image, read from the image's own mapped
// resource directory, with what the platform's version functions make of it (under Wine
// they too read a loaded image's resources from its mapping). Fixed buffers, no heap, no
// lock; every read is checked against the image's size and the lengths of the version
// blocks, inside a guard.
#pragma once

#include <windows.h>

// The texts as the module list shows them: at most 197 chars, in the ANSI code page.
const int kImageVersionTextSize = 198;

struct ImageVersion {
    WORD wFileVersion[4];     // most significant part first
    WORD wProductVersion[4];
    char szCompanyName[kImageVersionTextSize];
    char szProductName[kImageVersionTextSize];
    char szFileDescription[kImageVersionTextSize];
};

// Reads the version of the image at pImageBase into *pVersion: the fixed information's
// file and product versions, and the three texts from the string table of the first
// translation. TRUE when the fixed information was found; all zeros and empty texts when
// it was not, and empty texts where the translation or a string is missing. A version
// resource that breaks its own lengths, or leaves the image, counts as missing.
BOOL ReadImageVersion(const void* pImageBase, ImageVersion* pVersion);

// The version resource's fixed information whole (signature, versions, flags, type and
// date), as a minidump's module entry carries it; all zeros and FALSE when there is none.
BOOL ReadImageFixedVersion(const void* pImageBase, VS_FIXEDFILEINFO* pInfo);
