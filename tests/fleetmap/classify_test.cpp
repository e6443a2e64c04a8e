// ID classification: the answers without a map, inside and outside one block, the
// later block winning where blocks overlap, and the check of a rule's expectation.
#include <gtest/gtest.h>

#include "fleetmap/fleetmap.h"

namespace {

constexpr FleetBlock block_a_0 = {0x0000, 0x1FFF, 'A', 0, 0xFFF0, 0xFFCF, 0x0030, 4};
constexpr FleetBlock block_a_1 = {0x2000, 0x3FFF, 'A', 0, 0xFFF0, 0xFFCF, 0x0030, 4};
constexpr FleetBlock block_q = {0x0000, 0xFFFF, 'Q', 3, 0xF000, 0x0FFF, 0xF000, 12};

class FleetClassify : public ::testing::Test {
protected:
    void define(std::initializer_list<FleetBlock> blocks) {
        for (const FleetBlock& block : blocks) map.blocks[map.count++] = block;
    }
    const FleetBlock* find(std::uint16_t id) const { return find_fleet_block(map, id); }

    FleetMap map;
};

TEST_F(FleetClassify, WithoutAMapNoIdLiesInABlock) {
    for (std::uint16_t id : {0x0000, 0x1234, 0xFFFF}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(find(id), nullptr);
    }
    EXPECT_EQ(fleet_subfleet_part(map, 0x1234), 0x1230);
    EXPECT_EQ(id_without_subfleet(map, 0x1234), 0x1234);
    EXPECT_EQ(subfleet_number(map, 0x1234), 0);
}

TEST_F(FleetClassify, OneBlockSplitsItsIdsAndBothEndsCountAsInside) {
    define({block_a_0});
    EXPECT_EQ(fleet_subfleet_part(map, 0x1234), 0x1230);
    EXPECT_EQ(id_without_subfleet(map, 0x1234), 0x1204);
    EXPECT_EQ(subfleet_number(map, 0x1234), 3);
    EXPECT_EQ(find(0x1234), &map.blocks[0]);

    EXPECT_EQ(find(0x0000), &map.blocks[0]);
    EXPECT_EQ(find(0x1FFF), &map.blocks[0]);
    EXPECT_EQ(find(0x2000), nullptr);
    // Outside the block the answers fall back to the no-map ones.
    EXPECT_EQ(fleet_subfleet_part(map, 0x2345), 0x2340);
    EXPECT_EQ(id_without_subfleet(map, 0x2345), 0x2345);
    EXPECT_EQ(subfleet_number(map, 0x2345), 0);
}

TEST_F(FleetClassify, WholeSpaceBlockHoldsZeroAndFFFF) {
    define({block_q});
    EXPECT_NE(find(0x0000), nullptr);
    EXPECT_NE(find(0xFFFF), nullptr);
    EXPECT_EQ(subfleet_number(map, 0xABCD), 0xA);
    EXPECT_EQ(id_without_subfleet(map, 0xABCD), 0x0BCD);
}

// Guards the search order: a later, narrower block overrides the wide one before it.
TEST_F(FleetClassify, LaterBlockWinsWhereBlocksOverlap) {
    define({block_q, block_a_1});
    ASSERT_NE(find(0x2100), nullptr);
    EXPECT_EQ(find(0x2100)->size_letter, 'A');
    EXPECT_EQ(subfleet_number(map, 0x2130), 3);
    ASSERT_NE(find(0x4000), nullptr);
    EXPECT_EQ(find(0x4000)->size_letter, 'Q');
    ASSERT_NE(find(0x1FFF), nullptr);
    EXPECT_EQ(find(0x1FFF)->size_letter, 'Q');
}

TEST_F(FleetClassify, OnlyFailedExpectationsDisagree) {
    define({block_a_1});
    const struct {
        std::uint16_t id;
        char kind;
        bool mismatch;
    } cases[] = {
        {0x2100, 'j', false}, {0x2100, 'o', false}, {0x2100, 'k', true}, {0x2100, 'p', true},
        {0x4100, 'j', true},  {0x4100, 'o', true},  {0x4100, 'k', false}, {0x4100, 'p', false},
        {0xE000, 'j', true},  {0x3FFF, 'k', true},  {0x2100, 'q', false}, {0x4100, 'd', false},
        {0x4100, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + " " + std::to_string(c.id));
        EXPECT_EQ(id_disagrees_with_map(map, c.id, static_cast<std::uint16_t>(c.kind)), c.mismatch);
    }
    // The note names the ID's block, B0 to B7.
    EXPECT_EQ(mismatch_block_of(0x4100), 2);
    EXPECT_EQ(mismatch_block_of(0xE100), 7);
}

}  // namespace
