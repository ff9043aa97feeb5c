// wine's <stdio.h>, with the C99 functions that libstdc++'s <cstdio> names
// and msvcrt.dll lacks declared. The modules never call them: a call would
// fail to link.
#pragma once

#include <stdarg.h>
#include_next <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif
int __cdecl vfscanf(FILE* file, const char* format, va_list arguments);
int __cdecl vscanf(const char* format, va_list arguments);
int __cdecl vsscanf(const char* text, const char* format, va_list arguments);
#ifdef __cplusplus
}
#endif
