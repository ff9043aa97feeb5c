// A DLL of the clang-cl build with static objects that need building and
// destroying, for runtime_check: the module runtime's entry point builds
// them when the DLL comes into the process and destroys them when it
// leaves, the last built first.
#include "runtime_module.h"

namespace {

// A value no constant expression gives, so that its object is built at run
// time, by the initialiser the compiler lists for the entry point.
int computed(int value) {
    static volatile int factor = 6;
    return value * factor;
}

class Watched {
  public:
    explicit Watched(int order) : order_(order), value_(computed(order)) {}
    ~Watched() {
        if (ends_ != nullptr) {
            ends_[endCount_++] = order_;
        }
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    int value() const { return value_; }
    static void watchEnds(int* ends) {
        ends_ = ends;
        endCount_ = 0;
    }

  private:
    static inline int* ends_ = nullptr;
    static inline int endCount_ = 0;
    int order_;
    int value_;
};

Watched first(1);
Watched second(7);

}  // namespace

extern "C" RUNTIME_MODULE_API int runtime_module_value() {
    return first.value() + second.value();
}

extern "C" RUNTIME_MODULE_API void runtime_module_watch_ends(int* ends) {
    Watched::watchEnds(ends);
}
