// The platform headers and the few calling-convention and marker macros that every
// framework header uses. Text is 8-bit throughout: LPCTSTR and LPTSTR are char strings.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#ifdef UNICODE
#error "The framework is built for 8-bit (ANSI) text only."
#endif

// Framework functions with the framework's own calling convention.
#define AFXAPI __stdcall
// Marks message handlers in class declarations; it expands to nothing.
#define afx_msg
