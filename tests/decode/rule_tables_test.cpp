// The rule tables: every row can be reached by a word pair made for it (no earlier
// row shadows it, and its tests are transcribed so that such words pass), and every
// template expands to a whole message that fits the template buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "decode/decode_internal.h"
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

struct RowCase {
    int row;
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

// One word pair per main_rules row, in table order.
constexpr RowCase main_cases[] = {
    {0, one(0x3C0, 0x2345, G)},
    {1, one(0x3C0, 0x4567, G)},
    {2, one(0x32B, 0x1234, G)},
    {3, two(0x308, 0x2345, G, 0x340, 0x1234, G)},
    {4, one(0x3BF, 0x6085, G)},
    {5, one(0x3BF, 0x6095, G)},
    {6, one(0x3BF, 0x3456, G)},
    {7, one(0x123, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {8, one(0x200, 0x2345, G, SYSKIND_4)},  // row 7 matches the same word in kinds 0-3
    {9, two(0x100, 0x1234, G, 0x200, 0x2345, G, SYSKIND_4)},
    {10, two(0x100, 0x1234, I, 0x200, 0x2345, G, SYSKIND_4)},
    {11, two(0x100, 0x1234, I, 0x200, 0x2345, I, SYSKIND_4)},
    {12, two(0x100, 0x0000, G, 0x200, 0x2345, I, SYSKIND_4)},
    {13, two(0x100, 0x1234, I, 0x200, 0xFFFF, G, SYSKIND_4)},
    {14, two(0x100, 0x1234, G, 0x30B, 0x2805, G, SYSKIND_4)},
    {15, two(0x304, 0x1234, I, 0x123, 0x2345, I)},
    {16, two(0x308, 0x0000, G, 0x123, 0x2340, G)},
    {17, two(0x321, 0x0000, G, 0x123, 0x2347, G)},
    {18, two(0x308, 0x0000, G, 0x123, 0x2345, G)},
    {19, two(0x321, 0x1234, G, 0x123, 0x2345, G)},
    {20, two(0x308, 0x1234, G, 0x123, 0x2345, G, SYSKIND_ALL, BLOCK_K)},  // in a block: not row 19
    {21, two(0x308, 0x1234, I, 0x123, 0x2345, I)},
    {22, two(0x308, 0x1234, G, 0x300, 0x2345, G)},
    {23, two(0x308, 0x1234, I, 0x302, 0x2345, I)},
    {24, two(0x308, 0x1234, G, 0x303, 0x2345, G)},
    {25, two(0x308, 0x1234, I, 0x30A, 0x2345, G)},
    {26, two(0x308, 0x1234, I, 0x30D, 0x2348, I)},
    {27, two(0x308, 0x1234, I, 0x30D, 0x1FF9, I)},  // any next.id, even one that is not valid
    {28, two(0x308, 0x1234, I, 0x30D, 0x234A, I)},
    {29, two(0x308, 0x1234, I, 0x30D, 0x234B, I)},
    {30, two(0x308, 0x1234, I, 0x30D, 0x2343, I)},
    {31, two(0x308, 0x1234, I, 0x310, 0x2345, I)},
    {32, two(0x308, 0x1234, G, 0x311, 0x2345, I)},
    {33, two(0x308, 0x1234, I, 0x315, 0x2345, I)},
    {34, two(0x308, 0x1234, I, 0x317, 0x2345, I)},
    {35, two(0x308, 0x1234, I, 0x318, 0x2345, I)},
    {36, two(0x308, 0x1234, I, 0x319, 0x2345, I)},
    {37, two(0x308, 0x1234, I, 0x31A, 0x2345, I)},
    {38, two(0x308, 0x1234, I, 0x31B, 0x0000, I)},
    {39, two(0x308, 0x1234, I, 0x31C, 0xFFFF, I)},
    {40, two(0x308, 0x0000, G, 0x31D, 0xFFFF, I)},
    {41, two(0x308, 0x30B1, G, 0x322, 0x0D2D, G)},
    {42, two(0x321, 0x1234, I, 0x32C, 0x2345, G)},
    {43, two(0x308, 0x1234, G, 0x32E, 0x2345, G)},
    {44, two(0x308, 0x2345, G, 0x345, 0x1234, G)},
    {45, two(0x309, 0x1234, G, 0x123, 0x2345, G, SYSKIND_2, BLOCK_K)},
    {46, two(0x309, 0x1234, G, 0x300, 0x2345, G, SYSKIND_2, BLOCK_K)},
    {47, two(0x309, 0x1234, I, 0x310, 0x2345, I)},
    {48, one(0x123, 0x1F23, I)},  // a valid ID, so the group flag must keep row 7 off
    {49, one(0x123, 0xFFFF, G)},
    {50, one(0x123, 0x1234, I)},
    {51, one(0x300, 0xFFFF, G)},
    {52, one(0x300, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {53, one(0x300, 0x2345, G, SYSKIND_1)},  // row 52 takes it in kinds 0 and 2
    {54, one(0x300, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {55, one(0x301, 0x1234, I)},
    {56, one(0x302, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {57, one(0x303, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {58, one(0x30C, 0x2145, I, SYSKIND_ALL, BLOCK_K)},
    {59, one(0x30C, 0x2245, I, SYSKIND_ALL, BLOCK_K)},
    {60, one(0x30C, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {61, one(0x30C, 0x2745, I, SYSKIND_ALL, BLOCK_K)},
    {62, one(0x30C, 0x2F45, I, SYSKIND_ALL, BLOCK_K)},
    {63, one(0x30C, 0x2445, I, SYSKIND_ALL, BLOCK_K)},
    {64, one(0x30F, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {65, one(0x310, 0x2045, I, SYSKIND_ALL, BLOCK_K)},
    {66, one(0x317, 0x2145, I, SYSKIND_ALL, BLOCK_K)},
    {67, one(0x313, 0x2545, I, SYSKIND_ALL, BLOCK_K)},
    {68, one(0x318, 0x2045, I, SYSKIND_ALL, BLOCK_K)},
    {69, one(0x318, 0x2145, I, SYSKIND_ALL, BLOCK_K)},
    {70, one(0x318, 0x2645, I, SYSKIND_ALL, BLOCK_K)},
    {71, one(0x319, 0x2345, I, SYSKIND_ALL, BLOCK_K)},
    {72, one(0x324, 0x1234, I)},
    {73, one(0x325, 0x1234, I)},
    {74, one(0x326, 0x1234, G)},
    {75, one(0x32A, 0x1234, I)},
    {76, one(0x32D, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {77, one(0x32E, 0x2345, G, SYSKIND_ALL, BLOCK_K)},
    {78, one(0x361, 0xFFFF, G)},
    {79, one(0x39F, 0xC142, I)},
    {80, one(0x3A0, 0x0C05, I)},
    {81, one(0x3A8, 0x1234, G)},
    {82, one(0x3B0, 0x1234, I)},
};

// One word pair per pair_rules row: 0x308, then 0x30B with the selector in its ID.
constexpr RowCase pair_cases[] = {
    {0, pair(0x1234, I, 0x0320, I)},
    {1, pair(0x1234, I, 0x0321, I)},
    {2, pair(0x2345, I, 0x0322, I, BLOCK_K)},
    {3, pair(0x2345, I, 0x0332, I, BLOCK_K)},
    {4, pair(0x1234, I, 0x0905, I)},
    {5, pair(0x1234, G, 0x2000, I)},
    {6, pair(0x1234, G, 0x2008, I)},
    {7, pair(0x1234, G, 0x2005, G)},
    {8, pair(0x1234, I, 0x2020, I)},
    {9, pair(0x1234, G, 0x2020, G)},
    {10, pair(0x2340, G, 0x2021, G)},
    {11, pair(0x2347, G, 0x2021, G)},
    {12, pair(0x2343, G, 0x2021, G)},
    {13, pair(0x1234, I, 0x2023, G)},
    {14, pair(0xFFFF, G, 0x202A, I)},
    {15, pair(0x1234, G, 0x202F, I)},
    {16, pair(0x2045, I, 0x2403, I, BLOCK_K)},
    {17, pair(0x2345, I, 0x2407, I, BLOCK_K)},
    {18, pair(0x1234, I, 0x25FE, I)},
    {19, pair(0x1234, I, 0x25FF, I)},
    {20, pair(0x1234, I, 0x2618, I)},
    {21, pair(0x1234, I, 0x2619, I)},
    {22, pair(0x1234, I, 0x261A, I)},
    {23, pair(0x1234, I, 0x261B, I)},
    {24, pair(0x1234, I, 0x261C, I)},
    {25, pair(0x1234, G, 0x26E3, I)},
    {26, pair(0x1234, I, 0x26E8, I)},
    {27, pair(0x1234, G, 0x26E9, I)},
    {28, pair(0x1234, I, 0x26FF, G)},
    {29, pair(0x1234, G, 0x2805, G)},
    {30, pair(0x1234, I, 0x2C00, I)},
    {31, pair(0x1234, I, 0x2C01, I)},
    {32, pair(0x1234, I, 0x2C02, I)},
    {33, pair(0x1234, I, 0x2C03, I)},
    {34, pair(0x1234, I, 0x2C04, I)},
    {35, pair(0x1234, I, 0x2C05, I)},
    {36, pair(0x1234, I, 0x2C06, I)},
    {37, pair(0x1234, I, 0x2C07, I)},
    {38, pair(0x1234, I, 0x2C11, I)},
    {39, pair(0x1234, I, 0x2C12, I)},
    {40, pair(0x1234, I, 0x2C13, I)},
    {41, pair(0x1234, I, 0x2C14, I)},
    {42, pair(0x1234, I, 0x2C15, I)},
    {43, pair(0x1234, I, 0x2C16, I)},
    {44, pair(0x1234, I, 0x2C17, I)},
    {45, pair(0x1234, I, 0x2C18, I)},
    {46, pair(0x1234, I, 0x2C19, I)},
    {47, pair(0x1234, I, 0x2C1A, I)},
    {48, pair(0x1234, I, 0x2C1B, I)},
    {49, pair(0x1234, I, 0x2C1C, I)},
    {50, pair(0x1234, I, 0x2C20, I)},
    {51, pair(0x1234, I, 0x2C21, I)},
    {52, pair(0x1234, I, 0x2C08, I)},
    {53, pair(0x1234, I, 0x2C56, I)},
    {54, pair(0x1234, I, 0x2C40, I)},
    {55, pair(0x1234, I, 0x2C42, I)},
    {56, pair(0x1234, I, 0x2C45, I)},
    {57, pair(0x1234, I, 0x2C47, I)},
    {58, pair(0x1234, I, 0x2C4A, I)},
    {59, pair(0x1234, I, 0x2C41, I)},
    {60, pair(0x1234, I, 0x8123, I)},
    {61, pair(0x2345, I, 0x8300, I, BLOCK_K)},
    {62, pair(0x1234, I, 0x8301, I)},
    {63, pair(0x1234, I, 0x8302, I)},
    {64, pair(0x1234, I, 0x8303, I)},
    {65, pair(0x2345, I, 0x8304, I, BLOCK_K)},
    {66, pair(0x1234, I, 0x8305, I)},
    {67, pair(0x1234, I, 0x8307, I)},
    {68, pair(0x1234, I, 0x8308, I)},
    {69, pair(0x1234, I, 0x8312, I)},
    {70, pair(0x1234, I, 0x8313, I)},
    {71, pair(0x1234, I, 0x8314, I)},
    {72, pair(0x1234, I, 0x8315, I)},
    {73, pair(0x1234, I, 0x8317, I)},
    {74, pair(0x1234, I, 0x8318, I)},
    {75, pair(0x1234, G, 0x1234, I)},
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

std::string describe(const char* table, const RowCase& c) {
    char text[120];
    std::snprintf(text, sizeof text, "%s row %d: %03X %c %04X, %03X %c %04X, kinds %02X, map %d", table, c.row,
                  c.words.cmd, c.words.status ? 'G' : 'I', c.words.id, c.words.next_cmd,
                  c.words.next_status ? 'G' : 'I', c.words.next_id, c.words.kind_mask, c.words.map);
    return text;
}

// The row that find_rule gives, as "main 12", "pair 3" or "none", for readable failures.
std::string row_name(const RuleRow* row) {
    if (row == nullptr) return "none";
    if (row >= main_rules && row < main_rules + MAIN_RULE_COUNT) return "main " + std::to_string(row - main_rules);
    if (row >= pair_rules && row < pair_rules + PAIR_RULE_COUNT) return "pair " + std::to_string(row - pair_rules);
    return "outside both tables";
}

void expect_each_row_found(const char* table, const RuleRow* rows, const RowCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const RowCase& c = cases[i];
        SCOPED_TRACE(describe(table, c));
        ASSERT_EQ(c.row, static_cast<int>(i)) << "fixtures must follow table order";
        load(c.words);
        EXPECT_EQ(row_name(find_rule(decoder->state)), row_name(&rows[i]));
    }
}

TEST(RuleTables, EveryMainRowIsReachedByItsOwnWords) {
    expect_each_row_found("main", main_rules, main_cases, MAIN_RULE_COUNT);
}

TEST(RuleTables, EveryPairRowIsReachedByItsOwnWords) {
    expect_each_row_found("pair", pair_rules, pair_cases, PAIR_RULE_COUNT);
}

bool has_template(const RuleRow& row) { return text_length(row.template_text) != 0; }

// The literal parts of a template, between its codes, must all come out in order:
// expand_template cuts at the end of its buffer, so a long text would otherwise
// just lose its end. A value cut in a final code is caught by the full buffer.
::testing::AssertionResult expands_whole(const RuleRow& row, const char* result) {
    const std::string text = result;
    if (text.find('&') != std::string::npos) return ::testing::AssertionFailure() << "code left in: " << text;
    if (text.size() > TEMPLATE_BUFFER_SIZE - 1) return ::testing::AssertionFailure() << "too long: " << text;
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

void expect_templates_expand(const char* table, const RuleRow* rows, const RowCase* cases, std::size_t count) {
    BoundHandles handles;
    for (std::size_t i = 0; i < count; ++i) {
        if (!has_template(rows[i])) continue;
        SCOPED_TRACE(describe(table, cases[i]));
        load(cases[i].words);
        EXPECT_TRUE(expand_ok(rows[i]));
    }
}

TEST(RuleTemplates, MainTemplatesExpandForTheirOwnWords) {
    expect_templates_expand("main", main_rules, main_cases, MAIN_RULE_COUNT);
}

TEST(RuleTemplates, PairTemplatesExpandForTheirOwnWords) {
    expect_templates_expand("pair", pair_rules, pair_cases, PAIR_RULE_COUNT);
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
                                ADD_FAILURE() << table << " row " << i << ": " << ok.message();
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
        bool pair_table;
        int row;
        const char* shown;
    };
    constexpr BiasCase cases[] = {
        {false, 14, "control channel 5,"},  // 0x2805
        {false, 30, "status 4,"},           // low nibble 3
        {false, 32, "message 6,"},          // low nibble 5
        {false, 65, "status 1,"},           // 0x310
        {false, 66, "status 8,"},           // 0x317
        {false, 78, "site 2"},              // 0x361
        {true, 16, "number 4,"},            // 0x2403
        {true, 17, "number 8,"},            // 0x2407
        {true, 25, "status 4"},             // 0x26E3
        {true, 28, "message 16"},           // 0x26FF
        {true, 29, "control channel 5"},    // 0x2805
        {true, 60, "channel 291"},          // 0x8123
    };
    BoundHandles handles;
    for (const BiasCase& c : cases) {
        const RuleRow& row = c.pair_table ? pair_rules[c.row] : main_rules[c.row];
        const RowCase& fixture = c.pair_table ? pair_cases[c.row] : main_cases[c.row];
        SCOPED_TRACE(describe(c.pair_table ? "pair" : "main", fixture));
        load(fixture.words);
        const std::string text = expand_template(decoder->state, row);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}

}  // namespace
