// The indexed rule search against a scan of the tables from the top: the same row
// and the same counts, for every command value, every kind mask, with and without a
// fleet map, and many windows around the values where some test changes its mind.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"
#include "decode/rule_index.h"
#include "fleetmap/fleetmap.h"
#include "support/rule_scan.h"

namespace {

using decode_test::BoundFixture;
using rule_scan::Result;
using rule_scan::scan_from_the_top;

// ===== Values worth trying =====

std::vector<std::uint16_t> sorted_once(std::vector<std::uint16_t> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Each literal test value and range end of a field, and the values beside them.
std::vector<std::uint16_t> values_around_tests(std::uint16_t RuleRow::*test, std::uint16_t RuleRow::*high) {
    std::vector<std::uint16_t> found;
    auto add_around = [&](unsigned v) {
        for (unsigned near : {v - 1, v, v + 1}) found.push_back(static_cast<std::uint16_t>(near));
    };
    for (const RuleRow* table : {main_rules, pair_rules}) {
        for (const RuleRow* row = table; row->cmd_test != 0; ++row) {
            add_around(row->*test);
            if (row->*high != 0) add_around(row->*high);
        }
    }
    return found;
}

// IDs at the edges of the kind codes, of the blocks below and of the nibble values.
std::vector<std::uint16_t> interesting_ids() {
    std::vector<std::uint16_t> ids = values_around_tests(&RuleRow::id_test, &RuleRow::id_high);
    const std::vector<std::uint16_t> next_ids = values_around_tests(&RuleRow::next_id_test, &RuleRow::next_id_high);
    ids.insert(ids.end(), next_ids.begin(), next_ids.end());
    for (unsigned v : {0x0000u, 0x0001u, 0x0007u, 0x0008u, 0x0009u, 0x000Au, 0x000Bu, 0x000Fu, 0x1000u, 0x1001u,
                       0x1FBFu, 0x1FC0u, 0x1FFFu, 0x2000u, 0x3FFFu, 0x4000u, 0x5FFFu, 0x6000u, 0x7FFFu, 0x8000u,
                       0xC000u, 0xFFFEu, 0xFFFFu}) {
        ids.push_back(static_cast<std::uint16_t>(v));
    }
    // Subfleet numbers 0 to 15 of the 0x2000 block, and a few members each.
    for (unsigned subfleet = 0; subfleet < 16; ++subfleet) {
        ids.push_back(static_cast<std::uint16_t>(0x2000 | subfleet << 8 | 0x05));
        ids.push_back(static_cast<std::uint16_t>(0x2000 | subfleet << 8 | 0xF7));
    }
    return sorted_once(ids);
}

// Commands where some command test of a table changes its mind, the channel plans'
// edges, and the markers a window slot can hold.
std::vector<std::uint16_t> interesting_commands() {
    std::vector<std::uint16_t> cmds = values_around_tests(&RuleRow::cmd_test, &RuleRow::cmd_high);
    const std::vector<std::uint16_t> next_cmds = values_around_tests(&RuleRow::next_cmd_test, &RuleRow::next_cmd_high);
    cmds.insert(cmds.end(), next_cmds.begin(), next_cmds.end());
    for (unsigned v : {0x000u, 0x17Bu, 0x17Cu, 0x1DEu, 0x1DFu, 0x2F7u, 0x2F8u, 0x32Eu, 0x32Fu, 0x33Fu, 0x340u, 0x3BDu,
                       0x3BEu, 0x3BFu, 0x3C0u, 0x3C1u, 0x3FEu, 0x3FFu, 0x400u, 0xFFFu, 0x1000u, 0x2000u, 0x3000u,
                       0xFFFFu}) {
        cmds.push_back(static_cast<std::uint16_t>(v));
    }
    return sorted_once(cmds);
}

// Blocks whose subfleet numbers reach every nibble test, one inside another so that
// the last defined wins, and IDs in no block around them.
FleetMap map_with_blocks() {
    FleetMap map{};
    map.blocks[0] = FleetBlock{0x0000, 0x1FFF, 'A', 0, 0xFFE0, 0xFF1F, 0x00E0, 5};
    map.blocks[1] = FleetBlock{0x2000, 0x3FFF, 'M', 0, 0xFF00, 0xF0FF, 0x0F00, 8};
    map.blocks[2] = FleetBlock{0x2800, 0x2BFF, 'D', 0, 0xFFF0, 0xFF0F, 0x00F0, 4};
    map.blocks[3] = FleetBlock{0x8000, 0x9FFF, 'Q', 0, 0xFFFC, 0xFFF3, 0x000C, 2};
    map.blocks[4] = FleetBlock{0xC000, 0xDFFF, 'C', 0, 0xF800, 0xC7FF, 0x3800, 11};
    map.count = 5;
    return map;
}

class RuleIndexTest : public BoundFixture {
protected:
    void SetUp() override {
        BoundFixture::SetUp();
        ids_ = interesting_ids();
        cmds_ = interesting_commands();
    }

    Result program_search(const Osw& cur, const Osw& next, std::uint16_t mask) {
        state.window.cur = cur;
        state.window.next = next;
        setup.kind_mask = mask;
        const std::uint64_t searches = facts.osw_search_count;
        const std::uint64_t lookups = facts.table_lookup_count;
        const RuleRow* row = find_rule(state);
        return {row, facts.osw_search_count - searches, facts.table_lookup_count - lookups};
    }

    std::uint16_t some_id() {
        return (random_() & 3) == 0 ? static_cast<std::uint16_t>(random_())
                                    : ids_[random_() % ids_.size()];
    }
    std::uint16_t some_status() {
        const unsigned pick = random_() % 16;
        return pick < 7 ? STATUS_INDIVIDUAL : pick < 14 ? STATUS_GROUP : pick == 14 ? STATUS_END : STATUS_B;
    }
    Osw some_word(std::uint16_t cmd) { return Osw{cmd, some_id(), some_status(), GAP_NONE, 0}; }

    // Compares one search; returns false, after saying why, when the two differ.
    bool same_search(const Osw& cur, const Osw& next, std::uint16_t mask) {
        const Result expected = scan_from_the_top(cur, next, mask, fleet_map);
        const Result got = program_search(cur, next, mask);
        if (got.row == expected.row && got.searches == expected.searches && got.lookups == expected.lookups) {
            return true;
        }
        auto place = [](const RuleRow* row) -> long {
            if (row == nullptr) return -1;
            return row >= pair_rules && row < pair_rules + PAIR_RULE_COUNT + 1 ? 1000 + (row - pair_rules)
                                                                                : row - main_rules;
        };
        ADD_FAILURE() << std::hex << "cur " << cur.cmd << " " << cur.id << " status " << cur.status << ", next "
                      << next.cmd << " " << next.id << " status " << next.status << ", mask " << mask
                      << ", blocks " << fleet_map.count << std::dec << ": row " << place(got.row) << " (expected "
                      << place(expected.row) << "; pair rows from 1000), searches " << got.searches << " (expected "
                      << expected.searches << "), lookups " << got.lookups << " (expected " << expected.lookups
                      << ")";
        return false;
    }

    std::mt19937 random_{20261224};
    std::vector<std::uint16_t> ids_;
    std::vector<std::uint16_t> cmds_;
};

// Every value of cur.cmd, a command not reached by any test included, with next.cmd
// from the values where the tests change, under every kind mask in turn.
TEST_F(RuleIndexTest, EveryCommandValue) {
    int failures = 0;
    for (const bool blocks : {false, true}) {
        fleet_map = blocks ? map_with_blocks() : FleetMap{};
        for (unsigned cmd = 0; cmd <= 0xFFFF && failures < 10; ++cmd) {
            // Few rows can pass a command of 0x400 or more: fewer partners there.
            const std::size_t partners = cmd < 0x400 ? cmds_.size() : 8;
            for (std::size_t k = 0; k < partners && failures < 10; ++k) {
                const std::uint16_t next_cmd = cmd < 0x400 ? cmds_[k] : cmds_[random_() % cmds_.size()];
                const auto mask = static_cast<std::uint16_t>(1 + (cmd + k) % SYSKIND_ALL);
                if (!same_search(some_word(static_cast<std::uint16_t>(cmd)), some_word(next_cmd), mask)) ++failures;
            }
        }
    }
}

// Every pair of commands up to 0x400, where the main table's command tests lie.
TEST_F(RuleIndexTest, EveryCommandPairBelow400) {
    int failures = 0;
    for (unsigned cmd = 0; cmd <= 0x400 && failures < 10; ++cmd) {
        for (unsigned next_cmd = 0; next_cmd <= 0x400 && failures < 10; ++next_cmd) {
            const auto mask = static_cast<std::uint16_t>(1 + (cmd * 7 + next_cmd) % SYSKIND_ALL);
            fleet_map = (next_cmd & 1) != 0 ? map_with_blocks() : FleetMap{};
            const Osw cur = some_word(static_cast<std::uint16_t>(cmd));
            if (!same_search(cur, some_word(static_cast<std::uint16_t>(next_cmd)), mask)) ++failures;
        }
    }
}

// The pair table: every value of next.id after 0x308, 0x30B, and after 0x321, 0x30B,
// which the main table takes.
TEST_F(RuleIndexTest, EveryPairFunctionCode) {
    int failures = 0;
    for (const std::uint16_t first : {std::uint16_t{0x308}, std::uint16_t{0x321}}) {
        for (unsigned next_id = 0; next_id <= 0xFFFF && failures < 10; ++next_id) {
            const auto mask = static_cast<std::uint16_t>(1 + next_id % SYSKIND_ALL);
            fleet_map = (next_id & 0x100) != 0 ? map_with_blocks() : FleetMap{};
            Osw next = some_word(0x30B);
            next.id = static_cast<std::uint16_t>(next_id);
            if (!same_search(some_word(first), next, mask)) ++failures;
        }
    }
}

// Random windows of commands and IDs from the values where the tests change, every
// kind mask, with and without blocks.
TEST_F(RuleIndexTest, RandomWindows) {
    int failures = 0;
    for (int n = 0; n < 400000 && failures < 10; ++n) {
        fleet_map = (n & 1) != 0 ? map_with_blocks() : FleetMap{};
        const auto mask = static_cast<std::uint16_t>(1 + n / 2 % SYSKIND_ALL);
        const std::uint16_t cmd = cmds_[random_() % cmds_.size()];
        const std::uint16_t next_cmd = (random_() & 7) == 0 ? std::uint16_t{0x30B} : cmds_[random_() % cmds_.size()];
        if (!same_search(some_word(cmd), some_word(next_cmd), mask)) ++failures;
    }
}

}  // namespace
