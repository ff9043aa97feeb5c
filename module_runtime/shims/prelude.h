// Included before every source of the clang-cl build (/FI): what the C++
// standard headers and wine's headers expect of a compiler that this one
// answers otherwise.
#pragma once

// libstdc++'s <atomic> takes the value a set test-and-set flag holds from
// GCC's predefined macro; on x86 it is 1.
#define __GCC_ATOMIC_TEST_AND_SET_TRUEVAL 1

// wine's winnt.h defines these 64-bit interlocked operations on i386 as
// inline functions, where clang knows the same names as builtins. Under
// other names the definitions stand as written.
#define _InterlockedAnd64 vorn_wine_InterlockedAnd64
#define _InterlockedCompareExchangePointer vorn_wine_InterlockedCompareExchangePointer
#define _InterlockedDecrement64 vorn_wine_InterlockedDecrement64
#define _InterlockedExchangeAdd64 vorn_wine_InterlockedExchangeAdd64
#define _InterlockedExchangePointer vorn_wine_InterlockedExchangePointer
#define _InterlockedIncrement64 vorn_wine_InterlockedIncrement64
#define _InterlockedOr64 vorn_wine_InterlockedOr64
#define _InterlockedXor64 vorn_wine_InterlockedXor64
