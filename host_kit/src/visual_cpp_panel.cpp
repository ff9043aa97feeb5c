#include "visual_cpp_panel.h"

#include "kit/panel_library.h"
#include "vorn/visual_cpp_layout.h"

#if defined(VORN_VISUAL_CPP_LAYOUT_REACHABLE)

#include <array>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

namespace vorn::kit {

namespace {

// A panel of a Visual C++ library, held by the host as one of its own. The
// view owns the panel: its destruction destroys the panel, which frees its
// own memory with the library's allocator.
class VisualCppView final : public vorn_client_callback {
  public:
    explicit VisualCppView(VisualCppPanel* panel) noexcept : panel_(panel) {}
    ~VisualCppView() override { panel_->destroy(kDestroyAndFree); }
    VisualCppView(const VisualCppView&) = delete;
    VisualCppView& operator=(const VisualCppView&) = delete;

    char* callback(void* data, int reason) override { return panel_->callback(data, reason); }

  private:
    VisualCppPanel* panel_;
};

// The exports held, one a slot; a slot's factory knows its slot by its
// template argument, as a factory is a plain function.
struct Slot {
    PanelFactory exported = nullptr;
    std::size_t holds = 0;
};
std::array<Slot, kMostVisualCppLibraries> slots;
std::mutex slotsGuard;

vorn_client_callback* buildView(PanelFactory exported, PanelHost* host, const char* folder) {
    // The export's result is an object of the Visual C++ layout, which this
    // host reaches only through the view of that layout.
    VisualCppPanel* panel = reinterpret_cast<VisualCppPanel*>(exported(host, folder));
    if (panel == nullptr) {
        return nullptr;
    }
    VisualCppView* view = new (std::nothrow) VisualCppView(panel);
    if (view == nullptr) {
        panel->destroy(kDestroyAndFree);
    }
    return view;
}

template <std::size_t Index>
vorn_client_callback* slotFactory(PanelHost* host, const char* folder) {
    return buildView(slots[Index].exported, host, folder);
}

template <std::size_t... Index>
constexpr std::array<PanelFactory, sizeof...(Index)> slotFactories(std::index_sequence<Index...>) {
    return {&slotFactory<Index>...};
}
constexpr std::array<PanelFactory, kMostVisualCppLibraries> factories =
    slotFactories(std::make_index_sequence<kMostVisualCppLibraries>());

}  // namespace

PanelFactory holdVisualCppFactory(PanelFactory exported) {
    const std::lock_guard<std::mutex> lock(slotsGuard);
    std::size_t free = slots.size();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].holds > 0 && slots[i].exported == exported) {
            ++slots[i].holds;
            return factories[i];
        }
        if (slots[i].holds == 0 && free == slots.size()) {
            free = i;
        }
    }
    if (free == slots.size()) {
        throw LoadError("more than " + std::to_string(kMostVisualCppLibraries) +
                        " libraries of the Visual C++ layout at once");
    }
    slots[free] = Slot{exported, 1};
    return factories[free];
}

void releaseVisualCppFactory(PanelFactory factory) noexcept {
    const std::lock_guard<std::mutex> lock(slotsGuard);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (factories[i] == factory && slots[i].holds > 0 && --slots[i].holds == 0) {
            slots[i].exported = nullptr;
        }
    }
}

}  // namespace vorn::kit

#else

namespace vorn::kit {

// chooseLayout() never settles on a layout this host cannot drive.
PanelFactory holdVisualCppFactory(PanelFactory /*exported*/) {
    throw LoadError("this host cannot drive a library of the Visual C++ layout");
}

void releaseVisualCppFactory(PanelFactory /*factory*/) noexcept {}

}  // namespace vorn::kit

#endif
