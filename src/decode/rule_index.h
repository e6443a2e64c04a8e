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
#include <initializer_list>

#include "decode/rule_tables.h"
#include "input/input.h"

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
                                       {0x308, 0x30B, 0, 0}};

// The form of the group flags of cur and next, as far as a status condition asks:
//   bit 0 cur individual, bit 1 next individual, bit 2 the same status.
constexpr std::size_t STATUS_FORM_COUNT = 8;
constexpr unsigned status_form(std::uint16_t cur_status, std::uint16_t next_status) {
    return static_cast<unsigned>(cur_status == STATUS_INDIVIDUAL) |
           static_cast<unsigned>(next_status == STATUS_INDIVIDUAL) << 1 |
           static_cast<unsigned>(cur_status == next_status) << 2;
}

// The index of one table, as the search reads it.
struct RuleIndex {
    const RuleRow* rows;
    std::uint16_t row_count;  // rows before the end row: what a search without a match counts
    RuleField key_a;
    RuleField key_b;
    const std::uint8_t* page_of_a;  // by the high byte of key A: its page
    const std::uint8_t (*pages_a)[256];
    const std::uint8_t* page_of_b;
    const std::uint8_t (*pages_b)[256];
    std::uint16_t classes_b;
    // by (class A * classes_b + class B) * STATUS_FORM_COUNT + status form: the start
    // of the list in pool
    const std::uint16_t* list_of;
    const RuleCandidate* pool;  // the lists, each ended by CANDIDATES_END

    // The candidates for the values of key A and key B and the status form.
    const RuleCandidate* candidates(std::uint16_t a, std::uint16_t b, unsigned form) const {
        const unsigned class_a = pages_a[page_of_a[a >> 8]][a & 0xFF];
        const unsigned class_b = pages_b[page_of_b[b >> 8]][b & 0xFF];
        return pool + list_of[(class_a * classes_b + class_b) * STATUS_FORM_COUNT + form];
    }
};

// main_rules by cur.cmd and next.cmd; pair_rules, searched only for cur.cmd 0x308 and
// next.cmd 0x30B, by next.id and cur.id.
extern const RuleIndex main_rule_index;
extern const RuleIndex pair_rule_index;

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
constexpr ValueSet CHANNELS_EITHER = {{0x000, 0x32F, 0x3BE, 0x3C1}, {0x2F7, 0x33F, 0x3BE, 0x3FE}, 4};
constexpr ValueSet CHANNELS_ALWAYS = values(0x000, 0x1DE);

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
        return values(0x000, 0x17B);
    case KIND_H:
        return values(0x17C, 0x2F7);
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
        return {{0x308, 0x321}, {0x308, 0x321}, 2};
    default:
        if (high == 0) return values(test, test);
        return high < test ? NO_VALUES : values(test, high);
    }
}

// ===== Building an index =====

namespace rule_index_build {

constexpr std::size_t ROW_LIMIT = 128;    // rows a RowSet holds
constexpr std::size_t CLASS_LIMIT = 128;  // classes of one key
constexpr std::size_t LIST_LIMIT = 16384; // lists: class pairs times status forms
constexpr std::size_t PAGE_LIMIT = 32;    // distinct pages of one key
constexpr std::size_t CUT_LIMIT = 2048;   // values where some test of a field starts or stops passing
constexpr std::size_t POOL_LIMIT = 4096;  // candidates of all lists, end marks included

struct RowSet {
    std::uint64_t bits[2];
    constexpr void add(std::size_t row) { bits[row / 64] |= std::uint64_t{1} << (row % 64); }
    constexpr bool has(std::size_t row) const { return (bits[row / 64] >> (row % 64) & 1) != 0; }
    constexpr bool operator==(const RowSet&) const = default;
};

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

// Inserts value into the sorted cuts unless it is there.
constexpr void add_cut(std::uint32_t (&cuts)[CUT_LIMIT], std::size_t& count, std::uint32_t value) {
    std::size_t at = 0;
    while (at < count && cuts[at] < value) ++at;
    if (at < count && cuts[at] == value) return;
    if (count == CUT_LIMIT) throw "more cuts than CUT_LIMIT";
    for (std::size_t i = count; i > at; --i) cuts[i] = cuts[i - 1];
    cuts[at] = value;
    ++count;
}

// Between two neighbouring cuts every test of the field passes all values or none,
// in both the widest and the narrowest reading, so the first value of each stretch
// stands for all of it.
consteval KeyClasses key_classes(const RuleRow* rows, std::size_t row_count, RuleField field) {
    if (row_count > ROW_LIMIT) throw "more rows than ROW_LIMIT";
    std::uint32_t cuts[CUT_LIMIT] = {};
    std::size_t cut_count = 0;
    add_cut(cuts, cut_count, 0);
    add_cut(cuts, cut_count, 0x10000);
    for (std::size_t r = 0; r < row_count; ++r) {
        for (const bool widest : {true, false}) {
            const ValueSet set = row_passes(rows[r], field, widest);
            for (int i = 0; i < set.count; ++i) {
                add_cut(cuts, cut_count, set.low[i]);
                add_cut(cuts, cut_count, set.high[i] + 1);
            }
        }
    }

    KeyClasses key{};
    std::uint8_t stretch_class[CUT_LIMIT] = {};
    for (std::size_t s = 0; s + 1 < cut_count; ++s) {
        RowSet can{};
        RowSet always{};
        for (std::size_t r = 0; r < row_count; ++r) {
            if (row_passes(rows[r], field, true).contains(cuts[s])) can.add(r);
            if (row_passes(rows[r], field, false).contains(cuts[s])) always.add(r);
        }
        std::size_t c = 0;
        while (c < key.class_count && !(key.can[c] == can && key.always[c] == always)) ++c;
        if (c == key.class_count) {
            if (c == CLASS_LIMIT) throw "more classes than CLASS_LIMIT";
            key.can[c] = can;
            key.always[c] = always;
            ++key.class_count;
        }
        stretch_class[s] = static_cast<std::uint8_t>(c);
    }

    std::size_t s = 0;
    for (std::size_t high = 0; high < 256; ++high) {
        std::uint8_t page[256] = {};
        for (std::size_t low = 0; low < 256; ++low) {
            const std::uint32_t value = static_cast<std::uint32_t>(high << 8 | low);
            while (cuts[s + 1] <= value) ++s;
            page[low] = stretch_class[s];
        }
        std::size_t p = 0;
        for (; p < key.page_count; ++p) {
            bool same = true;
            for (std::size_t low = 0; low < 256 && same; ++low) same = key.pages[p][low] == page[low];
            if (same) break;
        }
        if (p == key.page_count) {
            if (p == PAGE_LIMIT) throw "more pages than PAGE_LIMIT";
            for (std::size_t low = 0; low < 256; ++low) key.pages[p][low] = page[low];
            ++key.page_count;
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
    std::size_t list_count;  // distinct lists in pool
    std::size_t list_start[LIST_LIMIT];
    std::size_t list_length[LIST_LIMIT];
};

// Whether a row's status condition passes two words of the form.
constexpr bool status_allows(const RuleRow& row, unsigned form) {
    const bool two = row.next_cmd_test != 0;
    const bool cur_single = (form & 1) != 0;
    const bool next_single = (form & 2) != 0;
    const bool same = (form & 4) != 0;
    switch (static_cast<RowStatus>(row.flags & 0x7)) {
    case RowStatus::individual:
        return cur_single && (!two || next_single);
    case RowStatus::individual_then_group:
        return two && cur_single && !next_single;
    case RowStatus::group_then_individual:
        return two && !cur_single && next_single;
    case RowStatus::group:
        return !cur_single && (!two || !next_single);
    case RowStatus::same_status:
        return !two || same;
    default:
        return true;
    }
}

// The candidates of one class pair and status form, ended by CANDIDATES_END.
struct CandidateList {
    RuleCandidate entries[ROW_LIMIT + 1];
    std::size_t length;
};

// Every status form's list is this one without the rows whose condition fails.
consteval CandidateList candidate_list(const RuleRow* rows, std::size_t row_count, IndexPlan plan,
                                       const KeyClasses& a, std::size_t ca, const KeyClasses& b, std::size_t cb) {
    CandidateList list{};
    for (std::size_t r = 0; r < row_count; ++r) {
        if (!a.can[ca].has(r) || !b.can[cb].has(r)) continue;
        std::uint8_t checks = 0;
        bool possible = true;
        for (std::size_t f = 0; f < RULE_FIELD_COUNT; ++f) {
            const auto field = static_cast<RuleField>(f);
            bool settled;
            if (field == plan.key_a) {
                settled = a.always[ca].has(r);
            } else if (field == plan.key_b) {
                settled = b.always[cb].has(r);
            } else if ((plan.fixed & check_bit(field)) != 0) {
                possible = possible && row_passes(rows[r], field, true).contains(plan.fixed_value[f]);
                settled = row_passes(rows[r], field, false).contains(plan.fixed_value[f]);
            } else {
                const ValueSet always = row_passes(rows[r], field, false);
                settled = always.count == 1 && always.low[0] == 0 && always.high[0] == 0xFFFF;
            }
            if (!settled) checks = static_cast<std::uint8_t>(checks | check_bit(field));
        }
        if (possible) list.entries[list.length++] = {static_cast<std::uint8_t>(r), checks};
    }
    list.entries[list.length++] = {CANDIDATES_END, 0};
    return list;
}

consteval IndexWork index_work(const RuleRow* rows, std::size_t row_count, IndexPlan plan) {
    IndexWork work{};
    work.a = key_classes(rows, row_count, plan.key_a);
    work.b = key_classes(rows, row_count, plan.key_b);
    if (work.a.class_count * work.b.class_count * STATUS_FORM_COUNT > LIST_LIMIT) throw "more lists than LIST_LIMIT";
    for (std::size_t ca = 0; ca < work.a.class_count; ++ca) {
        for (std::size_t cb = 0; cb < work.b.class_count; ++cb) {
            const CandidateList all_forms = candidate_list(rows, row_count, plan, work.a, ca, work.b, cb);
            for (unsigned form = 0; form < STATUS_FORM_COUNT; ++form) {
                CandidateList list{};
                for (std::size_t i = 0; i + 1 < all_forms.length; ++i) {
                    if (status_allows(rows[all_forms.entries[i].position], form)) {
                        list.entries[list.length++] = all_forms.entries[i];
                    }
                }
                list.entries[list.length++] = {CANDIDATES_END, 0};
                // Lists that agree share their place in the pool.
                std::size_t start = work.pool_size;
                for (std::size_t k = 0; k < work.list_count && start == work.pool_size; ++k) {
                    if (work.list_length[k] != list.length) continue;
                    bool same = true;
                    for (std::size_t i = 0; i < list.length && same; ++i) {
                        const RuleCandidate& there = work.pool[work.list_start[k] + i];
                        same = there.position == list.entries[i].position && there.checks == list.entries[i].checks;
                    }
                    if (same) start = work.list_start[k];
                }
                if (start == work.pool_size) {
                    if (start + list.length > POOL_LIMIT) throw "more candidates than POOL_LIMIT";
                    for (std::size_t i = 0; i < list.length; ++i) work.pool[start + i] = list.entries[i];
                    work.pool_size += list.length;
                    work.list_start[work.list_count] = start;
                    work.list_length[work.list_count] = list.length;
                    ++work.list_count;
                }
                work.list_of[(ca * work.b.class_count + cb) * STATUS_FORM_COUNT + form] =
                    static_cast<std::uint16_t>(start);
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
    std::uint16_t list_of[S.classes_a * S.classes_b * STATUS_FORM_COUNT];
    RuleCandidate pool[S.pool];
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
    for (std::size_t i = 0; i < S.classes_a * S.classes_b * STATUS_FORM_COUNT; ++i) data.list_of[i] = work.list_of[i];
    for (std::size_t i = 0; i < S.pool; ++i) data.pool[i] = work.pool[i];
    return data;
}

template <IndexSizes S>
constexpr RuleIndex index_view(const IndexData<S>& data, const RuleRow* rows, std::size_t row_count,
                               IndexPlan plan) {
    return {rows,           static_cast<std::uint16_t>(row_count), plan.key_a,  plan.key_b,
            data.page_of_a, data.pages_a,                          data.page_of_b, data.pages_b,
            static_cast<std::uint16_t>(S.classes_b), data.list_of, data.pool};
}

}  // namespace rule_index_build
