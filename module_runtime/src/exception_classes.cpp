// What the C++ library of Visual C++ would give each module for the
// exceptions it throws and catches: the members of std::exception and
// std::bad_alloc that the standard headers declare and do not define,
// std::nothrow, the terminate call of noexcept functions, and the operation
// table that the type descriptors of thrown and caught classes point to.
// Throwing and catching themselves are msvcrt.dll's (_CxxThrowException,
// __CxxFrameHandler3).
#include <cstdlib>
#include <exception>
#include <new>

std::exception::~exception() noexcept {}

const char* std::exception::what() const noexcept {
    return "std::exception";
}

std::bad_alloc::~bad_alloc() noexcept {}

const char* std::bad_alloc::what() const noexcept {
    return "std::bad_alloc";
}

const std::nothrow_t std::nothrow{};

// Called where an exception would leave a noexcept function: the program
// ends, as std::terminate ends it.
extern "C" void __cdecl __std_terminate() noexcept {
    std::abort();
}

// The operation table of type_info, which every type descriptor names as its
// own. It is used only where a module names it and nothing else defines it
// (the linker's alternate name): exceptions are matched by the descriptors'
// names, and a descriptor, static data, is never destroyed, so its one
// entry, the deleting destructor, frees nothing.
namespace {

extern "C" void* __thiscall vorn_type_info_destroy(void* self, unsigned int /*flags*/) {
    return self;
}

}  // namespace

extern "C" const void* const vorn_type_info_table[] = {
    reinterpret_cast<const void*>(&vorn_type_info_destroy)};
#pragma comment(linker, "/alternatename:??_7type_info@@6B@=_vorn_type_info_table")
