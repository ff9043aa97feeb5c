// The accounting of the panel's blocks, through this program's own
// allocation functions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/panel_allocations.h"

namespace vorn::kit::allocations {
namespace {

TEST(PanelAllocations, CountsOnlyWhatIsAllocatedInThePanelsTurn) {
    ASSERT_TRUE(counting());
    const std::size_t before = liveBlocks();
    std::unique_ptr<std::string> host(new std::string(100, 'h'));
    char* panel = nullptr;
    char* hostInside = nullptr;
    {
        PanelTurn turn;
        panel = new char[40];
        HostTurn hostTurn;
        hostInside = new char[40];
    }
    EXPECT_EQ(liveBlocks(), before + 1);
    const BlockFacts live = blockAt(panel);
    EXPECT_EQ(live.state, BlockState::live);
    EXPECT_EQ(live.size, 40u);
    EXPECT_EQ(blockAt(hostInside).state, BlockState::unknown);
    EXPECT_EQ(blockAt(host.get()).state, BlockState::unknown);

    // The panel frees its block where the host does not see it.
    void (*volatile panelFrees)(char*) = [](char* block) { delete[] block; };
    panelFrees(panel);
    delete[] hostInside;
    EXPECT_EQ(liveBlocks(), before);
    EXPECT_EQ(blockAt(panel).state, BlockState::freed);
}

TEST(PanelAllocations, KeepsManyBlocksApartAndFreesThemInAnyOrder) {
    const std::size_t before = liveBlocks();
    std::vector<int*> blocks;
    blocks.reserve(5000);
    {
        PanelTurn turn;
        for (int i = 0; i < 5000; ++i) {
            blocks.push_back(new int(i));
        }
    }
    EXPECT_EQ(liveBlocks(), before + 5000);
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        delete blocks[i];
    }
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        ASSERT_EQ(blockAt(blocks[i]).state, BlockState::live) << i;
        delete blocks[i];
    }
    EXPECT_EQ(liveBlocks(), before);
}

}  // namespace
}  // namespace vorn::kit::allocations
