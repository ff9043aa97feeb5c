// Export and import of the string library's classes. This is the only place
// that says how vorn_string crosses the library boundary.
#pragma once

#if defined(_WIN32)
#if defined(VORN_STRING_BUILDING)
#define VORN_STRING_API __declspec(dllexport)
#else
#define VORN_STRING_API __declspec(dllimport)
#endif
#else
#define VORN_STRING_API __attribute__((visibility("default")))
#endif
