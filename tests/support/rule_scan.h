// The rule search as a scan of the tables from the top, written out apart from the
// program's indexed search, for the tests and the fuzz target that hold the two side
// by side: the first row that passes every test, and what the counters add.
#pragma once

#include <cstdint>

#include "decode/rule_tables.h"
#include "fleetmap/fleetmap.h"
#include "input/osw.h"

namespace rule_scan {

// Besides 0 and 0xFFFF, the range 0x1FC0 to 0x1FFF is refused, both ends included.
inline bool valid_id(std::uint16_t value) {
    return value != 0 && value != 0xFFFF && (value < 0x1FC0 || value > 0x1FFF);
}

inline bool channel(std::uint16_t value, std::uint16_t mask) {
    // The short range applies when the mask has no bit outside SYSKIND_3. One further bit is
    // enough for the wider set, so 0x1DF fails under SYSKIND_3 alone and passes with another kind
    // added.
    if ((mask & ~SYSKIND_3) == 0) return value <= 0x1DE;
    return value <= 0x2F7 || (value >= 0x32F && value <= 0x33F) || value == 0x3BE || (value >= 0x3C1 && value <= 0x3FE);
}

inline bool in_a_block(const FleetMap& map, std::uint16_t id) {
    // Both ends of a block belong to it. A map without blocks contains no ID.
    for (std::size_t k = 0; k < map.count; ++k) {
        if (map.blocks[k].low_id <= id && id <= map.blocks[k].high_id) return true;
    }
    return false;
}

// A test is either one of the codes below or a plain number. The high bound is looked at for plain
// numbers only: with high 0 the value must be equal, so test 0x320 takes just 0x320, while test
// 0x300 with high 0x30F takes both ends and all between.
inline bool field_passes(std::uint16_t value, std::uint16_t test, std::uint16_t high, std::uint16_t mask,
                         const FleetMap& map) {
    switch (test) {
    case 0:
    case 'd':
        return true;
    case 'e':
        return value == 0;
    case 'f':
        return channel(value, mask);
    case 'g':
        return value <= 0x17B;
    case 'h':
        return value >= 0x17C && value <= 0x2F7;
    case 'i':
    case 'j':
    case 'k':
    case 'n':
    case 'o':
    case 'p':
    case 'q':
    case 'r':
        return valid_id(value);
    case 'l':
        return valid_id(value) && !in_a_block(map, value);
    case 'm':
        return value >= 0x1001 && value <= 0x1FBF;
    // This one command number also accepts 0x321, so it must be caught before the plain
    // comparison.
    case 0x308:
        return value == 0x308 || value == 0x321;
    default:
        return high == 0 ? value == test : test <= value && value <= high;
    }
}

inline bool status_passes(const RuleRow& row, const Osw& cur, const Osw& next) {
    // A row that tests the next command covers two words; otherwise the status of the next word
    // must not influence the result.
    const bool two = row.next_cmd_test != 0;
    const bool cur_single = cur.status == STATUS_INDIVIDUAL;
    const bool next_single = next.status == STATUS_INDIVIDUAL;
    // The low three bits choose the rule. Values 1 and 2 want the two words to differ, in that
    // order, so a row covering one word never passes them. Value 4 wants equal statuses, and 5 to
    // 7 ask nothing.
    switch (row.flags & 0x7) {
    case 0:
        return cur_single && (!two || next_single);
    case 1:
        return two && cur_single && !next_single;
    case 2:
        return two && !cur_single && next_single;
    case 3:
        return !cur_single && (!two || !next_single);
    case 4:
        return !two || cur.status == next.status;
    default:
        return true;
    }
}

struct Result {
    const RuleRow* row;
    std::uint64_t searches;  // added to osw_search_count
    std::uint64_t lookups;   // added to table_lookup_count
};

// The first row that passes wins, so table order is part of the result. A 0x308 followed by 0x30B
// is looked up in pair_rules alone, with no second try in main_rules.
inline Result scan_from_the_top(const Osw& cur, const Osw& next, std::uint16_t mask, const FleetMap& map) {
    const RuleRow* row = (cur.cmd == 0x308 && next.cmd == 0x30B) ? pair_rules : main_rules;
    std::uint64_t examined = 0;
    for (; row->cmd_test != 0; ++row) {
        // Counted before any test, so refused rows and the matching one both add up: a match in
        // the third row gives 3, no match gives the length of the table.
        ++examined;
        if (!field_passes(cur.cmd, row->cmd_test, row->cmd_high, mask, map)) continue;
        if (!field_passes(next.cmd, row->next_cmd_test, row->next_cmd_high, mask, map)) continue;
        if (!field_passes(cur.id, row->id_test, row->id_high, mask, map)) continue;
        if (!field_passes(next.id, row->next_id_test, row->next_id_high, mask, map)) continue;
        // Bits 3 to 7 hold the system kinds a row is for, and one in common with the mask is
        // enough: flags 0x28 give 5, which passes for mask 1 or 4 but not 2.
        if ((((row->flags >> 3) & 0x1F) & mask) == 0) continue;
        if (row->nibble_test != 0) {
            // Bit 0x0100 takes the next word's ID instead of the current one, and bit 0x0200
            // compares its subfleet number instead of its last hexadecimal digit. So 0x0105 asks
            // for a next ID ending in 5.
            const std::uint16_t id = (row->nibble_test & 0x0100) != 0 ? next.id : cur.id;
            const std::uint16_t part = (row->nibble_test & 0x0200) != 0 ? subfleet_number(map, id) : (id & 0xF);
            if (part != (row->nibble_test & 0xF)) continue;
        }
        if (!status_passes(*row, cur, next)) continue;
        return {row, 1, examined};
    }
    // A failed search still counts as one search, with a null row to tell it from a match.
    return {nullptr, 1, examined};
}

}  // namespace rule_scan
