// The name of a type as MSVC decorates it in a type descriptor, undecorated into the
// words GCC's demangler gives for the same type, so that an uncaught throw reads alike in
// the report whichever compiler built the code that threw it.
#pragma once

#include <windows.h>

// ".?AVruntime_error@std@@" gives "std::runtime_error", ".H" "int", ".PBD" "char const*".
// Read: classes, structs, unions and enums with their namespaces and enclosing classes
// (an anonymous namespace too), the built-in types, and a pointer to one of them. FALSE
// for any other form (templates, back references, pointers to pointers or functions),
// and the buffer then holds nothing. The name is cut to the buffer's size. Uses no heap.
BOOL UndecorateMsvcTypeName(LPCSTR pszDecorated, LPSTR pszName, int nSize);
