// A throw of MSVC-built code as its runtime raises it, for tests of the report's note on
// it: we have no MSVC here, so the record's parameters and the throw's description are
// laid out by hand as that compiler lays them out (on x86 32-bit pointers; on x64 offsets
// from the throwing image's base, which the fourth parameter holds), in memory of their
// own, which stands for that image. Flaws make the hostile variants a wild or broken program would hand over.
#pragma once

#include <windows.h>

namespace testsupport {

// ExceptionInformation[0] of MSVC's throws, and the exception's code.
const ULONG_PTR kMsvcMagic = 0x19930520;
const DWORD kMsvcThrowCode = 0xE06D7363;
// The parameters of a throw of this architecture, and of the other one.
#ifdef _WIN64
const DWORD kMsvcThrowParameters = 4;
const DWORD kOtherMsvcThrowParameters = 3;
#else
const DWORD kMsvcThrowParameters = 3;
const DWORD kOtherMsvcThrowParameters = 4;
#endif

enum MsvcThrowFlaw {
    kWholeThrow,
    kThrowInfoUnreadable,      // the ThrowInfo's address lies in a page that can't be read
    kTypeArrayUnreadable,      // ... the catchable-type array's
    kTypeUnreadable,           // ... the first catchable type's
    kDescriptorUnreadable,     // ... its type descriptor's
    kNoCatchableTypes,         // the array's count is 0
    kNameRunsIntoUnreadable,   // the name has no end before a page that can't be read
    kNameWithoutEnd,           // the name ends only after 8 KB of readable memory
    kEveryAddressToThrowInfo,  // each address of the description points back at the ThrowInfo
};

// The parameters of a throw of the type whose decorated name is given, with its
// base ".?AVexception@std@@" as the second catchable type. Each call lays out a
// description of its own that lives as long as the process.
struct MsvcThrowParameters {
    ULONG_PTR values[4];
};
MsvcThrowParameters LayOutMsvcThrow(LPCSTR pszDecoratedName, MsvcThrowFlaw flaw = kWholeThrow,
                                    ULONG_PTR nMagic = kMsvcMagic);

// An exception record of that throw, as the platform hands it to a filter.
EXCEPTION_RECORD MsvcThrowRecord(const MsvcThrowParameters& parameters, DWORD nParameters = kMsvcThrowParameters);

}  // namespace testsupport
