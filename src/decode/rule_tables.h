// The two rule tables and the row layout they share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/fields.h"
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
//   15 14 13 12 11 10  9  8  7  6  5  4  3  2  1  0
//    0  0  0  R  H  0  0  G  k4 k3 k2 k1 k0 s  s  s
//   s: status_code, the condition on the group flags of cur and next (RowStatus);
//   k: kind_mask, bit 3 + k for system kind k; G: after_gap_flag, the word may not
//   follow a gap; H: handler_flag, built by the system-word handler (set exactly
//   when the row names a RowHandler); R: repeat_flag, checked for repeats first.
constexpr std::uint16_t FLAG_AFTER_GAP = 0x0100;
constexpr std::uint16_t FLAG_HANDLER = 0x0800;
constexpr std::uint16_t FLAG_REPEAT = 0x1000;

// Status conditions of flags bits 0-2. A one-word row has no partner to compare
// with: for it the two mixed conditions never pass and same_status always does.
enum class RowStatus : std::uint8_t {
    individual = 0,             // cur (and next) individual
    individual_then_group = 1,  // cur individual, next group
    group_then_individual = 2,  // cur group, next individual
    group = 3,                  // cur (and next) group
    same_status = 4,            // cur and next alike
    any_status = 5,             // no condition (6 and 7 mean the same)
};

// nibble_test:
//   15 14 ... 10  9  8  7 .. 4  3 2 1 0
//    1  (unused)  S  N (unused) v v v v
//   S: compare the subfleet number, else the low nibble; N: next.id, else cur.id;
//   v: the value wanted. Bit 15 keeps a test of cur.id & 0xF == 0 non-zero.
constexpr std::uint16_t NIBBLE_PRESENT = 0x8000;
constexpr std::uint16_t NIBBLE_OF_NEXT = 0x0100;
constexpr std::uint16_t NIBBLE_SUBFLEET = 0x0200;

// The code that builds the message of a row whose handler_flag is set; none for a
// row whose template is the message.
enum class RowHandler : std::uint8_t {
    none,
    status_word,         // 0x3C0 and 0x3BF status words, by form
    patch_size_a,        // 0x308 then 0x340: patch, size code A or a group in no block
    patch_size_b_to_q,   // 0x308 then 0x341..0x350: patch with size code B..Q
    date_time,           // 0x308 then 0x322: date and time
    site_identifier,     // 0x360..0x39F with an ID: two characters of the site's text
    equipment_or_cw,     // 0x3A0: equipment report, or CW identification from 0xE000
    pair_time_or_date,   // 0x308 then 0x30B 0x0800..0x0FFF: time, or date from 0x0C00
    pair_function_code,  // 0x308 then 0x30B 0x2001..0x2018: function character (stays last)
};

// Stable message names, one per meaning: rows that mean the same share a name, and
// a row whose meaning is unknown is named by its words. The names are the ones that
// structured output shows, so a name once given never changes.
#define OSWLOG_ROW_NAMES(X)                                                                                  \
    X(affiliation) X(affiliation_request) X(call_alert) X(call_alert_ack) X(cancel) X(change_me_request)   \
    X(control_channel_id) X(control_channel_voice_active) X(control_channel_voice_idle) X(date_time)       \
    X(deaffiliation) X(diagnostic) X(dynamic_regroup) X(dynamic_regroup_ack) X(emergency_alarm)            \
    X(emergency_alarm_ack) X(emergency_announcement) X(emergency_call_busy) X(emergency_call_queued)       \
    X(emergency_ptt) X(extended_function) X(extended_function_character) X(failsoft_assignment)            \
    X(failsoft_cancel) X(failsoft_cancelled) X(fleet_patch) X(group_call_busy) X(group_call_queued)        \
    X(group_call_update) X(group_channel_id_0) X(group_voice_grant) X(individual_call_update)              \
    X(interconnect_call_grant) X(interconnect_rejected) X(message_ack) X(multiselect_ack)                  \
    X(multiselect_cancel) X(network_status) X(patch) X(patch_cancel) X(preset_message)                     \
    X(private_call_busy) X(private_call_grant) X(private_call_queued) X(private_call_ring)                 \
    X(private_call_ring_ack) X(radio_check) X(radio_inhibit) X(radio_inhibited) X(radio_uninhibit)         \
    X(radio_uninhibited) X(request_denied) X(roaming_permitted) X(selector_lock) X(selector_locked)        \
    X(selector_unlock) X(selector_unlocked) X(site_identifier_text) X(site_number) X(site_options)         \
    X(site_status) X(status_ack) X(status_message) X(system_id) X(time_or_date) X(word_300)               \
    X(word_300_id_ffff) X(word_301) X(word_308_31c) X(word_308_31d) X(word_308_32c) X(word_30c) X(word_30f) X(word_325)        \
    X(word_326) X(word_32d) X(word_3a8) X(word_3b0) X(word_channel_id_ffff) X(word_channel_pair_id_ffff)

// none is the name of a row made by code rather than taken from a table.
enum class RowName : std::uint8_t {
    none,
#define OSWLOG_ROW_NAME_ENUM(name) name,
    OSWLOG_ROW_NAMES(OSWLOG_ROW_NAME_ENUM)
#undef OSWLOG_ROW_NAME_ENUM
};

// The number of names, none included.
#define OSWLOG_ROW_NAME_ONE(name) +1
constexpr std::size_t ROW_NAME_COUNT = 1 OSWLOG_ROW_NAMES(OSWLOG_ROW_NAME_ONE);
#undef OSWLOG_ROW_NAME_ONE

struct DecodeState;
struct RuleRow;
// The expansion of a row's template written at out, made for the row while
// compiling (see decode/expansion.h): its length, at most 99.
using RowExpander = std::size_t (*)(DecodeState& state, const RuleRow& row, char* out);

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
    RowHandler handler;  // none exactly when handler_flag is clear
    RowName name;
    Text template_text;
    FieldName code_fields[ROW_CODE_LIMIT];  // the field of each code of the template, in order
    RowExpander expand;                     // the template's own expansion; nullptr in a row made at run time
};

constexpr std::size_t MAIN_RULE_COUNT = 83;
constexpr std::size_t PAIR_RULE_COUNT = 76;

// Each ends with a row whose cmd_test is 0.
extern const RuleRow (&main_rules)[MAIN_RULE_COUNT + 1];
extern const RuleRow (&pair_rules)[PAIR_RULE_COUNT + 1];

// The one row of either table that carries the name; nullptr when no row or more
// than one does (rows that share a name are told apart by their words).
const RuleRow* rule_row(RowName name);

// The name as structured output shows it; the empty text for none.
Text row_name_text(RowName name);
