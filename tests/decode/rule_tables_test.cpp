// The rule tables: every row can be reached by a word pair made for it (no earlier
// row shadows it, and its tests are transcribed so that such words pass), and every
// template expands to a whole message that fits the template buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"
#include "fleetmap/fleetmap.h"
#include "input/input.h"
#include "support/temp_fd.h"

namespace {

constexpr std::uint16_t G = STATUS_GROUP;
constexpr std::uint16_t I = STATUS_INDIVIDUAL;

// The fleet map a fixture needs: none, one 'K' block over 0x2000..0x3FFF (subfleet
// number = bits 8..11), or that split over the whole ID space (every ID in a block).
enum MapKind : std::uint8_t { NO_MAP, BLOCK_K, WHOLE_K };

struct WordPair {
    std::uint16_t cmd, id, status;
    std::uint16_t next_cmd, next_id, next_status;
    std::uint16_t kind_mask;
    MapKind map;
};

// The words made for one row, and the name of the row they must reach.
struct RowCase {
    RowName name;
    WordPair words;
};

// Follows a one-word message; no two-word row accepts it as its second word.
constexpr std::uint16_t PLAIN_CMD = 0x3B0;
constexpr std::uint16_t PLAIN_ID = 0x1234;

constexpr WordPair one(std::uint16_t cmd, std::uint16_t id, std::uint16_t status, std::uint16_t mask = SYSKIND_ALL,
                       MapKind map = NO_MAP) {
    return {cmd, id, status, PLAIN_CMD, PLAIN_ID, I, mask, map};
}

constexpr WordPair two(std::uint16_t cmd, std::uint16_t id, std::uint16_t status, std::uint16_t next_cmd,
                       std::uint16_t next_id, std::uint16_t next_status, std::uint16_t mask = SYSKIND_ALL,
                       MapKind map = NO_MAP) {
    return {cmd, id, status, next_cmd, next_id, next_status, mask, map};
}

constexpr WordPair pair(std::uint16_t id, std::uint16_t status, std::uint16_t next_id, std::uint16_t next_status,
                        MapKind map = NO_MAP) {
    return {0x308, id, status, 0x30B, next_id, next_status, SYSKIND_ALL, map};
}

// One word pair per main_rules row, in table order; rows that share a name are told
// apart by their place.
constexpr RowCase main_cases[] = {
    {RowName::site_status, one(0x3C0, 0x2345, G)},
    {RowName::site_options, one(0x3C0, 0x4567, G)},
    {RowName::system_id, one(0x32B, 0x1234, G)},
    {RowName::patch, two(0x308, 0x2345, G, 0x340, 0x1234, G)},
    {RowName::control_channel_voice_idle, one(0x3BF, 0x6085, G)},
    {RowName::control_channel_voice_active, one(0x3BF, 0x6095, G)},
    {RowName::network_status, one(0x3BF, 0x3456, G)},
    {RowName::group_call_update, one(0x123, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {RowName::group_call_update, one(0x200, 0x2345, G, SYSKIND_4)},  // the channel form takes the same word in kinds 0-3
    {RowName::group_voice_grant, two(0x100, 0x1234, G, 0x200, 0x2345, G, SYSKIND_4)},
    {RowName::group_voice_grant, two(0x100, 0x1234, I, 0x200, 0x2345, G, SYSKIND_4)},
    {RowName::private_call_grant, two(0x100, 0x1234, I, 0x200, 0x2345, I, SYSKIND_4)},
    {RowName::interconnect_call_grant, two(0x100, 0x0000, G, 0x200, 0x2345, I, SYSKIND_4)},
    {RowName::word_channel_pair_id_ffff, two(0x100, 0x1234, I, 0x200, 0xFFFF, G, SYSKIND_4)},
    {RowName::system_id, two(0x100, 0x1234, G, 0x30B, 0x2805, G, SYSKIND_4)},
    {RowName::private_call_grant, two(0x304, 0x1234, I, 0x123, 0x2345, I)},
    {RowName::group_channel_id_0, two(0x308, 0x0000, G, 0x123, 0x2340, G)},
    {RowName::group_channel_id_0, two(0x321, 0x0000, G, 0x123, 0x2347, G)},
    {RowName::group_channel_id_0, two(0x308, 0x0000, G, 0x123, 0x2345, G)},
    {RowName::group_voice_grant, two(0x321, 0x1234, G, 0x123, 0x2345, G)},
    {RowName::group_voice_grant, two(0x308, 0x1234, G, 0x123, 0x2345, G, SYSKIND_ALL, BLOCK_K)},  // in a block: not the grant to a group outside every block
    {RowName::private_call_grant, two(0x308, 0x1234, I, 0x123, 0x2345, I)},
    {RowName::group_call_queued, two(0x308, 0x1234, G, 0x300, 0x2345, G)},
    {RowName::private_call_queued, two(0x308, 0x1234, I, 0x302, 0x2345, I)},
    {RowName::emergency_call_queued, two(0x308, 0x1234, G, 0x303, 0x2345, G)},
    {RowName::dynamic_regroup, two(0x308, 0x1234, I, 0x30A, 0x2345, G)},
    {RowName::emergency_alarm, two(0x308, 0x1234, I, 0x30D, 0x2348, I)},
    {RowName::change_me_request, two(0x308, 0x1234, I, 0x30D, 0x1FF9, I)},  // any next.id, even one that is not valid
    {RowName::dynamic_regroup_ack, two(0x308, 0x1234, I, 0x30D, 0x234A, I)},
    {RowName::multiselect_ack, two(0x308, 0x1234, I, 0x30D, 0x234B, I)},
    {RowName::status_message, two(0x308, 0x1234, I, 0x30D, 0x2343, I)},
    {RowName::affiliation, two(0x308, 0x1234, I, 0x310, 0x2345, I)},
    {RowName::preset_message, two(0x308, 0x1234, G, 0x311, 0x2345, I)},
    {RowName::private_call_ring, two(0x308, 0x1234, I, 0x315, 0x2345, I)},
    {RowName::private_call_ring, two(0x308, 0x1234, I, 0x317, 0x2345, I)},
    {RowName::private_call_ring_ack, two(0x308, 0x1234, I, 0x318, 0x2345, I)},
    {RowName::call_alert, two(0x308, 0x1234, I, 0x319, 0x2345, I)},
    {RowName::call_alert_ack, two(0x308, 0x1234, I, 0x31A, 0x2345, I)},
    {RowName::roaming_permitted, two(0x308, 0x1234, I, 0x31B, 0x0000, I)},
    {RowName::word_308_31c, two(0x308, 0x1234, I, 0x31C, 0xFFFF, I)},
    {RowName::word_308_31d, two(0x308, 0x0000, G, 0x31D, 0xFFFF, I)},
    {RowName::date_time, two(0x308, 0x30B1, G, 0x322, 0x0D2D, G)},
    {RowName::word_308_32c, two(0x321, 0x1234, I, 0x32C, 0x2345, G)},
    {RowName::emergency_ptt, two(0x308, 0x1234, G, 0x32E, 0x2345, G)},
    {RowName::fleet_patch, two(0x308, 0x2345, G, 0x345, 0x1234, G)},
    {RowName::group_voice_grant, two(0x309, 0x1234, G, 0x123, 0x2345, G, SYSKIND_2, BLOCK_K)},
    {RowName::group_call_busy, two(0x309, 0x1234, G, 0x300, 0x2345, G, SYSKIND_2, BLOCK_K)},
    {RowName::affiliation, two(0x309, 0x1234, I, 0x310, 0x2345, I)},
    {RowName::control_channel_id, one(0x123, 0x1F23, I)},  // a valid ID, so the group flag must keep group_call_update off
    {RowName::word_channel_id_ffff, one(0x123, 0xFFFF, G)},
    {RowName::individual_call_update, one(0x123, 0x1234, I)},
    {RowName::word_300_id_ffff, one(0x300, 0xFFFF, G)},
    {RowName::group_call_busy, one(0x300, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {RowName::group_call_queued, one(0x300, 0x2345, G, SYSKIND_1)},  // group_call_busy takes it in kinds 0 and 2
    {RowName::word_300, one(0x300, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::word_301, one(0x301, 0x1234, I)},
    {RowName::private_call_busy, one(0x302, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::emergency_call_busy, one(0x303, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {RowName::word_30c, one(0x30C, 0x2145, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::word_30c, one(0x30C, 0x2245, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::word_30c, one(0x30C, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::word_30c, one(0x30C, 0x2745, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::word_30c, one(0x30C, 0x2F45, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::word_30c, one(0x30C, 0x2445, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::word_30f, one(0x30F, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::status_message, one(0x310, 0x2045, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::status_message, one(0x317, 0x2145, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::status_message, one(0x313, 0x2545, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::call_alert, one(0x318, 0x2045, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::call_alert, one(0x318, 0x2145, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::call_alert, one(0x318, 0x2645, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::emergency_alarm, one(0x319, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {RowName::interconnect_rejected, one(0x324, 0x1234, I)},
    {RowName::word_325, one(0x325, 0x1234, I)},
    {RowName::word_326, one(0x326, 0x1234, G)},
    {RowName::affiliation_request, one(0x32A, 0x1234, I)},
    {RowName::word_32d, one(0x32D, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {RowName::emergency_announcement, one(0x32E, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {RowName::site_number, one(0x361, 0xFFFF, G)},
    {RowName::site_identifier_text, one(0x39F, 0xC142, I)},
    {RowName::diagnostic, one(0x3A0, 0x0C05, I)},
    {RowName::word_3a8, one(0x3A8, 0x1234, G)},
    {RowName::word_3b0, one(0x3B0, 0x1234, I)},
};

// One word pair per pair_rules row: 0x308, then 0x30B with the selector in its ID.
constexpr RowCase pair_cases[] = {
    {RowName::extended_function, pair(0x1234, I, 0x0320, I)},
    {RowName::extended_function, pair(0x1234, I, 0x0321, I)},
    {RowName::extended_function, pair(0x2345, I, 0x0322, I, BLOCK_K)},
    {RowName::extended_function, pair(0x2345, I, 0x0332, I, BLOCK_K)},
    {RowName::time_or_date, pair(0x1234, I, 0x0905, I)},
    {RowName::extended_function, pair(0x1234, G, 0x2000, I)},
    {RowName::extended_function, pair(0x1234, G, 0x2008, I)},
    {RowName::extended_function_character, pair(0x1234, G, 0x2005, G)},
    {RowName::extended_function, pair(0x1234, I, 0x2020, I)},
    {RowName::extended_function, pair(0x1234, G, 0x2020, G)},
    {RowName::cancel, pair(0x2340, G, 0x2021, G)},
    {RowName::multiselect_cancel, pair(0x2347, G, 0x2021, G)},
    {RowName::patch_cancel, pair(0x2343, G, 0x2021, G)},
    {RowName::extended_function, pair(0x1234, I, 0x2023, G)},
    {RowName::extended_function, pair(0xFFFF, G, 0x202A, I)},
    {RowName::extended_function, pair(0x1234, G, 0x202F, I)},
    {RowName::extended_function, pair(0x2045, I, 0x2403, I, BLOCK_K)},
    {RowName::extended_function, pair(0x2345, I, 0x2407, I, BLOCK_K)},
    {RowName::extended_function, pair(0x1234, I, 0x25FE, I)},
    {RowName::extended_function, pair(0x1234, I, 0x25FF, I)},
    {RowName::extended_function, pair(0x1234, I, 0x2618, I)},
    {RowName::extended_function, pair(0x1234, I, 0x2619, I)},
    {RowName::extended_function, pair(0x1234, I, 0x261A, I)},
    {RowName::radio_check, pair(0x1234, I, 0x261B, I)},
    {RowName::deaffiliation, pair(0x1234, I, 0x261C, I)},
    {RowName::status_ack, pair(0x1234, G, 0x26E3, I)},
    {RowName::emergency_alarm_ack, pair(0x1234, I, 0x26E8, I)},
    {RowName::extended_function, pair(0x1234, G, 0x26E9, I)},
    {RowName::message_ack, pair(0x1234, I, 0x26FF, G)},
    {RowName::system_id, pair(0x1234, G, 0x2805, G)},
    {RowName::request_denied, pair(0x1234, I, 0x2C00, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C01, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C02, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C03, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C04, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C05, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C06, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C07, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C11, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C12, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C13, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C14, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C15, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C16, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C17, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C18, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C19, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C1A, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C1B, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C1C, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C20, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C21, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C08, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C56, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C40, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C42, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C45, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C47, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C4A, I)},
    {RowName::request_denied, pair(0x1234, I, 0x2C41, I)},
    {RowName::extended_function, pair(0x1234, I, 0x8123, I)},
    {RowName::extended_function, pair(0x2345, I, 0x8300, I, BLOCK_K)},
    {RowName::failsoft_assignment, pair(0x1234, I, 0x8301, I)},
    {RowName::selector_unlocked, pair(0x1234, I, 0x8302, I)},
    {RowName::selector_locked, pair(0x1234, I, 0x8303, I)},
    {RowName::extended_function, pair(0x2345, I, 0x8304, I, BLOCK_K)},
    {RowName::failsoft_cancelled, pair(0x1234, I, 0x8305, I)},
    {RowName::radio_inhibited, pair(0x1234, I, 0x8307, I)},
    {RowName::radio_uninhibited, pair(0x1234, I, 0x8308, I)},
    {RowName::selector_unlock, pair(0x1234, I, 0x8312, I)},
    {RowName::selector_lock, pair(0x1234, I, 0x8313, I)},
    {RowName::extended_function, pair(0x1234, I, 0x8314, I)},
    {RowName::failsoft_cancel, pair(0x1234, I, 0x8315, I)},
    {RowName::radio_inhibit, pair(0x1234, I, 0x8317, I)},
    {RowName::radio_uninhibit, pair(0x1234, I, 0x8318, I)},
    {RowName::extended_function, pair(0x1234, G, 0x1234, I)},
};

static_assert(std::size(main_cases) == MAIN_RULE_COUNT);
static_assert(std::size(pair_cases) == PAIR_RULE_COUNT);

// The split of size letter 'K': 4 fleet bits, 4 subfleet bits, 8 member bits.
constexpr FleetBlock block_k(std::uint16_t low, std::uint16_t high) {
    return {low, high, 'K', 0, 0xFF00, 0xF0FF, 0x0F00, 8};
}

// A decode pass's state around one pair of words.
struct Decoder {
    Options options;
    FleetMap fleet_map;
    DecodeSetup setup{options, fleet_map, SYSKIND_ALL, HANDLE_STDOUT, HANDLE_STDERR};
    SummaryFacts facts;
    DecodeState state{setup, facts};
};
std::unique_ptr<Decoder> decoder;

void set_map(MapKind map) {
    FleetMap& fleet_map = decoder->fleet_map;
    fleet_map.count = 0;
    if (map == BLOCK_K) {
        fleet_map.blocks[0] = block_k(0x2000, 0x3FFF);
        fleet_map.count = 1;
    } else if (map == WHOLE_K) {
        fleet_map.blocks[0] = block_k(0x0000, 0xFFFF);
        fleet_map.count = 1;
    }
}

// A fresh decoder holding the words in the window.
void load(const WordPair& w) {
    decoder = std::make_unique<Decoder>();
    start_summary_facts(decoder->facts);
    decoder->state.window.cur = Osw{w.cmd, w.id, w.status, GAP_NONE, 0};
    decoder->state.window.next = Osw{w.next_cmd, w.next_id, w.next_status, GAP_NONE, 0};
    decoder->setup.kind_mask = w.kind_mask;
    set_map(w.map);
}

std::string name_of(RowName name) { return row_name_text(name).str(); }

std::string describe(const WordPair& w) {
    char text[80];
    std::snprintf(text, sizeof text, "%03X %c %04X, %03X %c %04X, kinds %02X, map %d", w.cmd, w.status ? 'G' : 'I',
                  w.id, w.next_cmd, w.next_status ? 'G' : 'I', w.next_id, w.kind_mask, w.map);
    return text;
}

std::string describe(const RowCase& c) { return name_of(c.name) + ": " + describe(c.words); }

// The row that find_rule gives, as "group_voice_grant (main 19)" or "none", for
// readable failures.
std::string row_label(const RuleRow* row) {
    if (row == nullptr) return "none";
    std::string place = "outside both tables";
    if (row >= main_rules && row < main_rules + MAIN_RULE_COUNT) place = "main " + std::to_string(row - main_rules);
    if (row >= pair_rules && row < pair_rules + PAIR_RULE_COUNT) place = "pair " + std::to_string(row - pair_rules);
    return name_of(row->name) + " (" + place + ")";
}

void expect_each_row_found(const RuleRow* rows, const RowCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const RowCase& c = cases[i];
        SCOPED_TRACE(describe(c));
        ASSERT_EQ(name_of(rows[i].name), name_of(c.name)) << "fixtures must follow table order";
        load(c.words);
        EXPECT_EQ(row_label(find_rule(decoder->state)), row_label(&rows[i]));
    }
}

TEST(RuleTables, EveryMainRowIsReachedByItsOwnWords) {
    expect_each_row_found(main_rules, main_cases, MAIN_RULE_COUNT);
}

TEST(RuleTables, EveryPairRowIsReachedByItsOwnWords) {
    expect_each_row_found(pair_rules, pair_cases, PAIR_RULE_COUNT);
}

bool has_template(const RuleRow& row) { return text_length(row.template_text) != 0; }

// The literal parts of a template, between its codes, must all come out in order:
// expand_template cuts at the end of its buffer, so a long text would otherwise
// just lose its end. A value cut in a final code is caught by the full buffer.
::testing::AssertionResult expands_whole(const RuleRow& row, const char* result) {
    const std::string text = result;
    if (text.find('&') != std::string::npos) return ::testing::AssertionFailure() << "code left in: " << text;
    if (text.size() > TEMPLATE_BUFFER_SIZE - 1) return ::testing::AssertionFailure() << "too long: " << text;
    // The log line of a row is written with its one line end assumed at its end.
    if (text.find('\n') != std::string::npos) return ::testing::AssertionFailure() << "line end inside: " << text;
    const char* source = row.template_text.str();
    std::size_t at = 0;
    bool ends_with_code = false;
    while (*source != 0) {
        std::string literal;
        while (*source != 0 && *source != '&') literal += *source++;
        ends_with_code = false;
        if (!literal.empty()) {
            const std::size_t found = text.find(literal, at);
            if (found == std::string::npos) {
                return ::testing::AssertionFailure() << "lost \"" << literal << "\" in: " << text;
            }
            at = found + literal.size();
        }
        if (*source == '&') {
            source += 2;  // '&' and the field letter
            while (*source >= 'a' && *source <= 'z') ++source;
            ends_with_code = true;
        }
    }
    if (ends_with_code && text.size() == TEMPLATE_BUFFER_SIZE - 1) {
        return ::testing::AssertionFailure() << "fills the buffer, perhaps cut: " << text;
    }
    return ::testing::AssertionSuccess();
}

// Expands one row for the words in the window; a bad code ends the program, which
// the bound handles turn into an exception.
::testing::AssertionResult expand_ok(const RuleRow& row) {
    try {
        return expands_whole(row, expand_template(decoder->state, row));
    } catch (const ProgramExit& exit) {
        return ::testing::AssertionFailure() << "program ended with code " << exit.code;
    }
}

void expect_templates_expand(const RuleRow* rows, const RowCase* cases, std::size_t count) {
    BoundHandles handles;
    for (std::size_t i = 0; i < count; ++i) {
        if (!has_template(rows[i])) continue;
        SCOPED_TRACE(describe(cases[i]));
        load(cases[i].words);
        EXPECT_TRUE(expand_ok(rows[i]));
    }
}

TEST(RuleTemplates, MainTemplatesExpandForTheirOwnWords) {
    expect_templates_expand(main_rules, main_cases, MAIN_RULE_COUNT);
}

TEST(RuleTemplates, PairTemplatesExpandForTheirOwnWords) {
    expect_templates_expand(pair_rules, pair_cases, PAIR_RULE_COUNT);
}

// The widest value of every code: four hex digits, six characters of a signed
// decimal (0x8000 is -32768), a four-digit channel (0x3FF), and kind 'q' inside a
// block (group and radio). The rows' own tests need not pass for this.
void expect_widest_values_fit(const char* table, const RuleRow* rows, std::size_t count) {
    BoundHandles handles;
    constexpr std::uint16_t extremes[] = {0x0000, 0x03FF, 0x8000, 0xFFFF};
    constexpr MapKind maps[] = {NO_MAP, WHOLE_K};
    for (std::size_t i = 0; i < count; ++i) {
        if (!has_template(rows[i])) continue;
        bool failed = false;
        for (MapKind map : maps) {
            for (std::uint16_t cmd : extremes) {
                for (std::uint16_t id : extremes) {
                    for (std::uint16_t next_cmd : extremes) {
                        for (std::uint16_t next_id : extremes) {
                            if (failed) continue;  // one report per row is enough
                            load(WordPair{cmd, id, G, next_cmd, next_id, G, SYSKIND_ALL, map});
                            const ::testing::AssertionResult ok = expand_ok(rows[i]);
                            if (!ok) {
                                ADD_FAILURE() << table << " row " << i << ", " << name_of(rows[i].name) << ": "
                                              << ok.message();
                                failed = true;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(RuleTemplates, MainTemplatesFitWithTheWidestValues) {
    expect_widest_values_fit("main", main_rules, MAIN_RULE_COUNT);
}

TEST(RuleTemplates, PairTemplatesFitWithTheWidestValues) {
    expect_widest_values_fit("pair", pair_rules, PAIR_RULE_COUNT);
}

// Numbers meant for people come out counted from 1 and in decimal: each of these rows
// takes its number from a biased field, where a wrong modifier or bias shows a raw
// hex value instead.
TEST(RuleTemplates, BiasedNumbersReadAsPeopleCountThem) {
    struct BiasCase {
        RowName name;
        WordPair words;
        const char* shown;
    };
    constexpr BiasCase cases[] = {
        {RowName::system_id, two(0x100, 0x1234, G, 0x30B, 0x2805, G, SYSKIND_4), "control channel 5,"},
        {RowName::status_message, two(0x308, 0x1234, I, 0x30D, 0x2343, I), "status 4,"},  // low nibble 3
        {RowName::preset_message, two(0x308, 0x1234, G, 0x311, 0x2345, I), "message 6,"},  // low nibble 5
        {RowName::status_message, one(0x310, 0x2045, I, SYSKIND_ALL, BLOCK_K), "status 1,"},
        {RowName::status_message, one(0x317, 0x2145, I, SYSKIND_ALL, BLOCK_K), "status 8,"},
        {RowName::site_number, one(0x361, 0xFFFF, G), "site 2"},
        {RowName::extended_function, pair(0x2045, I, 0x2403, I, BLOCK_K), "number 4,"},
        {RowName::extended_function, pair(0x2345, I, 0x2407, I, BLOCK_K), "number 8,"},
        {RowName::status_ack, pair(0x1234, G, 0x26E3, I), "status 4"},
        {RowName::message_ack, pair(0x1234, I, 0x26FF, G), "message 16"},
        {RowName::system_id, pair(0x1234, G, 0x2805, G), "control channel 5"},
        {RowName::extended_function, pair(0x1234, I, 0x8123, I), "channel 291"},
    };
    BoundHandles handles;
    for (const BiasCase& c : cases) {
        SCOPED_TRACE(name_of(c.name) + ": " + describe(c.words));
        load(c.words);
        const RuleRow* row = find_rule(decoder->state);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(name_of(row->name), name_of(c.name));
        const std::string text = expand_template(decoder->state, *row);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}

// Tests and code that pick a row by name get the one row of that name; a name that
// rows share picks none, since only the words tell those rows apart.
TEST(RuleTables, RowsAreFoundByName) {
    struct NameCase {
        RowName name;
        const RuleRow* row;
    };
    const NameCase cases[] = {
        {RowName::site_status, &main_rules[0]},
        {RowName::time_or_date, &pair_rules[4]},
        {RowName::extended_function_character, &pair_rules[7]},
        {RowName::word_3b0, &main_rules[MAIN_RULE_COUNT - 1]},
        {RowName::request_denied, nullptr},
        {RowName::group_voice_grant, nullptr},
        {RowName::none, nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(name_of(c.name));
        EXPECT_EQ(row_label(rule_row(c.name)), row_label(c.row));
    }
}

// The names are what structured output shows and filters match: each must come out
// as its own snake_case spelling, and no two alike.
TEST(RuleTables, NamesReadAsSnakeCase) {
    EXPECT_EQ(name_of(RowName::group_voice_grant), "group_voice_grant");
    EXPECT_EQ(name_of(RowName::word_308_31c), "word_308_31c");
    EXPECT_EQ(name_of(RowName::none), "");
    std::set<std::string> seen;
    for (std::size_t i = 1; i < ROW_NAME_COUNT; ++i) {
        const std::string name = name_of(static_cast<RowName>(i));
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos);
        EXPECT_TRUE(seen.insert(name).second) << "twice";
    }
}

// ===== Every template read as a listener reads it =====
//
// Each row's own words, with IDs and channels chosen so that a wrong base shows
// (hex letters in every ID, small IDs whose leading zeros must stay, channels whose
// hex form has letters) and the widest call options, expanded in every system kind
// the row serves. What a line must never do: keep a code, name a label without its
// value, use ';', exceed 99 characters, show an ID other than in hex or a channel
// other than in decimal.

// How the IDs of a row's words are chosen.
enum class IdChoice : std::uint8_t {
    with_letters,  // bits 4-7 become A; block, subfleet and tested nibble kept
    small,         // 0x00A0 plus the nibble, where the row allows an ID outside every block
};

constexpr bool is_id_kind(std::uint16_t test) {
    switch (test) {
    case KIND_ANY:
    case KIND_D:
    case KIND_I:
    case KIND_J:
    case KIND_K:
    case KIND_L:
    case KIND_M:
    case KIND_N:
    case KIND_O:
    case KIND_P:
    case KIND_Q:
    case KIND_R:
        return true;
    default:
        return false;
    }
}

// Inside a block is required, or a range keeps the ID large.
constexpr bool must_stay_large(std::uint16_t test) { return test == KIND_J || test == KIND_O || test == KIND_M; }

std::uint16_t chosen_id(std::uint16_t id, std::uint16_t test, bool nibble_tested, IdChoice choice) {
    if (!is_id_kind(test)) return id;
    // 0xD: the longest call options (emergency multiselect, encrypted).
    const std::uint16_t nibble = nibble_tested ? static_cast<std::uint16_t>(id & 0xF) : 0xD;
    if (choice == IdChoice::small && !must_stay_large(test)) return static_cast<std::uint16_t>(0x00A0 | nibble);
    return static_cast<std::uint16_t>((id & 0xFF00) | 0x00A0 | nibble);
}

// The widest channel a test passes in the kind, with letters in its hex form.
std::uint16_t chosen_channel(std::uint16_t cmd, std::uint16_t test, std::uint16_t kind_mask) {
    switch (test) {
    case KIND_F:
        return kind_mask == SYSKIND_3 ? 0x1DE : 0x3FE;
    case KIND_G:
        return 0x17B;
    case KIND_H:
        return 0x2F7;
    default:
        return cmd;
    }
}

WordPair chosen_words(const RuleRow& row, const WordPair& own, std::uint16_t kind_mask, IdChoice choice) {
    WordPair w = own;
    const bool nibble_of_next = (row.nibble_test & NIBBLE_OF_NEXT) != 0;
    w.cmd = chosen_channel(own.cmd, row.cmd_test, kind_mask);
    w.next_cmd = chosen_channel(own.next_cmd, row.next_cmd_test, kind_mask);
    w.id = chosen_id(own.id, row.id_test, row.nibble_test != 0 && !nibble_of_next, choice);
    w.next_id = chosen_id(own.next_id, row.next_id_test, row.nibble_test != 0 && nibble_of_next, choice);
    w.kind_mask = kind_mask;
    return w;
}

// Words of prose that happen to be label words; a value never follows them.
constexpr const char* prose_phrases[] = {
    "control channel enabled", "control channel active", "invalid talkgroup", "invalid radio",
    "radio or talkgroup", "talkgroup is", "talkgroup busy", "this site",
};

// Labels of IDs, shown in hex; of channels, shown in decimal; of other numbers.
const std::set<std::string> id_labels = {"radio", "radios", "talkgroup", "system", "ID", "IDs", "tag", "value", "values"};
const std::set<std::string> channel_labels = {"channel", "input", "output"};
const std::set<std::string> number_labels = {"site", "status", "message", "number", "subfleet"};

bool is_label(const std::string& word) {
    return id_labels.count(word) != 0 || channel_labels.count(word) != 0 || number_labels.count(word) != 0 ||
           word == "code";
}

bool all_of(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string bare(std::string word) {
    while (!word.empty() && (word.back() == ',' || word.back() == ')')) word.pop_back();
    if (!word.empty() && word.front() == '(') word.erase(0, 1);
    return word;
}

// The forms in which the words' IDs may appear: whole, as a member, as a group.
std::set<std::string> id_forms(const WordPair& w) {
    std::set<std::string> forms;
    for (const std::uint16_t id : {w.id, w.next_id}) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", id);
        forms.insert(text);
        std::snprintf(text, sizeof text, "%04X", id_without_subfleet(decoder->fleet_map, id));
        forms.insert(text);
        std::snprintf(text, sizeof text, "%03X", fleet_subfleet_part(decoder->fleet_map, id) >> 4);
        forms.insert(text);
    }
    return forms;
}

// Checks the part after the message name: every label has its value, in its base.
::testing::AssertionResult reads_well(const std::string& line, const WordPair& w) {
    if (line.find(';') != std::string::npos) return ::testing::AssertionFailure() << "';' in: " << line;
    const std::size_t name_end = line.find(": ");
    std::string body = name_end == std::string::npos ? std::string() : line.substr(name_end + 2);
    // Built afresh rather than with std::string::replace, which GCC 12 warns about
    // wrongly (-Wrestrict) once inlined here.
    for (const char* phrase : prose_phrases) {
        const std::size_t length = std::strlen(phrase);
        std::string folded;
        std::size_t from = 0;
        for (std::size_t at; (at = body.find(phrase, from)) != std::string::npos; from = at + length) {
            folded.append(body, from, at - from);
            folded += '~';
        }
        folded.append(body, from, std::string::npos);
        body = std::move(folded);
    }
    const std::vector<std::string> words = words_of(body);
    const std::set<std::string> ids = id_forms(w);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string label = words[i];
        if (!is_label(label)) {
            if (is_label(bare(label))) return ::testing::AssertionFailure() << "label without a value in: " << line;
            continue;
        }
        if (i + 1 == words.size()) return ::testing::AssertionFailure() << "label at the end of: " << line;
        const std::string value = bare(words[i + 1]);
        if (is_label(value)) continue;  // "status code 0xC", "input channel 450": the next label has it
        const bool id_ok = ids.count(value) != 0 && all_of(value, "0123456789ABCDEF");
        bool ok;
        if (id_labels.count(label) != 0) {
            ok = id_ok;
            // "radios 12A4 and 23AD", "IDs ... and ...": the second is an ID too.
            if (ok && i + 2 < words.size() && words[i + 2] == "and") {
                ok = i + 3 < words.size() && ids.count(bare(words[i + 3])) != 0;
            }
        } else if (label == "code") {
            ok = value.size() > 2 && value.compare(0, 2, "0x") == 0 && all_of(value.substr(2), "0123456789ABCDEF");
        } else {
            ok = all_of(value, "0123456789");
        }
        if (!ok) return ::testing::AssertionFailure() << "\"" << label << " " << value << "\" in: " << line;
    }
    return ::testing::AssertionSuccess();
}

void expect_every_template_reads_well(const char* table, const RuleRow* rows, const RowCase* cases,
                                      std::size_t count) {
    BoundHandles handles;
    text_store_prepare();  // hex digits, as at start-up
    for (std::size_t i = 0; i < count; ++i) {
        const RuleRow& row = rows[i];
        if (!has_template(row)) continue;
        for (int kind = 0; kind < 5; ++kind) {
            const auto kind_mask = static_cast<std::uint16_t>(1 << kind);
            if ((row_kind_mask(row) & kind_mask) == 0) continue;
            for (const IdChoice choice : {IdChoice::with_letters, IdChoice::small}) {
                const WordPair w = chosen_words(row, cases[i].words, kind_mask, choice);
                load(w);
                SCOPED_TRACE(std::string(table) + " row " + std::to_string(i) + ", " + describe(w));
                ASSERT_TRUE(field_matches(decoder->setup, w.cmd, row.cmd_test, row.cmd_high));
                ASSERT_TRUE(field_matches(decoder->setup, w.next_cmd, row.next_cmd_test, row.next_cmd_high));
                ASSERT_TRUE(field_matches(decoder->setup, w.id, row.id_test, row.id_high));
                ASSERT_TRUE(field_matches(decoder->setup, w.next_id, row.next_id_test, row.next_id_high));
                const ::testing::AssertionResult whole = expand_ok(row);
                EXPECT_TRUE(whole);
                if (!whole) break;
                EXPECT_TRUE(reads_well(expand_template(decoder->state, row), w));
            }
        }
    }
}

TEST(RuleTemplates, MainTemplatesReadWellInEveryKind) {
    expect_every_template_reads_well("main", main_rules, main_cases, MAIN_RULE_COUNT);
}

TEST(RuleTemplates, PairTemplatesReadWellInEveryKind) {
    expect_every_template_reads_well("pair", pair_rules, pair_cases, PAIR_RULE_COUNT);
}

// A handler cuts its line two characters after the first ':', so a label template
// with a ':' of its own would lose the handler's detail.
TEST(RuleTemplates, HandlerLabelsHoldNoColon) {
    for (const auto& [table, rows, count] : {std::tuple{"main", +main_rules, MAIN_RULE_COUNT},
                                             std::tuple{"pair", +pair_rules, PAIR_RULE_COUNT}}) {
        for (std::size_t i = 0; i < count; ++i) {
            if ((rows[i].flags & FLAG_HANDLER) == 0 || !has_template(rows[i])) continue;
            SCOPED_TRACE(std::string(table) + " row " + std::to_string(i));
            EXPECT_EQ(std::string(rows[i].template_text.str()).find(':'), std::string::npos);
        }
    }
}

// The check itself: each fault it exists for is caught.
TEST(RuleTemplates, ReadingCheckCatchesEachFault) {
    const WordPair w = one(0x3B0, 0x12AD, G);
    const struct {
        const char* line;
        bool good;
    } cases[] = {
        {"Group call: radio 12AD, talkgroup 12A (emergency), channel 450", true},
        {"Group call: radio 4781, channel 450", false},       // ID in decimal
        {"Group call: radio 12AD, channel 1C2", false},       // channel in hex
        {"Command 0x3B0: ID AD", false},                      // hex without its leading zeros
        {"Group call: radio 12AD, talkgroup, channel 450", false},
        {"Group call: radio 12AD, talkgroup", false},
        {"Private call: radios 12AD and 4781", false},
        {"Request denied: radio 12AD, code 2C00", false},     // a code without its 0x
        {"Status message: radio 12AD, status code 0xC", true},
        {"Status message: radio 12AD; status 3", false},
        {"Request denied: radio 12AD, invalid talkgroup", true},
    };
    load(w);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(static_cast<bool>(reads_well(c.line, w)), c.good);
    }
}

}  // namespace

namespace {

// A row's expansion with its fields, as "text | name=shown/value ...".
std::string expansion_with_fields(const RuleRow& row) {
    decoder->state.collect_fields = true;
    decoder->state.fields.count = 0;
    const std::string text = expand_template(decoder->state, row);
    return text + " | " + decode_test::fields_text(decoder->state.fields);
}

// The tables' rows are expanded by code made for each while compiling; a row made at
// run time is cut as it is expanded. Both must write the same, whatever the words.
void expect_compiled_pieces_expand_as_the_text(const char* table, const RuleRow* rows, std::size_t count) {
    BoundHandles handles;
    text_store_prepare();
    std::uint32_t seed = 12345;
    const auto next_random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint16_t>(seed >> 12);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const RuleRow& row = rows[i];
        ASSERT_NE(row.expand, nullptr) << table << " row " << i;
        RuleRow uncut = row;
        uncut.expand = nullptr;
        for (int round = 0; round < 200; ++round) {
            const WordPair w{static_cast<std::uint16_t>(next_random() & 0x3FF), next_random(),
                             static_cast<std::uint16_t>(next_random() & 1),
                             static_cast<std::uint16_t>(next_random() & 0x3FF), next_random(),
                             static_cast<std::uint16_t>(next_random() & 1),
                             static_cast<std::uint16_t>(1u << (round % 5)), static_cast<MapKind>(round % 3)};
            load(w);
            SCOPED_TRACE(std::string(table) + " row " + std::to_string(i) + ", " + describe(w));
            const std::string compiled = expansion_with_fields(row);
            load(w);
            EXPECT_EQ(compiled, expansion_with_fields(uncut));
        }
    }
}

}  // namespace

TEST(RuleTemplates, CompiledPiecesExpandAsTheText) {
    expect_compiled_pieces_expand_as_the_text("main", main_rules, MAIN_RULE_COUNT);
    expect_compiled_pieces_expand_as_the_text("pair", pair_rules, PAIR_RULE_COUNT);
}
