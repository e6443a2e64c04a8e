// The rule search: one linear scan of a rule table per decoded word.
//
// The scan is kept linear on purpose: the two counters report its cost in the
// statistics line, so any shortcut would change the figures users compare.
#include "decode/decode_internal.h"

namespace {

inline bool is_individual(const Osw& word) { return word.status == STATUS_INDIVIDUAL; }

// status_code of a row: the group flags its words must carry. A one-word row has
// no partner to compare with, so codes 1 and 2 never pass and code 4 always does.
inline bool status_passes(const RuleRow& row, const Osw& cur, const Osw& next) {
    const bool two = row_words_two(row);
    switch (row_status_code(row)) {
    case 0:
        return is_individual(cur) && (!two || is_individual(next));
    case 1:
        return two && is_individual(cur) && !is_individual(next);
    case 2:
        return two && !is_individual(cur) && is_individual(next);
    case 3:
        return !is_individual(cur) && (!two || !is_individual(next));
    case 4:
        return !two || cur.status == next.status;
    default:
        return true;
    }
}

//   nibble_test
//   15 14 ... 10  9  8  7 .. 4  3 2 1 0
//    1  (unused)  S  N (unused) v v v v
//   S: compare the subfleet number, else the low nibble; N: next.id, else cur.id;
//   v: the value wanted. Bit 15 keeps a test of cur.id & 0xF == 0 non-zero.
inline bool nibble_passes(const FleetMap& map, const RuleRow& row, const Osw& cur, const Osw& next) {
    const std::uint16_t test = row.nibble_test;
    if (test == 0) return true;
    const std::uint16_t id = (test & 0x0100) != 0 ? next.id : cur.id;
    const std::uint16_t part = (test & 0x0200) != 0 ? subfleet_number(map, id) : static_cast<std::uint16_t>(id & 0xF);
    return part == (test & 0xF);
}

}  // namespace

const RuleRow* find_rule(DecodeState& state) {
    const DecodeSetup& setup = state.setup;
    SummaryFacts& facts = state.facts;
    ++facts.osw_search_count;
    const Osw& cur = state.window.cur;
    const Osw& next = state.window.next;
    // Only the exact pair 0x308, 0x30B has a table of its own; 0x321 before 0x30B
    // is searched in the main table like any other word.
    const RuleRow* row = (cur.cmd == CMD_PAIR_FIRST && next.cmd == CMD_PAIR_SECOND) ? pair_rules : main_rules;
    std::uint64_t examined = 0;
    for (; row->cmd_test != 0; ++row) {
        ++examined;
        // Command tests first: most rows fail on cur.cmd alone.
        if (!field_matches(setup, cur.cmd, row->cmd_test, row->cmd_high)) continue;
        if (!field_matches(setup, next.cmd, row->next_cmd_test, row->next_cmd_high)) continue;
        if (!field_matches(setup, cur.id, row->id_test, row->id_high)) continue;
        if (!field_matches(setup, next.id, row->next_id_test, row->next_id_high)) continue;
        if ((row_kind_mask(*row) & setup.kind_mask) == 0) continue;
        if (!nibble_passes(setup.fleet_map, *row, cur, next)) continue;
        if (!status_passes(*row, cur, next)) continue;
        facts.table_lookup_count += examined;
        return row;
    }
    facts.table_lookup_count += examined;
    return nullptr;
}
