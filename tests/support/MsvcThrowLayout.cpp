#include "MsvcThrowLayout.h"

#include <string.h>

namespace testsupport {

namespace {

// The layout, as the library's reader describes it (MsvcExceptionNote.cpp).
struct ThrowInfo {
    DWORD dwAttributes;
    DWORD dwDestructor;
    DWORD dwForwardCompatible;
    DWORD dwCatchableTypes;
};

struct CatchableType {
    DWORD dwProperties;
    DWORD dwDescriptor;
    int thisDisplacement[3];
    int nSize;
    DWORD dwCopier;
};

const DWORD kPage = 4096;
const DWORD kReadablePages = 4;
const char kBaseName[] = ".?AVexception@std@@";

// The layout's memory stands for the throwing image: on x64 its addresses are offsets
// from the image's base, on x86 addresses.
BYTE* g_pImage;

DWORD Address(const void* p)
{
#ifdef _WIN64
    return static_cast<DWORD>(static_cast<const BYTE*>(p) - g_pImage);
#else
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p));
#endif
}

// A type descriptor at p: a vtable's address, a spare word (both pointers), the name
// and its end.
BYTE* PutDescriptor(BYTE* p, LPCSTR pszName)
{
    ULONG_PTR header[2] = {0x00401000, 0};
    memcpy(p, header, sizeof(header));
    size_t nLength = strlen(pszName) + 1;
    memcpy(p + sizeof(header), pszName, nLength);
    return p + ((sizeof(header) + nLength + 7) & ~size_t(7));
}

}  // namespace

MsvcThrowParameters LayOutMsvcThrow(LPCSTR pszDecoratedName, MsvcThrowFlaw flaw, ULONG_PTR nMagic)
{
    // Readable pages, then one that can't be read.
    BYTE* pBase = static_cast<BYTE*>(
        VirtualAlloc(NULL, (kReadablePages + 1) * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    BYTE* pUnreadable = pBase + kReadablePages * kPage;
    g_pImage = pBase;
    DWORD dwOld = 0;
    VirtualProtect(pUnreadable, kPage, PAGE_NOACCESS, &dwOld);

    ThrowInfo* pThrowInfo = reinterpret_cast<ThrowInfo*>(pBase);
    DWORD* pTypeArray = reinterpret_cast<DWORD*>(pBase + 64);
    CatchableType* pTypes = reinterpret_cast<CatchableType*>(pBase + 128);
    BYTE* pDescriptor = pBase + 256;
    BYTE* pBaseDescriptor = PutDescriptor(pDescriptor, pszDecoratedName);
    PutDescriptor(pBaseDescriptor, kBaseName);

    pThrowInfo->dwAttributes = 0;
    pThrowInfo->dwDestructor = 0x00401010;
    pThrowInfo->dwForwardCompatible = 0;
    pThrowInfo->dwCatchableTypes = Address(pTypeArray);
    pTypeArray[0] = 2;
    pTypeArray[1] = Address(&pTypes[0]);
    pTypeArray[2] = Address(&pTypes[1]);
    const BYTE* descriptors[2] = {pDescriptor, pBaseDescriptor};
    for (int i = 0; i < 2; ++i) {
        CatchableType type = {0, Address(descriptors[i]), {0, -1, 0}, 12, 0x00401020};
        pTypes[i] = type;
    }

    // The record holds the ThrowInfo's own address on both.
    ULONG_PTR nThrowInfo = reinterpret_cast<ULONG_PTR>(pThrowInfo);
    switch (flaw) {
    case kWholeThrow:
        break;
    case kThrowInfoUnreadable:
        nThrowInfo = reinterpret_cast<ULONG_PTR>(pUnreadable);
        break;
    case kTypeArrayUnreadable:
        pThrowInfo->dwCatchableTypes = Address(pUnreadable + 16);
        break;
    case kTypeUnreadable:
        pTypeArray[1] = Address(pUnreadable + 32);
        break;
    case kDescriptorUnreadable:
        pTypes[0].dwDescriptor = Address(pUnreadable + 48);
        break;
    case kNoCatchableTypes:
        pTypeArray[0] = 0;
        break;
    case kNameRunsIntoUnreadable: {
        // The descriptor ends the last readable page, its name without an end.
        BYTE* pLast = pUnreadable - 64;
        ULONG_PTR header[2] = {0x00401000, 0};
        memcpy(pLast, header, sizeof(header));
        memcpy(pLast + sizeof(header), ".?AV", 4);
        memset(pLast + sizeof(header) + 4, 'A', 64 - sizeof(header) - 4);
        pTypes[0].dwDescriptor = Address(pLast);
        break;
    }
    case kNameWithoutEnd: {
        BYTE* pLong = pBase + kPage;
        ULONG_PTR header[2] = {0x00401000, 0};
        memcpy(pLong, header, sizeof(header));
        memcpy(pLong + sizeof(header), ".?AV", 4);
        memset(pLong + sizeof(header) + 4, 'A', 2 * kPage);
        pLong[sizeof(header) + 4 + 2 * kPage] = '\0';
        pTypes[0].dwDescriptor = Address(pLong);
        break;
    }
    case kEveryAddressToThrowInfo:
        // The array's count is the ThrowInfo's attributes, its first type the destructor.
        pThrowInfo->dwAttributes = 1;
        pThrowInfo->dwDestructor = Address(pThrowInfo);
        pThrowInfo->dwForwardCompatible = Address(pThrowInfo);
        pThrowInfo->dwCatchableTypes = Address(pThrowInfo);
        break;
    }
    MsvcThrowParameters parameters = {{nMagic, 0x00402000, nThrowInfo, reinterpret_cast<ULONG_PTR>(pBase)}};
    return parameters;
}

EXCEPTION_RECORD MsvcThrowRecord(const MsvcThrowParameters& parameters, DWORD nParameters)
{
    EXCEPTION_RECORD record;
    ZeroMemory(&record, sizeof(record));
    record.ExceptionCode = kMsvcThrowCode;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.NumberParameters = nParameters;
    for (DWORD i = 0; i < nParameters && i < kMsvcThrowParameters; ++i)
        record.ExceptionInformation[i] = parameters.values[i];
    return record;
}

}  // namespace testsupport
