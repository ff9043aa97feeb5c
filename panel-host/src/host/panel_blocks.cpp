/*
 * Puts in words the blocks a panel still holds, and asks memcheck about one of them.
 * keptBlocksWords() gives the totals and passes the oldest block to blockWords(), which asks the
 * session whether that block was the answer to a query.
 */
#include "host/panel_blocks.h"

#include "host/session.h"
#include "text/counted.h"

#if !defined(_WIN32) && defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define VORN_MEMCHECK_REQUESTS 1
#endif
#endif

namespace vorn::panelhost {

std::string blockWords(const kit::allocations::BlockFacts& block, const Session* session) {
    // Looked up by serial, not by address, since an address can be used again for a later block.
    const std::optional<std::string> query =
        session == nullptr ? std::nullopt : session->answerOf(block.serial);
    const std::string what =
        query ? "the answer block to " + *query + " (" + counted(block.size, "byte") + ")"
              : "a block of " + counted(block.size, "byte");
    return what + ", allocated in " +
           (block.event == 0 ? std::string("the start-up")
                             : "event " + std::to_string(block.event));
}

std::string keptBlocksWords(const kit::allocations::LiveSince& kept, const Session* session,
                            const std::string& middle) {
    std::string words =
        counted(kept.blocks, "block") + " (" + counted(kept.bytes, "byte") + ")" + middle;
    if (kept.oldest.state == kit::allocations::BlockState::live) {
        words += "; the first, " + blockWords(kept.oldest, session);
    }
    return words;
}

void showAllocationToMemcheck(const kit::allocations::BlockFacts& block) noexcept {
#if defined(VORN_MEMCHECK_REQUESTS)
    if (RUNNING_ON_VALGRIND != 0 && block.block != nullptr) {
        // The first byte past the block; the request only asks whether it is addressable, so the
        // host itself does not read it.
        const char* after = static_cast<const char*>(block.block) + block.size;
        (void)VALGRIND_CHECK_MEM_IS_ADDRESSABLE(after, 1);
    }
#else
    (void)block;
#endif
}

}  // namespace vorn::panelhost
