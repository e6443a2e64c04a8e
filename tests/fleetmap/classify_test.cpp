// ID classification: the answers without a map, inside and outside one block, the
// later block winning where blocks overlap, and check_id_kind's expectations.
#include <gtest/gtest.h>

#include "fleetmap/fleetmap.h"

namespace {

constexpr FleetBlock block_a_0 = {0x0000, 0x1FFF, 'A', 0, 0xFFF0, 0xFFCF, 0x0030, 4};
constexpr FleetBlock block_a_1 = {0x2000, 0x3FFF, 'A', 0, 0xFFF0, 0xFFCF, 0x0030, 4};
constexpr FleetBlock block_q = {0x0000, 0xFFFF, 'Q', 3, 0xF000, 0x0FFF, 0xF000, 12};

class FleetClassify : public ::testing::Test {
protected:
    void SetUp() override { fleetmap_reset_state(); }
    void TearDown() override { fleetmap_reset_state(); }

    static void define(std::initializer_list<FleetBlock> blocks) {
        for (const FleetBlock& block : blocks) fleet_map.blocks[fleet_map.count++] = block;
    }
};

TEST_F(FleetClassify, WithoutAMapNoIdLiesInABlock) {
    for (std::uint16_t id : {0x0000, 0x1234, 0xFFFF}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(find_fleet_block(id), 2);
        EXPECT_EQ(current_fleet_block, nullptr);
    }
    EXPECT_EQ(fleet_subfleet_part(0x1234), 0x1230);
    EXPECT_EQ(id_without_subfleet(0x1234), 0x1234);
    EXPECT_EQ(subfleet_number(0x1234), 0);
}

TEST_F(FleetClassify, OneBlockSplitsItsIdsAndBothEndsCountAsInside) {
    define({block_a_0});
    EXPECT_EQ(fleet_subfleet_part(0x1234), 0x1230);
    EXPECT_EQ(id_without_subfleet(0x1234), 0x1204);
    EXPECT_EQ(subfleet_number(0x1234), 3);
    EXPECT_EQ(current_fleet_block, &fleet_map.blocks[0]);

    EXPECT_EQ(find_fleet_block(0x0000), 1);
    EXPECT_EQ(find_fleet_block(0x1FFF), 1);
    EXPECT_EQ(find_fleet_block(0x2000), 2);
    EXPECT_EQ(current_fleet_block, nullptr);
    // Outside the block the answers fall back to the no-map ones.
    EXPECT_EQ(fleet_subfleet_part(0x2345), 0x2340);
    EXPECT_EQ(id_without_subfleet(0x2345), 0x2345);
    EXPECT_EQ(subfleet_number(0x2345), 0);
}

TEST_F(FleetClassify, WholeSpaceBlockHoldsZeroAndFFFF) {
    define({block_q});
    EXPECT_EQ(find_fleet_block(0x0000), 1);
    EXPECT_EQ(find_fleet_block(0xFFFF), 1);
    EXPECT_EQ(subfleet_number(0xABCD), 0xA);
    EXPECT_EQ(id_without_subfleet(0xABCD), 0x0BCD);
}

// Guards the search order: a later, narrower block overrides the wide one before it.
TEST_F(FleetClassify, LaterBlockWinsWhereBlocksOverlap) {
    define({block_q, block_a_1});
    ASSERT_EQ(find_fleet_block(0x2100), 1);
    EXPECT_EQ(current_fleet_block->size_letter, 'A');
    EXPECT_EQ(subfleet_number(0x2130), 3);
    ASSERT_EQ(find_fleet_block(0x4000), 1);
    EXPECT_EQ(current_fleet_block->size_letter, 'Q');
    ASSERT_EQ(find_fleet_block(0x1FFF), 1);
    EXPECT_EQ(current_fleet_block->size_letter, 'Q');
}

TEST_F(FleetClassify, CheckIdKindRecordsOnlyFailedExpectations) {
    define({block_a_1});
    const struct {
        std::uint16_t id;
        char kind;
        bool mismatch;
    } cases[] = {
        {0x2100, 'j', false}, {0x2100, 'o', false}, {0x2100, 'k', true}, {0x2100, 'p', true},
        {0x4100, 'j', true},  {0x4100, 'o', true},  {0x4100, 'k', false}, {0x4100, 'p', false},
        {0xE000, 'j', true},  {0x3FFF, 'k', true},  {0x2100, 'q', false}, {0x4100, 'd', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + " " + std::to_string(c.id));
        fleet_mismatch_seen = 0;
        mismatch_block = -1;
        check_id_kind(c.id, static_cast<std::uint16_t>(c.kind));
        EXPECT_EQ(fleet_mismatch_seen != 0, c.mismatch);
        EXPECT_EQ(mismatch_block, c.mismatch ? c.id >> 13 : -1);
    }
}

TEST_F(FleetClassify, LaterMismatchOverwritesTheBlockNumber) {
    define({block_a_1});
    check_id_kind(0x4100, 'j');
    check_id_kind(0xE100, 'o');
    EXPECT_EQ(mismatch_block, 7);
    check_id_kind(0x2100, 'j');  // a met expectation leaves the pending note alone
    EXPECT_EQ(mismatch_block, 7);
}

TEST_F(FleetClassify, UncheckedKindsMakeNoSearch) {
    define({block_a_1});
    ASSERT_EQ(find_fleet_block(0x2100), 1);
    const FleetBlock* before = current_fleet_block;
    check_id_kind(0x4100, 'q');
    check_id_kind(0x4100, 0);
    EXPECT_EQ(current_fleet_block, before);
    check_id_kind(0x4100, 'k');  // a checked kind searches
    EXPECT_EQ(current_fleet_block, nullptr);
}

TEST_F(FleetClassify, ResetEmptiesTheMapAndClearsTheNotes) {
    define({block_a_0});
    check_id_kind(0x0100, 'k');
    known_channels[0] = 5;
    fleetmap_reset_state();
    EXPECT_EQ(fleet_map.count, 0);
    EXPECT_EQ(fleet_mismatch_seen, 0);
    EXPECT_EQ(mismatch_block, -1);
    EXPECT_EQ(current_fleet_block, nullptr);
    EXPECT_EQ(known_channels[0], 0);
}

}  // namespace
