// Loaded images: the paths of the images the process has loaded, read from the loader's
// own list in the process environment block. No heap and no lock: the crash writer asks
// while another thread may hold the heap's, the loader's or the environment block's lock.
#pragma once

#include <windows.h>

// The full path of the image loaded at pBase, as the loader list holds it, in the ANSI code page
// (as GetModuleFileNameA gives it); pBase NULL names the executable. FALSE, with "" in the buffer,
// when no loaded image starts there or the path does not fit into nSize chars.
BOOL GetLoadedImagePath(const void* pBase, LPSTR pszPath, int nSize);

// The path as GetModuleFileNameA(pBase, pszPath, nSize) fills the buffer: cut to nSize
// chars, ended by a zero only when one fits. The chars written; 0 when no loaded image
// starts at pBase.
int CopyLoadedImagePath(const void* pBase, LPSTR pszPath, int nSize);

// The loader's own base name of the image at pBase (its file name, whole however long
// its path), in the ANSI code page, cut to nSize - 1 chars and ended by a zero. The
// chars written; 0 when no loaded image starts at pBase.
int CopyLoadedImageBaseName(const void* pBase, LPSTR pszName, int nSize);

// TRUE when the ANSI text, taken back to wide chars, is the loader's path of the image
// at pBase: a path that was cut, or that holds chars the code page lacks, names no file.
BOOL IsLoadedImageNamedBy(const void* pBase, LPCSTR pszPath);

// The NT path of the image at pBase, wide: "\??\" and the path ("\??\UNC\" and the rest
// for a share), what NtCreateFile opens without the heap that converting a DOS path
// takes. FALSE, with L"" in the buffer, when no loaded image starts there, the path has
// neither a drive nor a share, or it does not fit into nSize chars.
BOOL GetLoadedImageNtPath(const void* pBase, LPWSTR pszNtPath, int nSize);

// Called for each entry of the loader's list, in load order, with the loader's own name
// (UTF-16, nPathChars long, no terminator counted); FALSE from it ends the walk.
typedef BOOL (*LoadedImageVisitor)(void* pBase, DWORD nSize, LPCWSTR pszPath, int nPathChars, void* pContext);

// The walk, inside a guard: a list that another thread changes meanwhile ends it.
void VisitLoadedImages(LoadedImageVisitor pfnVisit, void* pContext);
