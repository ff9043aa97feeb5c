// A panel object as Visual C++ lays it out, for a host built with another
// compiler on 32-bit Windows.
//
// Visual C++ gives a virtual destructor one entry of a class's operation
// table, a deleting destructor called with a flag; GCC (and so MinGW) gives
// it two. In a panel library built with Visual C++ callback() is therefore
// the second entry of vorn_client_callback's table, in one built with GCC the
// third, and a host must call the one its library has. PanelHost needs no
// such care: it has no virtual destructor, so call() is its second entry
// under both compilers.
#pragma once

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define VORN_VISUAL_CPP_LAYOUT_REACHABLE 1
#endif

namespace vorn {

// vorn_client_callback as a library built with Visual C++ has it, declared
// without a virtual destructor, so that every compiler lays the table out
// the same: the deleting destructor first, callback() second. On 32-bit
// Windows both compilers call these operations __thiscall, as Visual C++
// does. Only a host whose own layout differs needs this view of a panel.
class VisualCppPanel {
  public:
    // The panel's teardown, then, when bit 0 of `flags` is set, its memory
    // freed by the library's own allocator: the host destroys a panel with
    // kDestroyAndFree, and never frees it by other means. Gives the object's
    // address.
    virtual void* destroy(unsigned int flags) = 0;
    // callback(data, reason), as vorn_client_callback describes it.
    virtual char* callback(void* data, int reason) = 0;

  protected:
    // Destroyed only through destroy().
    ~VisualCppPanel() = default;
};

// The flag of a deleting destructor that also frees the object.
inline constexpr unsigned int kDestroyAndFree = 1;

}  // namespace vorn
