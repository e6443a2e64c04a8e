// The rule search: the first row of a rule table that passes every test, found
// among the candidates the table's index gives for the word.
//
// The statistics line reports the cost of a scan from the top of the table, which
// users compare between captures; so the counters go on counting the rows such a
// scan examines, not the candidates.
#include "decode/decode_internal.h"
#include "decode/rule_index.h"
#include "fleetmap/fleetmap.h"

std::uint64_t osw_search_count;    // calls of find_rule
std::uint64_t table_lookup_count;  // rows examined over all calls, matched or not

namespace {

// A valid ID is one a radio or group can hold: 0, 0xFFFF and 0x1FC0..0x1FFF are
// reserved.
inline bool is_valid_id(std::uint16_t value) {
    return value != 0x0000 && value != 0xFFFF && (value < 0x1FC0 || value > 0x1FFF);
}

//   nibble_test
//   15 14 ... 10  9  8  7 .. 4  3 2 1 0
//    1  (unused)  S  N (unused) v v v v
//   S: compare the subfleet number, else the low nibble; N: next.id, else cur.id;
//   v: the value wanted. Bit 15 keeps a test of cur.id & 0xF == 0 non-zero.
inline bool nibble_passes(const RuleRow& row, const Osw& cur, const Osw& next) {
    const std::uint16_t test = row.nibble_test;
    if (test == 0) return true;
    const std::uint16_t id = (test & 0x0100) != 0 ? next.id : cur.id;
    const std::uint16_t part = (test & 0x0200) != 0 ? subfleet_number(id) : static_cast<std::uint16_t>(id & 0xF);
    return part == (test & 0xF);
}

// The test of one field; find_rule runs it up to four times for each of the rows it
// examines, so it is kept inline there.
inline bool test_field(std::uint16_t value, std::uint16_t test, std::uint16_t high) {
    switch (test) {
    case KIND_ANY:
    case KIND_D:
        return true;
    case KIND_E:
        return value == 0;
    case KIND_F:
        return is_channel(value);
    case KIND_G:
        return value <= 0x17B;
    case KIND_H:
        return value >= 0x17C && value <= 0x2F7;
    case KIND_I:
    case KIND_J:
    case KIND_K:
    case KIND_N:
    case KIND_O:
    case KIND_P:
    case KIND_Q:
    case KIND_R:
        return is_valid_id(value);
    case KIND_L:
        // Only asked for a valid ID, so the fleet map is searched no more than needed.
        return is_valid_id(value) && find_fleet_block(value) == 2;
    case KIND_M:
        return value >= 0x1001 && value <= 0x1FBF;
    case KIND_308:
        return value == 0x308 || value == 0x321;
    default:
        if (high == 0) return value == test;
        return value >= test && value <= high;
    }
}

}  // namespace

bool field_matches(std::uint16_t value, std::uint16_t test, std::uint16_t high) {
    return test_field(value, test, high);
}

const RuleRow* find_rule() {
    ++osw_search_count;
    const Osw& cur = window.cur;
    const Osw& next = window.next;
    // Only the exact pair 0x308, 0x30B has a table of its own; 0x321 before 0x30B
    // is searched in the main table like any other word.
    const bool pair = cur.cmd == 0x308 && next.cmd == 0x30B;
    const RuleIndex& index = pair ? pair_rule_index : main_rule_index;
    const unsigned form = status_form(cur.status, next.status);
    const RuleCandidate* candidate =
        pair ? index.candidates(next.id, cur.id, form) : index.candidates(cur.cmd, next.cmd, form);
    for (; candidate->position != CANDIDATES_END; ++candidate) {
        const RuleRow& row = index.rows[candidate->position];
        const unsigned checks = candidate->checks;
        // What the list left open; its status condition passes by the choice of list.
        if ((checks & CHECK_CUR_CMD) != 0 && !test_field(cur.cmd, row.cmd_test, row.cmd_high)) continue;
        if ((checks & CHECK_NEXT_CMD) != 0 && !test_field(next.cmd, row.next_cmd_test, row.next_cmd_high)) continue;
        if ((checks & CHECK_CUR_ID) != 0 && !test_field(cur.id, row.id_test, row.id_high)) continue;
        if ((checks & CHECK_NEXT_ID) != 0 && !test_field(next.id, row.next_id_test, row.next_id_high)) continue;
        if ((row_kind_mask(row) & system_kind_mask) == 0) continue;
        if (!nibble_passes(row, cur, next)) continue;
        // The rows a scan from the top would have examined: this one and all above it.
        table_lookup_count += candidate->position + 1u;
        return &row;
    }
    table_lookup_count += index.row_count;
    return nullptr;
}

void search_reset_state() {
    osw_search_count = 0;
    table_lookup_count = 0;
}
