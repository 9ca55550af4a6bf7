#include "MsvcTypeName.h"

namespace {

struct NameText {
    LPSTR pszBuffer;
    int nSize;
    int nLength;
};

void Append(NameText& name, LPCSTR pText, int nLength)
{
    for (int i = 0; i < nLength && name.nLength + 1 < name.nSize; ++i)
        name.pszBuffer[name.nLength++] = pText[i];
    name.pszBuffer[name.nLength] = '\0';
}

void AppendText(NameText& name, LPCSTR pszText)
{
    Append(name, pszText, lstrlenA(pszText));
}

struct BuiltIn {
    char chCode;
    LPCSTR pszName;
};

const BuiltIn kBuiltIns[] = {
    {'C', "signed char"}, {'D', "char"}, {'E', "unsigned char"}, {'F', "short"}, {'G', "unsigned short"},
    {'H', "int"}, {'I', "unsigned int"}, {'J', "long"}, {'K', "unsigned long"}, {'M', "float"},
    {'N', "double"}, {'O', "long double"}, {'X', "void"},
};

// The codes after an underscore.
const BuiltIn kWideBuiltIns[] = {
    {'J', "long long"}, {'K', "unsigned long long"}, {'N', "bool"}, {'W', "wchar_t"},
};

template <int N>
LPCSTR FindBuiltIn(const BuiltIn (&rows)[N], char chCode)
{
    for (const BuiltIn& row : rows) {
        if (row.chCode == chCode)
            return row.pszName;
    }
    return NULL;
}

bool IsNameStart(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || ch == '$';
}

bool IsNameChar(char ch)
{
    return IsNameStart(ch) || (ch >= '0' && ch <= '9');
}

// One piece of a qualified name up to its '@': an identifier, or "?A" and the
// compiler's tag for an anonymous namespace. NULL for anything else; a digit is a back
// reference, a '?' otherwise a template or a special name.
LPCSTR ReadPiece(LPCSTR p, LPCSTR* ppStart, int* pnLength)
{
    LPCSTR pStart = p;
    if (p[0] == '?' && p[1] == 'A') {
        for (p += 2; IsNameChar(*p); ++p) {
        }
        *ppStart = "(anonymous namespace)";
        *pnLength = lstrlenA(*ppStart);
    } else {
        if (!IsNameStart(*p))
            return NULL;
        while (IsNameChar(*p))
            ++p;
        *ppStart = pStart;
        *pnLength = static_cast<int>(p - pStart);
    }
    return *p == '@' ? p + 1 : NULL;
}

// A qualified name: its pieces innermost first, each ended by '@', and one more '@'
// after the outermost. Written outermost first, joined by "::".
LPCSTR ReadQualifiedName(LPCSTR p, NameText& name)
{
    const int kMostPieces = 16;
    LPCSTR pieces[kMostPieces];
    int lengths[kMostPieces];
    int nPieces = 0;
    while (*p != '@') {
        if (nPieces == kMostPieces)
            return NULL;
        p = ReadPiece(p, &pieces[nPieces], &lengths[nPieces]);
        if (p == NULL)
            return NULL;
        ++nPieces;
    }
    if (nPieces == 0)
        return NULL;
    for (int i = nPieces - 1; i >= 0; --i) {
        Append(name, pieces[i], lengths[i]);
        if (i > 0)
            AppendText(name, "::");
    }
    return p + 1;
}

// A type without qualifiers of its own: a built-in one, or a class, struct or union
// ('V', 'U', 'T') or an enum of int ("W4") and its name.
LPCSTR ReadPlainType(LPCSTR p, NameText& name)
{
    if (*p == 'V' || *p == 'U' || *p == 'T')
        return ReadQualifiedName(p + 1, name);
    if (p[0] == 'W' && p[1] == '4')
        return ReadQualifiedName(p + 2, name);
    LPCSTR pszBuiltIn = p[0] == '_' ? FindBuiltIn(kWideBuiltIns, p[1]) : FindBuiltIn(kBuiltIns, p[0]);
    if (pszBuiltIn == NULL)
        return NULL;
    AppendText(name, pszBuiltIn);
    return p + (p[0] == '_' ? 2 : 1);
}

// The qualifiers of what a pointer points to: 'A' none, 'B' const, 'C' volatile, 'D' both.
LPCSTR PointeeQualifiers(char chCode)
{
    switch (chCode) {
    case 'A':
        return "";
    case 'B':
        return " const";
    case 'C':
        return " volatile";
    case 'D':
        return " const volatile";
    default:
        return NULL;
    }
}

// A type as a descriptor names it: "?A" and a class, a pointer 'P', its pointee's
// qualifiers and the pointee, or a built-in type.
LPCSTR ReadType(LPCSTR p, NameText& name)
{
    if (p[0] == '?' && p[1] == 'A')
        return ReadPlainType(p + 2, name);
    if (p[0] != 'P')
        return ReadPlainType(p, name);
    LPCSTR pszQualifiers = PointeeQualifiers(p[1]);
    if (pszQualifiers == NULL)
        return NULL;
    p = ReadPlainType(p + 2, name);
    if (p != NULL) {
        AppendText(name, pszQualifiers);
        AppendText(name, "*");
    }
    return p;
}

}  // namespace

BOOL UndecorateMsvcTypeName(LPCSTR pszDecorated, LPSTR pszName, int nSize)
{
    if (nSize <= 0)
        return FALSE;
    pszName[0] = '\0';
    NameText name = {pszName, nSize, 0};
    LPCSTR pEnd = pszDecorated[0] == '.' ? ReadType(pszDecorated + 1, name) : NULL;
    if (pEnd == NULL || *pEnd != '\0') {
        pszName[0] = '\0';
        return FALSE;
    }
    return TRUE;
}
