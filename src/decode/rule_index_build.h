// How the index of a rule table is made while compiling, and the sets of values that
// the tests of the rows pass, which the tables' own checks use too. Only the tables'
// file builds an index; the search reads it through RuleIndex.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "decode/decode_internal.h"
#include "decode/rule_index.h"
#include "decode/rule_tables.h"
#include "input/osw.h"

// Which fields are the keys of an index, and the fields whose value is the same in
// every search of the table (the pair table's two commands): those need no test.
struct IndexPlan {
    RuleField key_a;
    RuleField key_b;
    std::uint8_t fixed;  // check_bit of each fixed field
    std::uint16_t fixed_value[RULE_FIELD_COUNT];
};

// The keys of the two indexes; find_rule passes the window's values in this order.
constexpr IndexPlan MAIN_INDEX_PLAN = {RuleField::cur_cmd, RuleField::next_cmd, 0, {}};
constexpr IndexPlan PAIR_INDEX_PLAN = {RuleField::next_id, RuleField::cur_id,
                                       CHECK_CUR_CMD | CHECK_NEXT_CMD,
                                       {CMD_PAIR_FIRST, CMD_PAIR_SECOND, 0, 0}};

// ===== What a test passes, for the checks and the index made while compiling =====

// A set of 16-bit values as up to four ranges, sorted, neither overlapping nor
// touching, so that a range lies in the set only when it lies in one of them.
struct ValueSet {
    std::uint32_t low[4];
    std::uint32_t high[4];
    int count;

    constexpr bool contains(std::uint32_t value) const {
        for (int i = 0; i < count; ++i) {
            if (low[i] <= value && value <= high[i]) return true;
        }
        return false;
    }
};

constexpr ValueSet values(std::uint32_t low, std::uint32_t high) { return {{low}, {high}, 1}; }
constexpr ValueSet NO_VALUES = {{}, {}, 0};
constexpr ValueSet ALL_VALUES = values(0x0000, 0xFFFF);
constexpr ValueSet VALID_IDS = {{0x0001, 0x2000}, {0x1FBF, 0xFFFE}, 2};
// Channel numbers under either channel plan; CHANNELS_ALWAYS under both.
constexpr ValueSet CHANNELS_EITHER = {{0x000, CHANNEL_HIGH_FIRST, CHANNEL_SINGLE, CHANNEL_TOP_FIRST},
                                      {CHANNEL_INPUT_LAST, CHANNEL_HIGH_LAST, CHANNEL_SINGLE, CHANNEL_TOP_LAST},
                                      4};
constexpr ValueSet CHANNELS_ALWAYS = values(0x000, CHANNEL_KIND_3_LAST);

// What a test can pass (widest) or always passes (narrowest), whatever the channel
// plan and the fleet map; the two differ only where those decide.
constexpr ValueSet passed_by(std::uint16_t test, std::uint16_t high, bool widest) {
    switch (test) {
    case KIND_ANY:
    case KIND_D:
        return ALL_VALUES;
    case KIND_E:
        return values(0, 0);
    case KIND_F:
        return widest ? CHANNELS_EITHER : CHANNELS_ALWAYS;
    case KIND_G:
        return values(0x000, CHANNEL_OUTPUT_LAST);
    case KIND_H:
        return values(CHANNEL_INPUT_FIRST, CHANNEL_INPUT_LAST);
    case KIND_I:
    case KIND_J:
    case KIND_K:
    case KIND_N:
    case KIND_O:
    case KIND_P:
    case KIND_Q:
    case KIND_R:
        return VALID_IDS;
    case KIND_L:
        return widest ? VALID_IDS : NO_VALUES;
    case KIND_M:
        return values(0x1001, 0x1FBF);
    case KIND_308:
        return {{CMD_PAIR_FIRST, CMD_PAIR_FIRST_ALT}, {CMD_PAIR_FIRST, CMD_PAIR_FIRST_ALT}, 2};
    default:
        if (high == 0) return values(test, test);
        return high < test ? NO_VALUES : values(test, high);
    }
}

constexpr bool same_values(const ValueSet& a, const ValueSet& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i) {
        if (a.low[i] != b.low[i] || a.high[i] != b.high[i]) return false;
    }
    return true;
}

// A test as the search runs it: the span of what it can pass, and the extra test
// where that is not one range the same under every channel plan and fleet map.
constexpr RangeTest range_test(std::uint16_t test, std::uint16_t high) {
    const ValueSet widest = passed_by(test, high, true);
    const ValueSet narrowest = passed_by(test, high, false);
    // A range that ends below its start passes nothing (the tables have none): one
    // value whose extra test fails it.
    if (widest.count == 0) return RangeTest{1, 0, ExtraTest::pair_first};
    RangeTest range{static_cast<std::uint16_t>(widest.low[0]),
                    static_cast<std::uint16_t>(widest.high[widest.count - 1] - widest.low[0]), ExtraTest::none};
    if (widest.count == 1 && same_values(widest, narrowest)) return range;
    if (same_values(widest, VALID_IDS)) {
        range.extra = same_values(narrowest, VALID_IDS) ? ExtraTest::valid_id : ExtraTest::free_valid_id;
    } else if (test == KIND_F) {
        range.extra = ExtraTest::channel;
    } else {
        range.extra = ExtraTest::pair_first;  // 0x308 or 0x321, the two ends of its span
    }
    return range;
}

constexpr RowTests row_tests(const RuleRow& row) {
    RowTests tests;
    tests.fields[static_cast<std::size_t>(RuleField::cur_cmd)] = range_test(row.cmd_test, row.cmd_high);
    tests.fields[static_cast<std::size_t>(RuleField::next_cmd)] = range_test(row.next_cmd_test, row.next_cmd_high);
    tests.fields[static_cast<std::size_t>(RuleField::cur_id)] = range_test(row.id_test, row.id_high);
    tests.fields[static_cast<std::size_t>(RuleField::next_id)] = range_test(row.next_id_test, row.next_id_high);
    tests.kinds = row_kind_mask(row);
    tests.nibble_test = row.nibble_test;
    return tests;
}

// ===== Building an index =====

namespace rule_index_build {

// The building is written to stay well inside the compilers' budgets for evaluation
// while compiling: sets of rows are bit sets, equal classes and lists are found by a
// hash rather than by comparing each with all before it, and a page that one class
// fills whole is made once for that class.
constexpr std::size_t ROW_LIMIT = 128;     // rows a RowSet holds
constexpr std::size_t CLASS_LIMIT = 128;   // classes of one key
constexpr std::size_t PAGE_LIMIT = 32;     // distinct pages of one key
constexpr std::size_t CUT_LIMIT = 1024;    // values where some test of a field starts or stops passing
constexpr std::size_t EVENT_LIMIT = 4096;  // a row joining or leaving a set at a cut
constexpr std::size_t LIST_LIMIT = 16384;  // lists: class pairs times group-flag forms
constexpr std::size_t POOL_LIMIT = 4096;   // candidates of all lists, end marks included
constexpr std::size_t HASH_SIZE = 8192;    // slots for the distinct lists (a power of two)

struct RowSet {
    std::uint64_t bits[2];
    constexpr void flip(std::size_t row) { bits[row / 64] ^= std::uint64_t{1} << (row % 64); }
    constexpr bool has(std::size_t row) const { return (bits[row / 64] >> (row % 64) & 1) != 0; }
    constexpr bool operator==(const RowSet&) const = default;
};

constexpr std::uint64_t mix(std::uint64_t hash, std::uint64_t value) {
    return (hash ^ value) * 0x100000001B3u + (hash >> 29);
}

constexpr std::uint16_t field_test(const RuleRow& row, RuleField field) {
    switch (field) {
    case RuleField::cur_cmd:
        return row.cmd_test;
    case RuleField::next_cmd:
        return row.next_cmd_test;
    case RuleField::cur_id:
        return row.id_test;
    default:
        return row.next_id_test;
    }
}

constexpr std::uint16_t field_high(const RuleRow& row, RuleField field) {
    switch (field) {
    case RuleField::cur_cmd:
        return row.cmd_high;
    case RuleField::next_cmd:
        return row.next_cmd_high;
    case RuleField::cur_id:
        return row.id_high;
    default:
        return row.next_id_high;
    }
}

constexpr ValueSet row_passes(const RuleRow& row, RuleField field, bool widest) {
    return passed_by(field_test(row, field), field_high(row, field), widest);
}

// One key: every 16-bit value's class, and for each class the rows whose test of the
// field can pass its values and those whose test always does.
struct KeyClasses {
    std::size_t class_count;
    RowSet can[CLASS_LIMIT];
    RowSet always[CLASS_LIMIT];
    std::size_t page_count;
    std::uint8_t page_of[256];
    std::uint8_t pages[PAGE_LIMIT][256];

    constexpr std::size_t class_of(std::uint16_t value) const { return pages[page_of[value >> 8]][value & 0xFF]; }
};

// Between two neighbouring cuts every test of the field passes all values or none,
// in both the widest and the narrowest reading, so a stretch of values between cuts
// belongs to one class; stretches with the same rows share it.
consteval KeyClasses key_classes(const RuleRow* rows, std::size_t row_count, RuleField field) {
    if (row_count > ROW_LIMIT) throw "more rows than ROW_LIMIT";

    // The cuts, sorted: a bit for each value where some set starts or ends.
    std::uint64_t cut_bits[0x10000 / 64 + 1] = {};
    cut_bits[0] = 1;
    cut_bits[0x10000 / 64] = 1;
    for (std::size_t r = 0; r < row_count; ++r) {
        for (const bool widest : {true, false}) {
            const ValueSet set = row_passes(rows[r], field, widest);
            for (int i = 0; i < set.count; ++i) {
                for (const std::uint32_t cut : {set.low[i], set.high[i] + 1}) {
                    cut_bits[cut / 64] |= std::uint64_t{1} << (cut % 64);
                }
            }
        }
    }
    std::uint32_t cuts[CUT_LIMIT] = {};
    std::size_t cut_count = 0;
    for (std::size_t w = 0; w < sizeof cut_bits / sizeof cut_bits[0]; ++w) {
        for (std::uint64_t bits = cut_bits[w]; bits != 0; bits &= bits - 1) {
            if (cut_count == CUT_LIMIT) throw "more cuts than CUT_LIMIT";
            cuts[cut_count++] = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
    }
    auto cut_index = [&](std::uint32_t value) {
        std::size_t low = 0;
        std::size_t high = cut_count - 1;
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (cuts[middle] < value) low = middle + 1; else high = middle;
        }
        return low;
    };

    // At each cut, the rows that join or leave the two sets there, by a counting sort.
    std::size_t event_start[CUT_LIMIT + 1] = {};
    for (std::size_t r = 0; r < row_count; ++r) {
        for (const bool widest : {true, false}) {
            const ValueSet set = row_passes(rows[r], field, widest);
            for (int i = 0; i < set.count; ++i) {
                ++event_start[cut_index(set.low[i]) + 1];
                ++event_start[cut_index(set.high[i] + 1) + 1];
            }
        }
    }
    for (std::size_t k = 0; k < cut_count; ++k) event_start[k + 1] += event_start[k];
    if (event_start[cut_count] > EVENT_LIMIT) throw "more events than EVENT_LIMIT";
    std::uint8_t event_row[EVENT_LIMIT] = {};
    bool event_widest[EVENT_LIMIT] = {};
    std::size_t event_fill[CUT_LIMIT] = {};
    for (std::size_t r = 0; r < row_count; ++r) {
        for (const bool widest : {true, false}) {
            const ValueSet set = row_passes(rows[r], field, widest);
            for (int i = 0; i < set.count; ++i) {
                for (const std::uint32_t cut : {set.low[i], set.high[i] + 1}) {
                    const std::size_t k = cut_index(cut);
                    const std::size_t at = event_start[k] + event_fill[k]++;
                    event_row[at] = static_cast<std::uint8_t>(r);
                    event_widest[at] = widest;
                }
            }
        }
    }

    KeyClasses key{};
    std::uint8_t stretch_class[CUT_LIMIT] = {};
    std::uint8_t class_slot[256] = {};  // class + 1 by hash; 0 is free
    RowSet can{};
    RowSet always{};
    for (std::size_t s = 0; s + 1 < cut_count; ++s) {
        for (std::size_t e = event_start[s]; e < event_start[s + 1]; ++e) {
            (event_widest[e] ? can : always).flip(event_row[e]);
        }
        std::uint64_t hash = mix(mix(mix(mix(0, can.bits[0]), can.bits[1]), always.bits[0]), always.bits[1]);
        std::size_t slot = hash % 256;
        while (class_slot[slot] != 0 &&
               !(key.can[class_slot[slot] - 1] == can && key.always[class_slot[slot] - 1] == always)) {
            slot = (slot + 1) % 256;
        }
        if (class_slot[slot] == 0) {
            if (key.class_count == CLASS_LIMIT) throw "more classes than CLASS_LIMIT";
            key.can[key.class_count] = can;
            key.always[key.class_count] = always;
            class_slot[slot] = static_cast<std::uint8_t>(++key.class_count);
        }
        stretch_class[s] = static_cast<std::uint8_t>(class_slot[slot] - 1);
    }

    // Pages: one for each class that fills a whole page, one for each mixed page.
    std::uint8_t whole_page[CLASS_LIMIT] = {};  // page + 1 of a class's whole page; 0: none yet
    std::size_t s = 0;
    for (std::size_t high = 0; high < 256; ++high) {
        const std::uint32_t first = static_cast<std::uint32_t>(high << 8);
        while (cuts[s + 1] <= first) ++s;
        std::uint8_t page[256] = {};
        const bool whole = cuts[s + 1] > first + 0xFF;
        if (whole && whole_page[stretch_class[s]] != 0) {
            key.page_of[high] = static_cast<std::uint8_t>(whole_page[stretch_class[s]] - 1);
            continue;
        }
        std::size_t t = s;
        for (std::size_t low = 0; low < 256; ++low) {
            while (cuts[t + 1] <= first + low) ++t;
            page[low] = stretch_class[t];
        }
        std::size_t p = key.page_count;
        for (std::size_t q = 0; q < key.page_count && p == key.page_count && !whole; ++q) {
            bool same = true;
            for (std::size_t low = 0; low < 256 && same; ++low) same = key.pages[q][low] == page[low];
            if (same) p = q;
        }
        if (p == key.page_count) {
            if (p == PAGE_LIMIT) throw "more pages than PAGE_LIMIT";
            for (std::size_t low = 0; low < 256; ++low) key.pages[p][low] = page[low];
            ++key.page_count;
            if (whole) whole_page[stretch_class[s]] = static_cast<std::uint8_t>(p + 1);
        }
        key.page_of[high] = static_cast<std::uint8_t>(p);
    }
    return key;
}

// The whole index with room to spare; the table's own is cut to size from it.
struct IndexWork {
    KeyClasses a;
    KeyClasses b;
    std::uint16_t list_of[LIST_LIMIT];
    std::size_t pool_size;
    RuleCandidate pool[POOL_LIMIT];
};

// The group-flag forms (bit n for form n) in which a row's status condition passes.
consteval std::uint8_t group_flag_forms(const RuleRow& row) {
    const bool two = row.next_cmd_test != 0;
    std::uint8_t forms = 0;
    for (unsigned form = 0; form < GROUP_FLAG_FORMS; ++form) {
        const bool cur_single = (form & 1) != 0;
        const bool next_single = (form & 2) != 0;
        const bool same = (form & 4) != 0;
        bool passes = true;
        switch (static_cast<RowStatus>(row.flags & 0x7)) {
        case RowStatus::individual:
            passes = cur_single && (!two || next_single);
            break;
        case RowStatus::individual_then_group:
            passes = two && cur_single && !next_single;
            break;
        case RowStatus::group_then_individual:
            passes = two && !cur_single && next_single;
            break;
        case RowStatus::group:
            passes = !cur_single && (!two || !next_single);
            break;
        case RowStatus::same_status:
            passes = !two || same;
            break;
        default:
            break;
        }
        if (passes) forms = static_cast<std::uint8_t>(forms | 1u << form);
    }
    return forms;
}

consteval IndexWork index_work(const RuleRow* rows, std::size_t row_count, IndexPlan plan) {
    IndexWork work{};
    work.a = key_classes(rows, row_count, plan.key_a);
    work.b = key_classes(rows, row_count, plan.key_b);
    if (work.a.class_count * work.b.class_count * GROUP_FLAG_FORMS > LIST_LIMIT) throw "more lists than LIST_LIMIT";

    // What does not depend on the keys' classes: the tests of the other fields, and
    // whether the fixed fields let the row match at all.
    std::uint8_t other_checks[ROW_LIMIT] = {};
    bool possible[ROW_LIMIT] = {};
    std::uint8_t forms[ROW_LIMIT] = {};
    for (std::size_t r = 0; r < row_count; ++r) {
        possible[r] = true;
        forms[r] = group_flag_forms(rows[r]);
        for (std::size_t f = 0; f < RULE_FIELD_COUNT; ++f) {
            const auto field = static_cast<RuleField>(f);
            if (field == plan.key_a || field == plan.key_b) continue;
            bool settled;
            if ((plan.fixed & check_bit(field)) != 0) {
                possible[r] = possible[r] && row_passes(rows[r], field, true).contains(plan.fixed_value[f]);
                settled = row_passes(rows[r], field, false).contains(plan.fixed_value[f]);
            } else {
                const ValueSet always = row_passes(rows[r], field, false);
                settled = always.count == 1 && always.low[0] == 0 && always.high[0] == 0xFFFF;
            }
            if (!settled) other_checks[r] = static_cast<std::uint8_t>(other_checks[r] | check_bit(field));
        }
    }

    std::uint16_t slot_start[HASH_SIZE] = {};   // start + 1 of a list in pool; 0 is free
    std::uint16_t slot_length[HASH_SIZE] = {};
    for (std::size_t ca = 0; ca < work.a.class_count; ++ca) {
        for (std::size_t cb = 0; cb < work.b.class_count; ++cb) {
            // The rows both keys admit, in table order.
            RuleCandidate admitted[ROW_LIMIT] = {};
            std::size_t admitted_count = 0;
            for (std::size_t w = 0; w < 2; ++w) {
                const std::uint64_t both = work.a.can[ca].bits[w] & work.b.can[cb].bits[w];
                for (std::uint64_t bits = both; bits != 0; bits &= bits - 1) {
                    const std::size_t r = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                    if (!possible[r]) continue;
                    std::uint8_t checks = other_checks[r];
                    if (!work.a.always[ca].has(r)) checks = static_cast<std::uint8_t>(checks | check_bit(plan.key_a));
                    if (!work.b.always[cb].has(r)) checks = static_cast<std::uint8_t>(checks | check_bit(plan.key_b));
                    admitted[admitted_count++] = {static_cast<std::uint8_t>(r), checks};
                }
            }
            for (unsigned form = 0; form < GROUP_FLAG_FORMS; ++form) {
                RuleCandidate list[ROW_LIMIT + 1] = {};
                std::size_t length = 0;
                std::uint64_t hash = 0;
                for (std::size_t i = 0; i < admitted_count; ++i) {
                    if ((forms[admitted[i].position] >> form & 1) == 0) continue;
                    list[length++] = admitted[i];
                    hash = mix(hash, std::uint64_t{admitted[i].position} << 8 | admitted[i].checks);
                }
                list[length++] = {CANDIDATES_END, 0};

                // Lists that agree share their place in the pool.
                std::size_t slot = hash % HASH_SIZE;
                for (;; slot = (slot + 1) % HASH_SIZE) {
                    if (slot_start[slot] == 0 || slot_length[slot] != length) {
                        if (slot_start[slot] == 0) break;
                        continue;
                    }
                    bool same = true;
                    for (std::size_t i = 0; i < length && same; ++i) {
                        const RuleCandidate& there = work.pool[slot_start[slot] - 1 + i];
                        same = there.position == list[i].position && there.checks == list[i].checks;
                    }
                    if (same) break;
                }
                if (slot_start[slot] == 0) {
                    if (work.pool_size + length > POOL_LIMIT) throw "more candidates than POOL_LIMIT";
                    for (std::size_t i = 0; i < length; ++i) work.pool[work.pool_size + i] = list[i];
                    slot_start[slot] = static_cast<std::uint16_t>(work.pool_size + 1);
                    slot_length[slot] = static_cast<std::uint16_t>(length);
                    work.pool_size += length;
                }
                work.list_of[(ca * work.b.class_count + cb) * GROUP_FLAG_FORMS + form] =
                    static_cast<std::uint16_t>(slot_start[slot] - 1);
            }
        }
    }
    return work;
}

struct IndexSizes {
    std::size_t pages_a;
    std::size_t pages_b;
    std::size_t classes_a;
    std::size_t classes_b;
    std::size_t pool;
};

constexpr IndexSizes sizes_of(const IndexWork& work) {
    return {work.a.page_count, work.b.page_count, work.a.class_count, work.b.class_count, work.pool_size};
}

// A table's index at its own size.
template <IndexSizes S>
struct IndexData {
    std::uint8_t page_of_a[256];
    std::uint8_t pages_a[S.pages_a][256];
    std::uint8_t page_of_b[256];
    std::uint8_t pages_b[S.pages_b][256];
    std::uint16_t list_of[S.classes_a * S.classes_b * GROUP_FLAG_FORMS];
    RuleCandidate pool[S.pool];
    std::uint8_t direct_a[DIRECT_KEY_VALUES];
    std::uint8_t direct_b[DIRECT_KEY_VALUES];
};

template <IndexSizes S>
consteval IndexData<S> cut_to_size(const IndexWork& work) {
    IndexData<S> data{};
    for (std::size_t h = 0; h < 256; ++h) {
        data.page_of_a[h] = work.a.page_of[h];
        data.page_of_b[h] = work.b.page_of[h];
    }
    for (std::size_t p = 0; p < S.pages_a; ++p) {
        for (std::size_t l = 0; l < 256; ++l) data.pages_a[p][l] = work.a.pages[p][l];
    }
    for (std::size_t p = 0; p < S.pages_b; ++p) {
        for (std::size_t l = 0; l < 256; ++l) data.pages_b[p][l] = work.b.pages[p][l];
    }
    for (std::size_t i = 0; i < S.classes_a * S.classes_b * GROUP_FLAG_FORMS; ++i) data.list_of[i] = work.list_of[i];
    for (std::size_t i = 0; i < S.pool; ++i) data.pool[i] = work.pool[i];
    for (std::size_t v = 0; v < DIRECT_KEY_VALUES; ++v) {
        data.direct_a[v] = static_cast<std::uint8_t>(work.a.class_of(static_cast<std::uint16_t>(v)));
        data.direct_b[v] = static_cast<std::uint8_t>(work.b.class_of(static_cast<std::uint16_t>(v)));
    }
    return data;
}

template <std::size_t N>
consteval std::array<RowTests, N> tests_of(const RuleRow* rows) {
    std::array<RowTests, N> tests{};
    for (std::size_t i = 0; i < N; ++i) {
        const RuleRow& row = rows[i];
        // A range is its low and its span, so it cannot be empty.
        for (const auto& [test, high] : {std::pair{row.cmd_test, row.cmd_high}, std::pair{row.next_cmd_test, row.next_cmd_high},
                                         std::pair{row.id_test, row.id_high}, std::pair{row.next_id_test, row.next_id_high}}) {
            if (high != 0 && high < test) throw "a range ends below its start";
        }
        tests[i] = row_tests(row);
    }
    return tests;
}

template <IndexSizes S>
constexpr RuleIndex index_view(const IndexData<S>& data, const RuleRow* rows, const RowTests* tests,
                               std::size_t row_count, IndexPlan plan) {
    return {rows,           tests, static_cast<std::uint16_t>(row_count), plan.key_a,  plan.key_b,
            data.page_of_a, data.pages_a,                          data.page_of_b, data.pages_b,
            static_cast<std::uint16_t>(S.classes_b), data.list_of, data.pool,
            data.direct_a, data.direct_b};
}

}  // namespace rule_index_build
