// The modules of the own dump: each image of the loader's list with its base, size,
// check sum, time stamp, full path, version resource's fixed information and CodeView
// record, copied at the fault so that a
// list that changes meanwhile changes nothing in the dump.
#pragma once

#include "ImageDebugRecord.h"

#include <windows.h>

const int kMaxDumpModules = 1024;
// Longer paths are cut: the file name stays readable to a symbol server by the record.
const int kMaxModulePathChars = 520;

struct DumpModule {
    ULONG_PTR dwBase;
    ImageFacts facts;
    VS_FIXEDFILEINFO version;  // all zero when the image has no version resource
    int nPathChars;
    WCHAR szPath[kMaxModulePathChars];
    DWORD nCodeViewBytes;
    BYTE codeView[kMaxCodeViewBytes];
};

// Fills at most nMax entries in load order; the count.
int CollectDumpModules(DumpModule* pModules, int nMax);
