// The two rule tables and the row layout they share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

// Kind codes of the test values ('d' to 'r', and 0x308).
constexpr std::uint16_t KIND_ANY = 0;
constexpr std::uint16_t KIND_D = 'd';  // anything
constexpr std::uint16_t KIND_E = 'e';  // exactly 0
constexpr std::uint16_t KIND_F = 'f';  // a channel number
constexpr std::uint16_t KIND_G = 'g';  // 0x000..0x17B
constexpr std::uint16_t KIND_H = 'h';  // 0x17C..0x2F7
constexpr std::uint16_t KIND_I = 'i';  // a valid ID
constexpr std::uint16_t KIND_J = 'j';  // a valid ID expected inside a fleet block
constexpr std::uint16_t KIND_K = 'k';  // a valid ID expected outside every block
constexpr std::uint16_t KIND_L = 'l';  // a valid ID in no fleet block
constexpr std::uint16_t KIND_M = 'm';  // 0x1001..0x1FBF
constexpr std::uint16_t KIND_N = 'n';  // a valid ID
constexpr std::uint16_t KIND_O = 'o';  // a valid ID expected inside a block
constexpr std::uint16_t KIND_P = 'p';  // a valid ID expected outside every block
constexpr std::uint16_t KIND_Q = 'q';  // a valid ID (channel alert rows)
constexpr std::uint16_t KIND_R = 'r';  // a valid ID
constexpr std::uint16_t KIND_308 = 0x308;  // 0x308 or 0x321

constexpr std::uint16_t SPECIAL_MISMATCH = 0xABC0;
constexpr std::uint16_t SPECIAL_FLAG = 0xABC1;
constexpr std::uint16_t SPECIAL_NUMBER = 0xABC2;

// flags:
//   bits 0-2   status_code  condition on the group flags of cur and next
//   bits 3-7   kind_mask    bit 3 + k for system kind k
//   bit  8     after_gap_flag  the word may not follow a gap
//   bit  11    handler_flag    built by the system-word handler
//   bit  12    repeat_flag     checked for repeats first
constexpr std::uint16_t FLAG_AFTER_GAP = 0x0100;
constexpr std::uint16_t FLAG_HANDLER = 0x0800;
constexpr std::uint16_t FLAG_REPEAT = 0x1000;

// nibble_test:
//   bits 0-3   the value the nibble or subfleet number must equal
//   bit  8     set: next.id; clear: cur.id
//   bit  9     set: subfleet number of the ID; clear: ID & 0xF
//   bit  15    set in every row that has the test
struct RuleRow {
    std::uint16_t cmd_test;
    std::uint16_t next_cmd_test;
    std::uint16_t id_test;
    std::uint16_t next_id_test;
    std::uint16_t cmd_high;
    std::uint16_t next_cmd_high;
    std::uint16_t id_high;
    std::uint16_t next_id_high;
    std::uint16_t nibble_test;
    std::uint16_t special;
    std::uint16_t flags;
    Text template_text;
};

constexpr std::size_t MAIN_RULE_COUNT = 83;
constexpr std::size_t PAIR_RULE_COUNT = 76;

// Each ends with a row whose cmd_test is 0.
extern const RuleRow main_rules[MAIN_RULE_COUNT + 1];
extern const RuleRow pair_rules[PAIR_RULE_COUNT + 1];
