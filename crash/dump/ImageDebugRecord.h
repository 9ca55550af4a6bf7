// What a dump tells of a loaded image, read from its headers in memory: the size, check
// sum and time stamp of its build, and the CodeView record of its debug directory, by
// which a symbol server finds its symbols. Every read is bounded by the image's size and
// guarded: an image may be damaged, or unloaded meanwhile.
#pragma once

#include <windows.h>

// The longest record kept: the signature, the build's id and age, a path of 520 chars.
const DWORD kMaxCodeViewBytes = 24 + 520;

struct ImageFacts {
    DWORD nSize;
    DWORD dwCheckSum;
    DWORD dwTimeStamp;
};

// FALSE when no image of the process's kind (PE32 on x86, PE32+ on x64) starts at pBase.
BOOL ReadImageFacts(const void* pBase, ImageFacts* pFacts);

// The bytes of the image's first CodeView record copied into pRecord; 0 when it has
// none, it lies outside the image or does not fit into nMax bytes.
DWORD ReadCodeViewRecord(const void* pBase, BYTE* pRecord, DWORD nMax);
