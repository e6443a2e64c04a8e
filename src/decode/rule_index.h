// The index of the rule tables: for the values of two of a word's fields, the rows
// that can pass their tests, in table order.
//
// The search takes the first row of the list that passes every test the index left
// open, so it finds the row a scan from the top finds; and since a list entry carries
// the row's place in the table, the search still counts the rows such a scan would
// have examined. The index is built while compiling, from the tables themselves.
//
//   value of key A --page_of--> page --low byte--> class A --+
//                                                             +--> list --> candidates
//   value of key B --page_of--> page --low byte--> class B --+
//
// All values of a class pass the same tests of the key's field, row for row, under
// every kind mask and fleet map; a row whose test there depends on those ('f', 'l')
// stays a candidate with that test left to run. Each class pair has a list for each
// form of the two words' group flags, which leaves out the rows whose status
// condition fails, so that condition is never tested at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/rule_tables.h"
#include "input/osw.h"

// The four tested fields of a window, in the order the search tests them.
enum class RuleField : std::uint8_t { cur_cmd, next_cmd, cur_id, next_id };
constexpr std::size_t RULE_FIELD_COUNT = 4;

// checks: bit n set when the test of RuleField n must still run for this row.
struct RuleCandidate {
    std::uint8_t position;  // the row's place in its table; CANDIDATES_END ends a list
    std::uint8_t checks;
};
constexpr std::uint8_t CANDIDATES_END = 0xFF;
constexpr std::uint8_t check_bit(RuleField field) { return static_cast<std::uint8_t>(1u << static_cast<int>(field)); }
constexpr std::uint8_t CHECK_CUR_CMD = check_bit(RuleField::cur_cmd);
constexpr std::uint8_t CHECK_NEXT_CMD = check_bit(RuleField::next_cmd);
constexpr std::uint8_t CHECK_CUR_ID = check_bit(RuleField::cur_id);
constexpr std::uint8_t CHECK_NEXT_ID = check_bit(RuleField::next_id);

// The form of the group flags of cur and next, as far as a status condition asks:
//   bit 0 cur individual, bit 1 next individual, bit 2 the same status.
constexpr std::size_t GROUP_FLAG_FORMS = 8;
constexpr unsigned group_flag_form(std::uint16_t cur_status, std::uint16_t next_status) {
    return static_cast<unsigned>(cur_status == STATUS_INDIVIDUAL) |
           static_cast<unsigned>(next_status == STATUS_INDIVIDUAL) << 1 |
           static_cast<unsigned>(cur_status == next_status) << 2;
}

// A row's test of one field as the search runs it: the value must lie in
// low..low + span, then pass the extra test, if any. Made while compiling from the
// values the test passes (range_test, rule_index_build.h), so the search tests a
// range and seldom more instead of dispatching on some twenty kinds.
enum class ExtraTest : std::uint8_t {
    none,
    valid_id,        // is_valid_id
    channel,         // a channel number of the system's kinds
    free_valid_id,   // a valid ID in no fleet block
    pair_first,      // 0x308 or 0x321 (the range holds both)
};
struct RangeTest {
    std::uint16_t low = 0;
    std::uint16_t span = 0xFFFF;
    ExtraTest extra = ExtraTest::none;
};
// With the row's other two tests, so that a search reads these alone until a row
// passes; a row's tests lie in one cache line.
struct alignas(32) RowTests {
    RangeTest fields[RULE_FIELD_COUNT];  // by RuleField
    std::uint16_t kinds = 0;             // the system kinds the row applies to (row_kind_mask)
    std::uint16_t nibble_test = 0;       // as the row has it
    constexpr const RangeTest& of(RuleField field) const { return fields[static_cast<std::size_t>(field)]; }
};

// The values below this, every command a word can carry, also find their class in
// one table each: the main table's keys are commands.
constexpr std::size_t DIRECT_KEY_VALUES = 0x1000;

// The index of one table, as the search reads it.
struct RuleIndex {
    const RuleRow* rows;
    const RowTests* tests;  // of each row
    std::uint16_t row_count;  // rows before the end row: what a search without a match counts
    RuleField key_a;
    RuleField key_b;
    const std::uint8_t* page_of_a;  // by the high byte of key A: its page
    const std::uint8_t (*pages_a)[256];
    const std::uint8_t* page_of_b;
    const std::uint8_t (*pages_b)[256];
    std::uint16_t classes_b;
    // by (class A * classes_b + class B) * GROUP_FLAG_FORMS + group-flag form: the start
    // of the list in pool
    const std::uint16_t* list_of;
    const RuleCandidate* pool;  // the lists, each ended by CANDIDATES_END
    const std::uint8_t* direct_a;  // the class of each value of key A below DIRECT_KEY_VALUES
    const std::uint8_t* direct_b;

    // The candidates for the values of key A and key B and the group-flag form.
    const RuleCandidate* candidates(std::uint16_t a, std::uint16_t b, unsigned form) const {
        const unsigned class_a = pages_a[page_of_a[a >> 8]][a & 0xFF];
        const unsigned class_b = pages_b[page_of_b[b >> 8]][b & 0xFF];
        return pool + list_of[(class_a * classes_b + class_b) * GROUP_FLAG_FORMS + form];
    }
    // The same for keys that are mostly commands: a load less for each on the way to
    // the list.
    const RuleCandidate* command_candidates(std::uint16_t a, std::uint16_t b, unsigned form) const {
        const unsigned class_a = a < DIRECT_KEY_VALUES ? direct_a[a] : pages_a[page_of_a[a >> 8]][a & 0xFF];
        const unsigned class_b = b < DIRECT_KEY_VALUES ? direct_b[b] : pages_b[page_of_b[b >> 8]][b & 0xFF];
        return pool + list_of[(class_a * classes_b + class_b) * GROUP_FLAG_FORMS + form];
    }
};

// main_rules by cur.cmd and next.cmd; pair_rules, searched only for cur.cmd 0x308 and
// next.cmd 0x30B, by next.id and cur.id.
extern const RuleIndex main_rule_index;
extern const RuleIndex pair_rule_index;
