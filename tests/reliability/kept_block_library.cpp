// A library of the project's own whose static constructor allocates a block
// and keeps it, as a system library's constructor may: kept_block.cpp shows
// that such a block of ours still counts.
#include <cstdlib>

namespace {

void* kept = nullptr;

struct KeepsABlock {
    KeepsABlock() { kept = std::malloc(40); }
};

const KeepsABlock keepsABlock;

}  // namespace

// The block, handed over to a caller that frees it.
extern "C" __attribute__((visibility("default"))) void* keptBlockOfLibrary() {
    void* block = kept;
    kept = nullptr;
    return block;
}
