// wine's <wchar.h>, with the C99 functions that libstdc++'s <cwchar> names
// and msvcrt.dll lacks declared. The modules never call them: a call would
// fail to link.
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include_next <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif
int __cdecl fwide(FILE* file, int mode);
int __cdecl mbsinit(const mbstate_t* state);
int __cdecl vfwscanf(FILE* file, const wchar_t* format, va_list arguments);
int __cdecl vswscanf(const wchar_t* text, const wchar_t* format, va_list arguments);
int __cdecl vwscanf(const wchar_t* format, va_list arguments);
long double __cdecl wcstold(const wchar_t* text, wchar_t** end);
#ifdef __cplusplus
}
#endif
