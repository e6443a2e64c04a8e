// The rule search: the first row of a rule table that passes every test, found
// among the candidates the table's index gives for the word.
//
// The statistics line reports the cost of a scan from the top of the table, which
// users compare between captures; so the counters go on counting the rows such a
// scan examines, not the candidates.
#include "decode/decode_internal.h"
#include "decode/rule_index.h"
#include "decode/rule_index_build.h"

namespace {

//   nibble_test
//   15 14 ... 10  9  8  7 .. 4  3 2 1 0
//    1  (unused)  S  N (unused) v v v v
//   S: compare the subfleet number, else the low nibble; N: next.id, else cur.id;
//   v: the value wanted. Bit 15 keeps a test of cur.id & 0xF == 0 non-zero.
inline bool nibble_passes(const FleetMap& map, std::uint16_t test, const Osw& cur, const Osw& next) {
    if (test == 0) return true;
    const std::uint16_t id = (test & 0x0100) != 0 ? next.id : cur.id;
    const std::uint16_t part = (test & 0x0200) != 0 ? subfleet_number(map, id) : static_cast<std::uint16_t>(id & 0xF);
    return part == (test & 0xF);
}

// The test of one window value as the index made it; field_matches, read from
// precomputed ranges. The extra tests come by how often rows ask them.
inline bool range_passes(const DecodeSetup& setup, const RangeTest& test, std::uint16_t value) {
    if (static_cast<std::uint16_t>(value - test.low) > test.span) return false;
    if (test.extra == ExtraTest::none) return true;
    if (test.extra == ExtraTest::valid_id) return is_valid_id(value);
    switch (test.extra) {
    case ExtraTest::channel:
        return is_channel(value, setup.kind_mask);
    case ExtraTest::free_valid_id:
        return is_valid_id(value) && find_fleet_block(setup.fleet_map, value) == nullptr;
    case ExtraTest::pair_first:
        return value == CMD_PAIR_FIRST || value == CMD_PAIR_FIRST_ALT;
    default:
        return true;
    }
}

}  // namespace

bool range_test_matches(const DecodeSetup& setup, std::uint16_t value, std::uint16_t test, std::uint16_t high) {
    return range_passes(setup, range_test(test, high), value);
}

namespace {

// The first candidate of the list that passes what the list left open. One copy for
// each table, so that each reads its own rows and tests at fixed places.
template <const RuleIndex& index>
const RuleRow* first_passing(const DecodeSetup& setup, SummaryFacts& facts, const Osw& cur, const Osw& next,
                             const RuleCandidate* candidate) {
    for (; candidate->position != CANDIDATES_END; ++candidate) {
        const RowTests& tests = index.tests[candidate->position];
        const unsigned checks = candidate->checks;
        // What the list left open; its status condition passes by the choice of list.
        if ((checks & CHECK_CUR_CMD) != 0 && !range_passes(setup, tests.of(RuleField::cur_cmd), cur.cmd)) continue;
        if ((checks & CHECK_NEXT_CMD) != 0 && !range_passes(setup, tests.of(RuleField::next_cmd), next.cmd)) continue;
        if ((checks & CHECK_CUR_ID) != 0 && !range_passes(setup, tests.of(RuleField::cur_id), cur.id)) continue;
        if ((checks & CHECK_NEXT_ID) != 0 && !range_passes(setup, tests.of(RuleField::next_id), next.id)) continue;
        if ((tests.kinds & setup.kind_mask) == 0) continue;
        if (!nibble_passes(setup.fleet_map, tests.nibble_test, cur, next)) continue;
        // The rows a scan from the top would have examined: this one and all above it.
        facts.table_lookup_count += candidate->position + 1u;
        return &index.rows[candidate->position];
    }
    facts.table_lookup_count += index.row_count;
    return nullptr;
}

}  // namespace

const RuleRow* find_rule(DecodeState& state) {
    const DecodeSetup& setup = state.setup;
    SummaryFacts& facts = state.facts;
    ++facts.osw_search_count;
    const Osw& cur = state.window.cur;
    const Osw& next = state.window.next;
    const unsigned form = group_flag_form(cur.status, next.status);
    // Only the exact pair 0x308, 0x30B has a table of its own; 0x321 before 0x30B
    // is searched in the main table like any other word.
    if (cur.cmd == CMD_PAIR_FIRST && next.cmd == CMD_PAIR_SECOND) {
        return first_passing<pair_rule_index>(setup, facts, cur, next, pair_rule_index.candidates(next.id, cur.id, form));
    }
    return first_passing<main_rule_index>(setup, facts, cur, next,
                                          main_rule_index.command_candidates(cur.cmd, next.cmd, form));
}
