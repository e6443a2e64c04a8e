// The field test and the rule search: kind codes, ranges, the table choice, the
// status conditions, nibble tests, the kind mask and the two counters.
#include <algorithm>
#include <utility>
#include <vector>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"
#include "fleetmap/fleetmap.h"

namespace {

using decode_test::BoundFixture;

// The field test reads the kinds and the map of a decode pass.
class FieldMatches : public BoundFixture {};

TEST_F(FieldMatches, KindCodesLiteralsAndRanges) {
    const struct {
        const char* name;
        std::uint16_t value, test, high;
        bool expected;
    } cases[] = {
        {"0 passes anything, whatever bound", 0xFFFF, KIND_ANY, 0x1234, true},
        {"d passes anything", 0x1000, KIND_D, 0, true},
        {"e passes 0", 0, KIND_E, 0, true},
        {"e rejects 1", 1, KIND_E, 0, false},
        {"f channel", 0x2F7, KIND_F, 0, true},
        {"f not a channel", 0x2F8, KIND_F, 0, false},
        {"f rejects a marker", CMD_GAP, KIND_F, 0, false},
        {"g top", 0x17B, KIND_G, 0, true},
        {"g one past", 0x17C, KIND_G, 0, false},
        {"h bottom", 0x17C, KIND_H, 0, true},
        {"h top", 0x2F7, KIND_H, 0, true},
        {"h one past", 0x2F8, KIND_H, 0, false},
        {"h one below", 0x17B, KIND_H, 0, false},
        {"i valid", 0x0001, KIND_I, 0, true},
        {"i rejects 0", 0x0000, KIND_I, 0, false},
        {"p rejects FFFF", 0xFFFF, KIND_P, 0, false},
        {"q rejects 1FC0", 0x1FC0, KIND_Q, 0, false},
        {"r rejects 1FFF", 0x1FFF, KIND_R, 0, false},
        {"n passes 1FBF", 0x1FBF, KIND_N, 0, true},
        {"o passes 2000", 0x2000, KIND_O, 0, true},
        {"j, k pass FFFE", 0xFFFE, KIND_K, 0, true},
        {"l with no block passes a valid ID", 0x2A5C, KIND_L, 0, true},
        {"l rejects an invalid ID", 0x1FC5, KIND_L, 0, false},
        {"m bottom", 0x1001, KIND_M, 0, true},
        {"m one below", 0x1000, KIND_M, 0, false},
        {"m top", 0x1FBF, KIND_M, 0, true},
        {"m one past", 0x1FC0, KIND_M, 0, false},
        {"308 passes 308", 0x308, KIND_308, 0, true},
        {"308 passes 321", 0x321, KIND_308, 0, true},
        {"308 rejects 309", 0x309, KIND_308, 0, false},
        {"literal exact", 0x3B0, 0x3B0, 0, true},
        {"literal exact, other value", 0x3B1, 0x3B0, 0, false},
        {"range low end", 0x2000, 0x2000, 0x3FFF, true},
        {"range high end", 0x3FFF, 0x2000, 0x3FFF, true},
        {"range one past", 0x4000, 0x2000, 0x3FFF, false},
        {"range one below", 0x1FFF, 0x2000, 0x3FFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(field_matches(setup, c.value, c.test, c.high), c.expected);
    }
}

TEST_F(FieldMatches, KindLRejectsAnIdInsideABlock) {
    fleet_map.count = 1;
    fleet_map.blocks[0] = FleetBlock{0x2000, 0x3FFF, 'B', 0, 0xFFE0, 0xFF1F, 0x00E0, 5};
    EXPECT_FALSE(field_matches(setup, 0x2A5C, KIND_L, 0));
    EXPECT_TRUE(field_matches(setup, 0x4A5C, KIND_L, 0));
    EXPECT_TRUE(field_matches(setup, 0x2A5C, KIND_I, 0));
    fleet_map.count = 0;
}

// The search runs each test from a range the index made of it; for every test of
// both tables, and the table above, it must pass exactly the values field_matches
// passes, under every kind mask and with and without a fleet block.
TEST_F(FieldMatches, TheSearchsRangesPassWhatTheTestsPass) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> tests = {
        {KIND_ANY, 0x1234}, {KIND_D, 0}, {KIND_E, 0}, {KIND_F, 0}, {KIND_G, 0}, {KIND_H, 0}, {KIND_I, 0},
        {KIND_J, 0}, {KIND_K, 0}, {KIND_L, 0}, {KIND_M, 0}, {KIND_N, 0}, {KIND_O, 0}, {KIND_P, 0},
        {KIND_Q, 0}, {KIND_R, 0}, {KIND_308, 0}, {0x3B0, 0}, {0x2000, 0x3FFF}, {0xFFFF, 0}};
    for (const auto* table : {&main_rules[0], &pair_rules[0]}) {
        for (const RuleRow* row = table; row->cmd_test != 0; ++row) {
            tests.emplace_back(row->cmd_test, row->cmd_high);
            tests.emplace_back(row->next_cmd_test, row->next_cmd_high);
            tests.emplace_back(row->id_test, row->id_high);
            tests.emplace_back(row->next_id_test, row->next_id_high);
        }
    }
    std::sort(tests.begin(), tests.end());
    tests.erase(std::unique(tests.begin(), tests.end()), tests.end());
    for (const bool with_block : {false, true}) {
        fleet_map.count = with_block ? 1 : 0;
        fleet_map.blocks[0] = FleetBlock{0x2000, 0x3FFF, 'B', 0, 0xFFE0, 0xFF1F, 0x00E0, 5};
        for (const std::uint16_t mask : {SYSKIND_ALL, SYSKIND_0, SYSKIND_1, SYSKIND_2, SYSKIND_3, SYSKIND_4,
                                         static_cast<std::uint16_t>(SYSKIND_3 | SYSKIND_4)}) {
            setup.kind_mask = mask;
            for (const auto& [test, high] : tests) {
                int disagreements = 0;
                for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
                    const auto v = static_cast<std::uint16_t>(value);
                    if (range_test_matches(setup, v, test, high) != field_matches(setup, v, test, high)) {
                        if (++disagreements <= 3) {
                            ADD_FAILURE() << "test " << test << " high " << high << " mask " << mask << " block "
                                          << with_block << ": value " << value;
                        }
                    }
                }
            }
        }
    }
    fleet_map.count = 0;
    setup.kind_mask = SYSKIND_ALL;
}

TEST(IsChannel, RangesFollowTheKindMask) {
    const struct {
        std::uint16_t mask, value;
        bool expected;
    } cases[] = {
        {SYSKIND_ALL, 0x000, true},  {SYSKIND_ALL, 0x2F7, true},  {SYSKIND_ALL, 0x2F8, false},
        {SYSKIND_ALL, 0x32E, false}, {SYSKIND_ALL, 0x32F, true},  {SYSKIND_ALL, 0x33F, true},
        {SYSKIND_ALL, 0x340, false}, {SYSKIND_ALL, 0x3BD, false}, {SYSKIND_ALL, 0x3BE, true},
        {SYSKIND_ALL, 0x3BF, false}, {SYSKIND_ALL, 0x3C0, false}, {SYSKIND_ALL, 0x3C1, true},
        {SYSKIND_ALL, 0x3FE, true},  {SYSKIND_ALL, 0x3FF, false},
        // Kind 3 alone (or nothing left) has the narrower plan.
        {SYSKIND_3, 0x1DE, true},    {SYSKIND_3, 0x1DF, false},   {SYSKIND_3, 0x3BE, false},
        {SYSKIND_3, 0x32F, false},   {0, 0x1DE, true},            {0, 0x1DF, false},
        // Any other kind still possible keeps the wide plan.
        {SYSKIND_3 | SYSKIND_0, 0x1DF, true}, {SYSKIND_3 | SYSKIND_4, 0x3BE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mask " << c.mask << ", value " << c.value);
        EXPECT_EQ(is_channel(c.value, c.mask), c.expected);
    }
}

class FindRuleTest : public BoundFixture {
protected:
    void set_words(std::uint16_t cmd, std::uint16_t id, std::uint16_t status, std::uint16_t next_cmd,
                          std::uint16_t next_id, std::uint16_t next_status) {
        state.window.cur = Osw{cmd, id, status, GAP_NONE, 0};
        state.window.next = Osw{next_cmd, next_id, next_status, GAP_NONE, 0};
    }
    // The row index found, -1 for none, and what the search cost.
    struct Found {
        long main_row;
        long pair_row;
        std::uint64_t lookups;
    };
    Found search() {
        const std::uint64_t searches = facts.osw_search_count;
        const std::uint64_t lookups = facts.table_lookup_count;
        const RuleRow* row = find_rule(state);
        EXPECT_EQ(facts.osw_search_count, searches + 1);
        Found f{-1, -1, facts.table_lookup_count - lookups};
        if (row != nullptr && row >= main_rules && row < main_rules + MAIN_RULE_COUNT) f.main_row = row - main_rules;
        if (row != nullptr && row >= pair_rules && row < pair_rules + PAIR_RULE_COUNT) f.pair_row = row - pair_rules;
        return f;
    }
};

TEST_F(FindRuleTest, CountersFollowTheLinearScan) {
    // Row 0 of the main table: one row examined.
    set_words(0x3C0, 0x2000, STATUS_GROUP, CMD_GAP, 0, 0);
    Found f = search();
    EXPECT_EQ(f.main_row, 0);
    EXPECT_EQ(f.lookups, 1u);
    // No match: every row of the main table examined.
    set_words(0x3FF, 0x1234, STATUS_GROUP, 0x3B0, 0, 0);
    f = search();
    EXPECT_EQ(f.main_row, -1);
    EXPECT_EQ(f.lookups, MAIN_RULE_COUNT);
    // The last row of the pair table.
    set_words(0x308, 0x1234, STATUS_GROUP, 0x30B, 0xFFFE, STATUS_INDIVIDUAL);
    f = search();
    EXPECT_EQ(f.pair_row, 75);
    EXPECT_EQ(f.lookups, PAIR_RULE_COUNT);
    // A match at row k costs k + 1.
    set_words(0x3B0, 0x1234, STATUS_INDIVIDUAL, CMD_GAP, 0, 0);
    f = search();
    EXPECT_EQ(f.main_row, 82);
    EXPECT_EQ(f.lookups, 83u);
}

// Long captures pass 2^32 rows examined; the counters must carry on past it.
TEST_F(FindRuleTest, CountersCarryPast32Bits) {
    facts.osw_search_count = 0xFFFFFFFF;
    facts.table_lookup_count = 0xFFFFFFFF - 10;
    set_words(0x3FF, 0x1234, STATUS_GROUP, 0x3B0, 0, 0);
    find_rule(state);
    EXPECT_EQ(facts.osw_search_count, 0x100000000u);
    EXPECT_EQ(facts.table_lookup_count, 0xFFFFFFFFu - 10 + MAIN_RULE_COUNT);
}

TEST_F(FindRuleTest, TableChoiceNeedsTheExactPair) {
    // 0x321 before 0x30B is searched in the main table, where nothing passes it.
    set_words(0x321, 0x1234, STATUS_GROUP, 0x30B, 0x2020, STATUS_GROUP);
    Found f = search();
    EXPECT_EQ(f.main_row, -1);
    EXPECT_EQ(f.pair_row, -1);
    EXPECT_EQ(f.lookups, MAIN_RULE_COUNT);
    // A 0x308 kind test passes 0x321 as well (main row 40).
    set_words(0x321, 0x1234, STATUS_GROUP, 0x31D, 0x0001, STATUS_GROUP);
    EXPECT_EQ(search().main_row, 40);
}

TEST_F(FindRuleTest, FirstPassingRowWins) {
    // Pair row 7 covers 0x2000..0x2018, but rows 5 and 6 take 0x2000 and 0x2008.
    set_words(0x308, 0x1234, STATUS_GROUP, 0x30B, 0x2000, STATUS_GROUP);
    EXPECT_EQ(search().pair_row, 5);
    set_words(0x308, 0x1234, STATUS_GROUP, 0x30B, 0x2008, STATUS_GROUP);
    EXPECT_EQ(search().pair_row, 6);
    set_words(0x308, 0x1234, STATUS_GROUP, 0x30B, 0x2001, STATUS_GROUP);
    EXPECT_EQ(search().pair_row, 7);
    // A channel word with an ID of 0x1Fxx or 0xFFFF is caught by its literal rows.
    set_words(0x100, 0x1F05, STATUS_INDIVIDUAL, CMD_GAP, 0, 0);
    EXPECT_EQ(search().main_row, 48);
    set_words(0x100, 0xFFFF, STATUS_GROUP, CMD_GAP, 0, 0);
    EXPECT_EQ(search().main_row, 49);
}

TEST_F(FindRuleTest, StatusConditions) {
    // Code 4 on a two-word row: the same group flag, else the search goes on to row 75.
    set_words(0x308, 0x2A5C, STATUS_GROUP, 0x30B, 0x2805, STATUS_GROUP);
    EXPECT_EQ(search().pair_row, 29);
    set_words(0x308, 0x2A5C, STATUS_INDIVIDUAL, 0x30B, 0x2805, STATUS_INDIVIDUAL);
    EXPECT_EQ(search().pair_row, 29);
    set_words(0x308, 0x2A5C, STATUS_GROUP, 0x30B, 0x2805, STATUS_INDIVIDUAL);
    EXPECT_EQ(search().pair_row, 75);
    // Code 4 on a one-word row always passes (main row 0 in either flag).
    set_words(0x3C0, 0x2000, STATUS_INDIVIDUAL, CMD_GAP, 0, 0);
    EXPECT_EQ(search().main_row, 0);
    // Code 3 on a one-word row: cur group (main row 1).
    set_words(0x3C0, 0x4000, STATUS_GROUP, CMD_GAP, 0, 0);
    EXPECT_EQ(search().main_row, 1);
    set_words(0x3C0, 0x4000, STATUS_INDIVIDUAL, CMD_GAP, 0, 0);
    EXPECT_EQ(search().main_row, -1);
    // Code 0 on a two-word row: both individual (pair row 0), else no other row for
    // 0x0320 up to row 75.
    set_words(0x308, 0x1234, STATUS_INDIVIDUAL, 0x30B, 0x0320, STATUS_INDIVIDUAL);
    EXPECT_EQ(search().pair_row, 0);
    set_words(0x308, 0x1234, STATUS_INDIVIDUAL, 0x30B, 0x0320, STATUS_GROUP);
    EXPECT_EQ(search().pair_row, 75);
}

TEST_F(FindRuleTest, StatusCodesOneAndTwoOnTwoWordRows) {
    // Rows 9 and 10 differ only in codes 3 and 1: cur individual, next group is row 10.
    setup.kind_mask = SYSKIND_4;
    set_words(0x010, 0x2A5C, STATUS_GROUP, 0x200, 0x2A60, STATUS_GROUP);
    EXPECT_EQ(search().main_row, 9);
    set_words(0x010, 0x2A5C, STATUS_INDIVIDUAL, 0x200, 0x2A60, STATUS_GROUP);
    EXPECT_EQ(search().main_row, 10);
    // Code 2: cur group, next individual, first ID 0 (row 12).
    set_words(0x010, 0x0000, STATUS_GROUP, 0x200, 0x2A60, STATUS_INDIVIDUAL);
    EXPECT_EQ(search().main_row, 12);
}

TEST_F(FindRuleTest, NibbleTests) {
    setup.kind_mask = SYSKIND_0;
    // next.id & 0xF (main rows 16, 17, then 18 for any other nibble).
    set_words(0x308, 0x0000, STATUS_GROUP, 0x100, 0x2A50, STATUS_GROUP);
    EXPECT_EQ(search().main_row, 16);
    set_words(0x308, 0x0000, STATUS_GROUP, 0x100, 0x2A57, STATUS_GROUP);
    EXPECT_EQ(search().main_row, 17);
    set_words(0x308, 0x0000, STATUS_GROUP, 0x100, 0x2A55, STATUS_GROUP);
    EXPECT_EQ(search().main_row, 18);
    // cur.id & 0xF (pair rows 10, 11, 12).
    set_words(0x308, 0x2A50, STATUS_GROUP, 0x30B, 0x2021, STATUS_GROUP);
    EXPECT_EQ(search().pair_row, 10);
    set_words(0x308, 0x2A57, STATUS_GROUP, 0x30B, 0x2021, STATUS_GROUP);
    EXPECT_EQ(search().pair_row, 11);
    set_words(0x308, 0x2A51, STATUS_GROUP, 0x30B, 0x2021, STATUS_GROUP);
    EXPECT_EQ(search().pair_row, 12);
}

TEST_F(FindRuleTest, SubfleetNibbleTestUsesTheFleetMap) {
    setup.kind_mask = SYSKIND_0;
    fleet_map.count = 1;
    fleet_map.blocks[0] = FleetBlock{0x2000, 0x3FFF, 'B', 0, 0xFFE0, 0xFF1F, 0x00E0, 5};
    // Subfleet 1, 2 of cur.id for 0x30C (main rows 58, 59); others fall to row 63.
    set_words(0x30C, 0x2A20, STATUS_GROUP, CMD_GAP, 0, 0);
    EXPECT_EQ(search().main_row, 58);
    set_words(0x30C, 0x2A40, STATUS_GROUP, CMD_GAP, 0, 0);
    EXPECT_EQ(search().main_row, 59);
    set_words(0x30C, 0x2AA0, STATUS_GROUP, CMD_GAP, 0, 0);
    EXPECT_EQ(search().main_row, 63);
}

TEST_F(FindRuleTest, KindMaskRestrictsRows) {
    // Row 8 ('h' channel, 'k' group ID) applies to kind 4 only.
    set_words(0x200, 0x2A5C, STATUS_GROUP, CMD_GAP, 0, 0);
    setup.kind_mask = SYSKIND_4;
    EXPECT_EQ(search().main_row, 8);
    // Under kind 1 the same word is a late-entry channel update (row 7).
    setup.kind_mask = SYSKIND_1;
    EXPECT_EQ(search().main_row, 7);
}

}  // namespace
