#include "ImageVersion.h"

#include "SehGuard.h"

namespace {

const WORD kVersionType = 16;   // RT_VERSION
const WORD kVersionName = 1;    // VS_VERSION_INFO
const DWORD kFixedInfoSize = 52;  // sizeof(VS_FIXEDFILEINFO)
const int kTextChars = kImageVersionTextSize - 1;

// The mapped image, [pBase, pBase + dwSize): every read asks for its bytes first.
struct ImageView {
    const BYTE* pBase;
    DWORD dwSize;

    // The dwLength bytes at dwOffset, or NULL when they are not all inside.
    const BYTE* At(DWORD dwOffset, DWORD dwLength) const
    {
        if (dwOffset > dwSize || dwLength > dwSize - dwOffset)
            return NULL;
        return pBase + dwOffset;
    }
    WORD Word(const BYTE* p) const { return *reinterpret_cast<const WORD*>(p); }
    DWORD Dword(const BYTE* p) const { return *reinterpret_cast<const DWORD*>(p); }
};

// The offset of the resource directory's root, from the headers in memory; FALSE when
// the image has none or its headers break their bounds.
BOOL FindResourceRoot(const BYTE* pImage, ImageView* pImageView, DWORD* pdwRoot)
{
    // Until the headers say how large the image is, they must lie in its first mapped
    // region (the header page of a real image).
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(pImage, &region, sizeof(region)) == 0 || region.State != MEM_COMMIT ||
        region.BaseAddress != pImage)
        return FALSE;
    ImageView headers = {pImage, static_cast<DWORD>(region.RegionSize)};
    if (headers.At(0, 0x40) == NULL || headers.Word(pImage) != IMAGE_DOS_SIGNATURE)
        return FALSE;
    DWORD dwNt = headers.Dword(pImage + 0x3C);
    const BYTE* pNt = headers.At(dwNt, 4 + sizeof(IMAGE_FILE_HEADER) + 60);
    if (pNt == NULL || headers.Dword(pNt) != IMAGE_NT_SIGNATURE)
        return FALSE;
    const BYTE* pOptional = pNt + 4 + sizeof(IMAGE_FILE_HEADER);
    WORD wMagic = *reinterpret_cast<const WORD*>(pOptional);
    // The data directories sit further on in a 64-bit image's larger optional header.
    DWORD dwCountOffset = 0;
    if (wMagic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        dwCountOffset = 92;
    else if (wMagic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        dwCountOffset = 108;
    else
        return FALSE;
    pImageView->pBase = pImage;
    pImageView->dwSize = *reinterpret_cast<const DWORD*>(pOptional + 56);  // SizeOfImage
    // No 32-bit image is larger than 2 GiB or ends past the address space: offsets below
    // then never wrap. The headers read so far must lie inside the size they give.
    ULONG_PTR dwBase = reinterpret_cast<ULONG_PTR>(pImage);
    if (pImageView->dwSize > 0x80000000 || dwBase + pImageView->dwSize < dwBase ||
        pImageView->At(dwNt, 4 + sizeof(IMAGE_FILE_HEADER) + 60) == NULL)
        return FALSE;
    const BYTE* pCount = pImageView->At(dwNt + 24 + dwCountOffset, 4);
    if (pCount == NULL || pImageView->Dword(pCount) <= IMAGE_DIRECTORY_ENTRY_RESOURCE)
        return FALSE;
    const BYTE* pEntry = pImageView->At(dwNt + 24 + dwCountOffset + 4 + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE, 8);
    if (pEntry == NULL || pImageView->Dword(pEntry) == 0)
        return FALSE;
    *pdwRoot = pImageView->Dword(pEntry);
    return pImageView->At(*pdwRoot, sizeof(IMAGE_RESOURCE_DIRECTORY)) != NULL;
}

// One resource directory: its entries, named ones first, then ids in ascending order.
struct ResourceDirectory {
    DWORD dwEntries;  // offset of the first entry in the image
    DWORD dwNamed;
    DWORD dwCount;
};

BOOL OpenDirectory(const ImageView& image, DWORD dwRoot, DWORD dwOffset, ResourceDirectory* pDirectory)
{
    const BYTE* pHead = image.At(dwRoot + dwOffset, sizeof(IMAGE_RESOURCE_DIRECTORY));
    if (pHead == NULL || dwOffset > 0x7FFFFFFF)
        return FALSE;
    pDirectory->dwEntries = dwRoot + dwOffset + sizeof(IMAGE_RESOURCE_DIRECTORY);
    pDirectory->dwNamed = image.Word(pHead + 12);
    pDirectory->dwCount = pDirectory->dwNamed + image.Word(pHead + 14);
    return image.At(pDirectory->dwEntries, pDirectory->dwCount * 8) != NULL;
}

// The target of the entry with this id (a search over the ascending ids, as the loader
// does), when it is a directory as wanted or a leaf as wanted; else FALSE.
BOOL FindEntryById(const ImageView& image, const ResourceDirectory& directory, WORD wId, BOOL bWantDirectory,
                   DWORD* pdwTarget)
{
    int nLow = static_cast<int>(directory.dwNamed);
    int nHigh = static_cast<int>(directory.dwCount) - 1;
    while (nLow <= nHigh) {
        int nMiddle = (nLow + nHigh) / 2;
        const BYTE* pEntry = image.At(directory.dwEntries + 8 * nMiddle, 8);
        WORD wEntryId = LOWORD(image.Dword(pEntry));
        if (wEntryId == wId) {
            DWORD dwData = image.Dword(pEntry + 4);
            if (((dwData & 0x80000000) != 0) != (bWantDirectory != FALSE))
                return FALSE;
            *pdwTarget = dwData & 0x7FFFFFFF;
            return TRUE;
        }
        if (wEntryId > wId)
            nHigh = nMiddle - 1;
        else
            nLow = nMiddle + 1;
    }
    return FALSE;
}

// The version resource's language, as GetFileVersionInfo takes it (seen under Wine with
// resources in several languages): the loader's order for a neutral request (neutral,
// the thread's locale, the user's and the system's interface languages with their
// primary forms, US English), then the directory's first leaf.
BOOL FindLanguageLeaf(const ImageView& image, const ResourceDirectory& directory, DWORD* pdwLeaf)
{
    LANGID wUser = GetUserDefaultUILanguage();
    LANGID wSystem = GetSystemDefaultUILanguage();
    const LANGID wOrder[] = {
        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
        LANGIDFROMLCID(GetThreadLocale()),
        wUser,
        MAKELANGID(PRIMARYLANGID(wUser), SUBLANG_NEUTRAL),
        MAKELANGID(PRIMARYLANGID(wUser), SUBLANG_DEFAULT),
        wSystem,
        MAKELANGID(PRIMARYLANGID(wSystem), SUBLANG_NEUTRAL),
        MAKELANGID(PRIMARYLANGID(wSystem), SUBLANG_DEFAULT),
        MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
    };
    for (LANGID wLanguage : wOrder) {
        if (FindEntryById(image, directory, wLanguage, FALSE, pdwLeaf))
            return TRUE;
    }
    for (DWORD i = 0; i < directory.dwCount; ++i) {
        DWORD dwData = image.Dword(image.At(directory.dwEntries + 8 * i, 8) + 4);
        if ((dwData & 0x80000000) == 0) {
            *pdwLeaf = dwData;
            return TRUE;
        }
    }
    return FALSE;
}

// The version resource's bytes in the image; FALSE when there is none or it leaves the image.
BOOL FindVersionResource(const ImageView& image, DWORD dwRoot, const BYTE** ppData, DWORD* pdwSize)
{
    ResourceDirectory types, names, languages;
    DWORD dwOffset = 0;
    if (!OpenDirectory(image, dwRoot, 0, &types) || !FindEntryById(image, types, kVersionType, TRUE, &dwOffset) ||
        !OpenDirectory(image, dwRoot, dwOffset, &names) || !FindEntryById(image, names, kVersionName, TRUE, &dwOffset) ||
        !OpenDirectory(image, dwRoot, dwOffset, &languages) || !FindLanguageLeaf(image, languages, &dwOffset))
        return FALSE;
    const BYTE* pLeaf = dwOffset <= 0x7FFFFFFF ? image.At(dwRoot + dwOffset, sizeof(IMAGE_RESOURCE_DATA_ENTRY)) : NULL;
    if (pLeaf == NULL)
        return FALSE;
    DWORD dwData = image.Dword(pLeaf);
    *pdwSize = image.Dword(pLeaf + 4);
    *ppData = image.At(dwData, *pdwSize);
    return *ppData != NULL;
}

DWORD Align4(DWORD dwOffset)
{
    return (dwOffset + 3) & ~3u;
}

// One block of the VS_VERSIONINFO tree: wLength, wValueLength, wType and a key, then the
// value and the children, each on four bytes. Offsets are from the resource's start.
struct VersionBlock {
    DWORD dwStart;
    DWORD dwEnd;       // dwStart + wLength, no further than the resource
    DWORD dwValue;
    DWORD dwValueLength;  // wValueLength: bytes, or chars for a text
    BOOL bText;
    DWORD dwChildren;
};

// The resource's bytes: its size as the resource directory gives it.
struct VersionData {
    const BYTE* pData;
    DWORD dwSize;
    WORD Word(DWORD dwOffset) const { return *reinterpret_cast<const WORD*>(pData + dwOffset); }
};

// The block at dwStart, its header and its key whole inside the resource, or FALSE.
BOOL ReadBlock(const VersionData& data, DWORD dwStart, VersionBlock* pBlock)
{
    if (dwStart > data.dwSize || data.dwSize - dwStart < 6)
        return FALSE;
    DWORD dwLength = data.Word(dwStart);
    pBlock->dwStart = dwStart;
    pBlock->dwEnd = dwStart + dwLength <= data.dwSize ? dwStart + dwLength : data.dwSize;
    pBlock->dwValueLength = data.Word(dwStart + 2);
    pBlock->bText = data.Word(dwStart + 4) != 0;
    DWORD dwKeyEnd = dwStart + 6;
    while (dwKeyEnd + 2 <= data.dwSize && data.Word(dwKeyEnd) != 0)
        dwKeyEnd += 2;
    if (dwKeyEnd + 2 > data.dwSize)
        return FALSE;
    pBlock->dwValue = dwStart + Align4(dwKeyEnd + 2 - dwStart);
    pBlock->dwChildren = pBlock->dwValue + Align4(pBlock->dwValueLength * (pBlock->bText ? 2 : 1));
    return TRUE;
}

BOOL KeyIs(const VersionData& data, const VersionBlock& block, LPCSTR pszKey)
{
    DWORD dwAt = block.dwStart + 6;
    for (;; ++pszKey, dwAt += 2) {
        WCHAR c = data.Word(dwAt);
        // The platform matches keys without case; the keys asked for are plain ASCII.
        if (c >= L'A' && c <= L'Z')
            c = static_cast<WCHAR>(c - L'A' + L'a');
        char k = *pszKey >= 'A' && *pszKey <= 'Z' ? static_cast<char>(*pszKey - 'A' + 'a') : *pszKey;
        if (c != static_cast<WCHAR>(static_cast<BYTE>(k)))
            return FALSE;
        if (k == '\0')
            return TRUE;
    }
}

// The child of pParent with the key, as VerQueryValue finds it: children follow each
// other on four bytes until the parent's length; one of length zero ends the search.
BOOL FindChild(const VersionData& data, const VersionBlock& parent, LPCSTR pszKey, VersionBlock* pChild)
{
    DWORD dwAt = parent.dwChildren;
    while (dwAt < parent.dwEnd) {
        if (!ReadBlock(data, dwAt, pChild))
            return FALSE;
        if (KeyIs(data, *pChild, pszKey))
            return TRUE;
        DWORD dwLength = data.Word(dwAt);
        if (dwLength == 0)
            return FALSE;
        dwAt += Align4(dwLength);
    }
    return FALSE;
}

BOOL FindPath(const VersionData& data, const VersionBlock& root, LPCSTR pszFirst, LPCSTR pszSecond,
              LPCSTR pszThird, VersionBlock* pFound)
{
    VersionBlock level;
    if (!FindChild(data, root, pszFirst, &level) || !FindChild(data, level, pszSecond, pFound))
        return FALSE;
    if (pszThird == NULL)
        return TRUE;
    level = *pFound;
    return FindChild(data, level, pszThird, pFound);
}

// A string value as VerQueryValueA hands it on: a text's wValueLength chars converted to
// the ANSI code page, a binary value's bytes as they are, either up to its first zero;
// here no further than the resource, cut to kTextChars.
void CopyString(const VersionData& data, const VersionBlock& value, LPSTR pszText)
{
    pszText[0] = '\0';
    if (!value.bText) {
        int n = 0;
        for (DWORD dwAt = value.dwValue; dwAt < data.dwSize && n < kTextChars && data.pData[dwAt] != 0; ++dwAt)
            pszText[n++] = static_cast<char>(data.pData[dwAt]);
        pszText[n] = '\0';
        return;
    }
    int nChars = 0;
    for (DWORD dwAt = value.dwValue; nChars < static_cast<int>(value.dwValueLength) && nChars < kTextChars &&
                                     dwAt + 2 <= data.dwSize && data.Word(dwAt) != 0;
         dwAt += 2)
        ++nChars;
    if (nChars == 0)
        return;
    // Room for any code page's bytes per char; what is shown is then cut to its length.
    char szConverted[kTextChars * 4 + 1];
    int nBytes = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(data.pData + value.dwValue), nChars,
                                     szConverted, sizeof(szConverted) - 1, NULL, NULL);
    if (nBytes <= 0)
        return;
    szConverted[nBytes] = '\0';
    lstrcpynA(pszText, szConverted, kTextChars + 1);
}

void SplitVersion(DWORD dwMS, DWORD dwLS, WORD* pParts)
{
    pParts[0] = HIWORD(dwMS);
    pParts[1] = LOWORD(dwMS);
    pParts[2] = HIWORD(dwLS);
    pParts[3] = LOWORD(dwLS);
}

void HexWord(WORD w, LPSTR pszText)
{
    const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i)
        pszText[i] = kDigits[(w >> (12 - 4 * i)) & 0xF];
}

// The version resource's root block and its fixed information; FALSE when either is missing.
BOOL FindFixedInfo(const BYTE* pImage, VersionData* pData, VersionBlock* pRoot, const VS_FIXEDFILEINFO** ppInfo)
{
    ImageView image;
    DWORD dwRoot = 0;
    VersionData& data = *pData;
    if (!FindResourceRoot(pImage, &image, &dwRoot) || !FindVersionResource(image, dwRoot, &data.pData, &data.dwSize))
        return FALSE;
    VersionBlock& root = *pRoot;
    // A root whose type's low byte is a printable char is a 16-bit resource's, which
    // the platform reads another way: none here.
    if (!ReadBlock(data, 0, &root) || LOBYTE(data.Word(4)) >= ' ')
        return FALSE;
    // A shorter fixed information would be read past its end: taken as absent.
    if (root.dwValueLength < kFixedInfoSize || root.dwValue + kFixedInfoSize > data.dwSize)
        return FALSE;
    *ppInfo = reinterpret_cast<const VS_FIXEDFILEINFO*>(data.pData + root.dwValue);
    return TRUE;
}

BOOL ReadVersion(const BYTE* pImage, ImageVersion* pVersion)
{
    VersionData data;
    VersionBlock root;
    const VS_FIXEDFILEINFO* pInfo = NULL;
    if (!FindFixedInfo(pImage, &data, &root, &pInfo))
        return FALSE;
    SplitVersion(pInfo->dwFileVersionMS, pInfo->dwFileVersionLS, pVersion->wFileVersion);
    SplitVersion(pInfo->dwProductVersionMS, pInfo->dwProductVersionLS, pVersion->wProductVersion);

    // Less than one language/code-page pair is no translation.
    VersionBlock translation;
    if (!FindPath(data, root, "VarFileInfo", "Translation", NULL, &translation) || translation.dwValueLength < 4 ||
        translation.dwValue + 4 > data.dwSize)
        return TRUE;
    char szTable[9];
    HexWord(data.Word(translation.dwValue), szTable);
    HexWord(data.Word(translation.dwValue + 2), szTable + 4);
    szTable[8] = '\0';

    struct Text {
        LPCSTR pszName;
        LPSTR pszText;
    };
    const Text kTexts[] = {{"CompanyName", pVersion->szCompanyName},
                           {"ProductName", pVersion->szProductName},
                           {"FileDescription", pVersion->szFileDescription}};
    for (const Text& text : kTexts) {
        VersionBlock value;
        if (FindPath(data, root, "StringFileInfo", szTable, text.pszName, &value))
            CopyString(data, value, text.pszText);
    }
    return TRUE;
}

}  // namespace

BOOL ReadImageVersion(const void* pImageBase, ImageVersion* pVersion)
{
    ZeroMemory(pVersion, sizeof(*pVersion));
    BOOL bRead = FALSE;
    // The image may be unmapped meanwhile, or hold pages that can't be read: a fault
    // gives no version at all.
    SehTryExcept([&] { bRead = ReadVersion(static_cast<const BYTE*>(pImageBase), pVersion); }, SehAcceptAll,
                 [&] { bRead = FALSE; });
    if (!bRead)
        ZeroMemory(pVersion, sizeof(*pVersion));
    return bRead;
}

BOOL ReadImageFixedVersion(const void* pImageBase, VS_FIXEDFILEINFO* pInfo)
{
    ZeroMemory(pInfo, sizeof(*pInfo));
    BOOL bRead = FALSE;
    SehTryExcept(
        [&] {
            VersionData data;
            VersionBlock root;
            const VS_FIXEDFILEINFO* pFound = NULL;
            bRead = FindFixedInfo(static_cast<const BYTE*>(pImageBase), &data, &root, &pFound);
            if (bRead)
                *pInfo = *pFound;
        },
        SehAcceptAll, [&] { bRead = FALSE; });
    if (!bRead)
        ZeroMemory(pInfo, sizeof(*pInfo));
    return bRead;
}
