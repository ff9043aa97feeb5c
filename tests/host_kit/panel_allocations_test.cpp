// The accounting of the panel's blocks, through this program's own
// allocation functions.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kit/panel_allocations.h"

namespace vorn::kit::allocations {
namespace {

// Called through pointers the compiler cannot see through, so that it
// removes no allocation paired with its free.
struct Allocation {
    const char* name;
    void* (*allocate)();
    // Has to pair with allocate: new[] goes with delete[], and aligned new with the delete that
    // takes the same alignment.
    void (*release)(void*);
    std::size_t size;  // the bytes asked for
};

void freeBlock(void* block) {
    std::free(block);
}

// The last column is the size requested, without rounding by the allocator: calloc(3, 4) is 12,
// strdup("abc") is 4 with its terminator, and strndup("abcdef", 2) is 2 characters and a
// terminator, so 3.
const Allocation kAllocations[] = {
    {"malloc", [] { return std::malloc(10); }, freeBlock, 10},
    {"calloc", [] { return std::calloc(3, 4); }, freeBlock, 12},
    {"realloc of null", [] { return std::realloc(nullptr, 9); }, freeBlock, 9},
    {"strdup", [] { return static_cast<void*>(strdup("abc")); }, freeBlock, 4},
    {"strndup", [] { return static_cast<void*>(strndup("abcdef", 2)); }, freeBlock, 3},
    {"posix_memalign",
     [] {
         void* block = nullptr;
         // posix_memalign reports failure by its return value and not through errno, so the result
         // is turned into null for the test's own null check.
         return posix_memalign(&block, 64, 20) == 0 ? block : nullptr;
     },
     freeBlock, 20},
    {"aligned_alloc", [] { return aligned_alloc(128, 256); }, freeBlock, 256},
    {"memalign", [] { return memalign(32, 5); }, freeBlock, 5},
    {"new[]", [] { return static_cast<void*>(new char[7]); },
     [](void* block) { delete[] static_cast<char*>(block); }, 7},
    {"aligned new", [] { return ::operator new(24, std::align_val_t(256)); },
     [](void* block) { ::operator delete(block, std::align_val_t(256)); }, 24},
};

class EveryAllocationFunction : public ::testing::TestWithParam<Allocation> {};

TEST_P(EveryAllocationFunction, GivesABlockThePanelHoldsUntilItIsFreed) {
    // Ends the test at once when nothing is being counted, since every expectation below would
    // then fail for that one reason.
    ASSERT_TRUE(counting());
    const Allocation& allocation = GetParam();
    // The pointer itself is volatile, so its value has to be read at the call and the callee stays
    // unknown to the optimizer.
    void* (*volatile allocate)() = allocation.allocate;
    void (*volatile release)(void*) = allocation.release;
    // The tests share one count for the whole program, so each compares against its own starting
    // value instead of zero.
    const std::size_t before = liveBlocks();
    void* block = nullptr;
    {
        // The turn spans the allocation alone. Anything the assertions allocate for themselves
        // then falls outside it and leaves the count as it is.
        PanelTurn turn;
        block = allocate();
    }
    ASSERT_NE(block, nullptr);
    const BlockFacts facts = blockAt(block);
    EXPECT_EQ(facts.state, BlockState::live);
    EXPECT_EQ(facts.size, allocation.size);
    EXPECT_EQ(liveBlocks(), before + 1);
    {
        PanelTurn turn;
        release(block);
    }
    EXPECT_EQ(liveBlocks(), before);
    // The pointer is used only as a key here; the memory behind it is already gone.
    EXPECT_EQ(blockAt(block).state, BlockState::freed);
}

INSTANTIATE_TEST_SUITE_P(Table, EveryAllocationFunction, ::testing::ValuesIn(kAllocations),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // parameter names: "realloc of null" becomes realloc_of_null and
                                 // "new[]" becomes new__. Names in the table must stay distinct
                                 // after this replacement.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(PanelAllocations, CountsOnlyWhatIsAllocatedInThePanelsTurn) {
    const std::size_t before = liveBlocks();
    std::unique_ptr<std::string> host(new std::string(100, 'h'));
    char* panel = nullptr;
    char* hostInside = nullptr;
    {
        PanelTurn turn;
        panel = static_cast<char*>(std::malloc(40));
        // Opened inside the panel's turn, it takes the following allocation out of the count.
        // Being declared later it is also destroyed first, so the two turns end in nested order.
        HostTurn hostTurn;
        hostInside = new char[40];
    }
    EXPECT_EQ(liveBlocks(), before + 1);
    EXPECT_EQ(blockAt(panel).state, BlockState::live);
    // A host block is unknown, not freed: the accounting holds no record of it at all.
    EXPECT_EQ(blockAt(hostInside).state, BlockState::unknown);
    EXPECT_EQ(blockAt(host.get()).state, BlockState::unknown);
    void (*volatile release)(void*) = freeBlock;
    // Freed outside any panel turn, yet the count still drops: a free is matched by the block's
    // address, not by whose turn it is.
    release(panel);
    delete[] hostInside;
    EXPECT_EQ(liveBlocks(), before);
}

TEST(PanelAllocations, ABlockMovedByReallocIsFreedAndItsSuccessorLive) {
    const std::size_t before = liveBlocks();
    void* (*volatile reallocate)(void*, std::size_t) = std::realloc;
    void* first = nullptr;
    void* moved = nullptr;
    {
        PanelTurn turn;
        first = std::malloc(8);
        // Held, so that the block cannot grow where it is.
        void* after = std::malloc(8);
        moved = reallocate(first, 100000);
        std::free(after);
    }
    ASSERT_NE(moved, nullptr);
    // The test proves something only if the block really moved, so a block grown in place stops it
    // here.
    ASSERT_NE(moved, first);
    EXPECT_EQ(blockAt(first).state, BlockState::freed);
    EXPECT_EQ(blockAt(moved).size, 100000u);
    // Two panel blocks were made and one was freed; the move itself must leave the number
    // unchanged, with the old address dropped as the new one is added.
    EXPECT_EQ(liveBlocks(), before + 1);
    {
        // Gone, whether the allocator gives back nothing or a block of no bytes.
        PanelTurn turn;
        std::free(reallocate(moved, 0));
    }
    EXPECT_EQ(liveBlocks(), before);
}

// Addresses the accounting is told of directly, as the allocation functions
// tell it, so that which address comes back is no matter of the allocator.
char fakeBlocks[kFreedBlocksKept + 2];

TEST(PanelAllocations, CallsABlockFreedOnlyWhileItsAddressIsNotAllocatedAgain) {
    void* block = &fakeBlocks[0];
    {
        PanelTurn turn;
        noteAllocated(block, 1);
        noteFreed(block);
    }
    EXPECT_EQ(blockAt(block).state, BlockState::freed);
    // The host's own allocation at that address: the panel's block is gone.
    noteAllocated(block, 1);
    EXPECT_EQ(blockAt(block).state, BlockState::unknown);
    // Freeing the host's block must not bring back the freed state that the panel's earlier block
    // had at this address.
    noteFreed(block);
    EXPECT_EQ(blockAt(block).state, BlockState::unknown);
}

TEST(PanelAllocations, RemembersTheMostRecentlyFreedBlocks) {
    {
        PanelTurn turn;
        // Each address is freed before the next is noted, so the order of the array is the order
        // of freeing, oldest first.
        for (char& block : fakeBlocks) {
            noteAllocated(&block, 1);
            noteFreed(&block);
        }
    }
    const std::size_t total = sizeof fakeBlocks;
    // With kFreedBlocksKept + 2 addresses, this index is 2, the oldest block still remembered.
    // Index 1, checked next, is the newest one forgotten.
    EXPECT_EQ(blockAt(&fakeBlocks[total - kFreedBlocksKept]).state, BlockState::freed);
    EXPECT_EQ(blockAt(&fakeBlocks[total - kFreedBlocksKept - 1]).state, BlockState::unknown);
    EXPECT_EQ(blockAt(&fakeBlocks[total - 1]).state, BlockState::freed);
}

TEST(PanelAllocations, SeesABlockOfThePanelsFreedOnAnotherThread) {
    const std::size_t before = liveBlocks();
    char* block = nullptr;
    {
        PanelTurn turn;
        block = new char[8];
    }
    // The join comes before the checks, so the free has happened and its effect on the count is
    // visible to this thread.
    std::thread([block] { delete[] block; }).join();
    EXPECT_EQ(liveBlocks(), before);
    EXPECT_EQ(blockAt(block).state, BlockState::freed);
}

TEST(PanelAllocations, AnotherThreadsBlocksStayOutOfThePanelsTable) {
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<void*> last{nullptr};
    // The worker allocates and frees all the time the panel's turn lasts.
    std::thread worker([&] {
        void* (*volatile allocate)(std::size_t) = std::malloc;
        // Holds the worker back until the panel's turn has begun, so that its allocations overlap
        // that turn.
        while (!go) {
            std::this_thread::yield();
        }
        while (!stop) {
            std::free(allocate(32));
        }
        // Left allocated on purpose: its address can then be looked up after the join, and the
        // main thread frees it.
        last = allocate(32);
    });
    // The vector takes its storage before the baseline and the turn, so only the 5000 blocks it
    // will point to are counted.
    std::vector<char*> panel(5000);
    const std::size_t before = liveBlocks();
    {
        PanelTurn turn;
        go = true;
        for (char*& block : panel) {
            block = new char[16];
        }
        stop = true;
        // Joined inside the turn, so the worker's last allocation too is made while the panel's
        // turn lasts on this thread.
        worker.join();
    }
    EXPECT_EQ(liveBlocks(), before + panel.size());
    EXPECT_EQ(blockAt(last.load()).state, BlockState::unknown);
    std::free(last.load());
    for (char* block : panel) {
        delete[] block;
    }
    EXPECT_EQ(liveBlocks(), before);
}

}  // namespace
}  // namespace vorn::kit::allocations
