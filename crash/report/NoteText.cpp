#include "NoteText.h"

NoteText StartNote(LPSTR pszBuffer, int nSize)
{
    pszBuffer[0] = '\0';
    NoteText note = {pszBuffer, nSize, 0, 0};
    return note;
}

void AppendToNote(NoteText& note, const char* pText, size_t nLength)
{
    for (size_t i = 0; i < nLength && pText[i] != '\0'; ++i) {
        if (note.nPieceLeft <= 0 || note.nLength + 1 >= note.nSize)
            return;
        unsigned char ch = static_cast<unsigned char>(pText[i]);
        note.pszBuffer[note.nLength++] = (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
        note.pszBuffer[note.nLength] = '\0';
        --note.nPieceLeft;
    }
}

void AppendNotePiece(NoteText& note, const char* pszText, int nMaxLength)
{
    note.nPieceLeft = nMaxLength;
    AppendToNote(note, pszText, static_cast<size_t>(lstrlenA(pszText)));
}
