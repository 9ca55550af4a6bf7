// The text of a report's note line, built piece by piece into a fixed buffer: each piece
// bounded, the whole cut to the buffer, control characters shown as '?'. No heap.
#pragma once

#include <windows.h>

#include <cstddef>

// The C++ exception notes begin so; Tolvane knows the line by it.
inline constexpr char kCppExceptionNotePrefix[] = "Uncaught C++ exception of type ";
// A thrown type's name is cut to this many characters.
const int kMaxNoteTypeLength = 255;

struct NoteText {
    LPSTR pszBuffer;
    int nSize;
    int nLength;
    int nPieceLeft;  // what the piece being added may still take
};

// An empty note in the buffer (nSize > 0).
NoteText StartNote(LPSTR pszBuffer, int nSize);

// Up to nLength chars of the text, or to its end, within the piece's bound.
void AppendToNote(NoteText& note, const char* pText, size_t nLength);

// The text as a piece of its own of at most nMaxLength characters.
void AppendNotePiece(NoteText& note, const char* pszText, int nMaxLength);
