// wine's <stdlib.h>, as libstdc++'s <cstdlib> expects it. On i386 wine
// makes div and ldiv macros over inline functions that declare them with
// another result type, which C++ cannot take; under other names those stand
// aside, and div, ldiv and strtold are declared as msvcrt.dll exports them.
#pragma once

#define div vorn_wine_div_pair
#define ldiv vorn_wine_ldiv_pair
#include_next <stdlib.h>
#undef div
#undef ldiv

#ifdef __cplusplus
extern "C" {
#endif
div_t __cdecl div(int numerator, int denominator);
ldiv_t __cdecl ldiv(long numerator, long denominator);
long double __cdecl strtold(const char* text, char** end);
#ifdef __cplusplus
}
#endif
