// The two constant rule tables of the decoder, each row with its message template.
#include "decode/rule_tables.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

#include "decode/expansion.h"
#include "decode/rule_index_build.h"
#include "input/input.h"

namespace {

// ===== How a row is written =====

// A test of one field: a kind code, an exact literal, or a range of literals.
struct FieldTest {
    // Read together with high: 'p' with high 0 is a kind code, 0x3C0 with high 0 a literal to
    // equal, and 0x2000 with high 0x3FFF the lower end of a range. row() copies both halves
    // unchanged into the test and high words of the rule row.
    std::uint16_t value;
    std::uint16_t high;  // 0: value is a kind code or must be equal
    // Not explicit, because the table cells rely on the conversion: a bare 0x3C0, 'r' or KIND_308
    // in a test column becomes a FieldTest here. With explicit, each such cell would have to spell
    // the type out.
    constexpr FieldTest(std::uint16_t test) : value(test), high(0) {}
    // Used by range() and by the braces in shadows(), which put a test word and its high word of a
    // finished row back together. An upper of 0 gives the same object as the one-value form, so a
    // range cannot be told apart from an exact test if it ends at 0.
    constexpr FieldTest(std::uint16_t low, std::uint16_t upper) : value(low), high(upper) {}
};
// The upper bound belongs to the range: pair rows 52, 59 and 53 cover 0x2C00 to 0x2C3F, 0x2C40 to
// 0x2C4F and 0x2C50 to 0x2FFF, with no gap between them.
constexpr FieldTest range(std::uint16_t low, std::uint16_t high) { return {low, high}; }
// Held as a FieldTest so that it fits any of the four test columns. One-word rows of the main
// table put it under next.id, because their message does not reach into the second word.
constexpr FieldTest ANY = KIND_ANY;
// The 0 ends up in next_cmd_test, and status_allows reads it back from there to leave the second
// word's group flag out of account. A two-word row therefore cannot ask for a next.cmd of 0.
constexpr FieldTest ONE_WORD = 0;  // as next.cmd: the message is cur alone

// The system kinds a row applies to, by the kind of system they describe.
constexpr std::uint16_t KINDS_ALL = SYSKIND_ALL;
// pack_flags shifts a set of kinds left by 3, so this one shows as 0x78 in a flags word: main row
// 7 has 0x007B, which is 0x78 plus the status value 3 of group.
constexpr std::uint16_t KINDS_800_900 = SYSKIND_0 | SYSKIND_1 | SYSKIND_2 | SYSKIND_3;
// A single kind, 0x80 once shifted into the flags. Rows for it read a channel from each of two
// words, as main row 9 does, where the 800 and 900 rows read one.
constexpr std::uint16_t KINDS_VHF_UHF = SYSKIND_4;
// Comes to 0x28 in the flags word. Rows with a subfleet test carry this set, since a subfleet
// number is looked up in the fleet map.
constexpr std::uint16_t KINDS_FLEET_MAPPED = SYSKIND_0 | SYSKIND_2;
// One of the two fleet-mapped kinds, 0x20 in the flags word. A row for it may still be shadowed by
// an earlier row for KINDS_FLEET_MAPPED, because shadows() compares the sets bit by bit.
constexpr std::uint16_t KINDS_HYBRID = SYSKIND_2;
// The whole set except SYSKIND_0, so 0xF0 in the flags word against 0xF8 for KINDS_ALL.
constexpr std::uint16_t KINDS_NEWER = SYSKIND_1 | SYSKIND_2 | SYSKIND_3 | SYSKIND_4;
// KINDS_NEWER without SYSKIND_4, 0x70 in the flags word. Main rows 19 to 21 use it, while the
// two-channel rows 9 to 14 serve the kind left out here.
constexpr std::uint16_t KINDS_NEWER_800_900 = SYSKIND_1 | SYSKIND_2 | SYSKIND_3;

// The values are single bits, and pack_flags tests them one at a time, so a row could carry both
// marks. It would need a cast, though: joining two of these enumerators with | gives an int, which
// does not convert back by itself.
enum RowMarks : std::uint8_t {
    MARK_NONE = 0,
    MARK_GAP = 1,     // after_gap_flag: reported as broken right after a gap
    MARK_REPEAT = 2,  // repeat_flag: a channel grant, checked for quick reuse
};

// The nibble test, by which ID and what of it must equal the value. The subfleet
// tests have always carried bit 4 too; nothing reads it, but the words stay as the
// captures were checked with.
constexpr std::uint16_t NIBBLE_SUBFLEET_BIT4 = 0x0010;
// Builds the word that nibble_passes reads. The value goes in the low four bits, NIBBLE_PRESENT
// marks that there is a test, and the two flags choose the word and the part of its ID.
// next_nibble(8) gives 0x8108, and cur_subfleet(1) gives 0x8211 with bit 4 included.
consteval std::uint16_t nibble_test(bool of_next, bool subfleet, std::uint16_t value) {
    // A throw reached in a consteval function is a compile error, so a bad value stops the build
    // at the row that has it. Without the check, a value of 0x10 or more would spill into the flag
    // bits above the nibble.
    if (value > 0xF) throw "a nibble or subfleet number is 0 to 15";
    // The operands of | are promoted to int, hence the cast back. NIBBLE_PRESENT goes in even for
    // value 0: cur_nibble(0) is 0x8000, which differs from NO_NIBBLE, while a plain 0 would pass
    // each word.
    return static_cast<std::uint16_t>(NIBBLE_PRESENT | (of_next ? NIBBLE_OF_NEXT : 0) |
                                      (subfleet ? NIBBLE_SUBFLEET | NIBBLE_SUBFLEET_BIT4 : 0) | value);
}
// nibble_passes returns true at once for this value, and nibble_covers treats an earlier row that
// has it as passing whatever the later row admits.
constexpr std::uint16_t NO_NIBBLE = 0;
// Compares the low four bits of cur.id. Pair rows 10 and 11 use it with 0 and 7 to split one
// next.id value, 0x2021, into separate messages.
consteval std::uint16_t cur_nibble(std::uint16_t value) { return nibble_test(false, false, value); }
// Compares the low four bits of next.id. Main rows 26 to 29 tell four messages with the same
// command pair apart by the values 8 to 11.
consteval std::uint16_t next_nibble(std::uint16_t value) { return nibble_test(true, false, value); }
// Compares the subfleet number the fleet map gives for cur.id, so the outcome depends on the setup
// and cannot be settled while compiling. That is why nibble_covers refuses to reason about it.
consteval std::uint16_t cur_subfleet(std::uint16_t value) { return nibble_test(false, true, value); }

// Lays the flags word out as status in bits 0 to 2, kinds in bits 3 to 7 and the marks and handler
// bit above. Main row 65 comes to 0x012D: 5 for any_status, 0x28 for KINDS_FLEET_MAPPED and 0x0100
// for the gap mark.
consteval std::uint16_t pack_flags(RowStatus status, std::uint16_t kinds, RowMarks marks, RowHandler handler) {
    // An empty set would make a row that cannot match, since the search skips a row whose kinds
    // share no bit with the setup. A bit outside the five would be shifted into the flags above
    // them.
    if ((kinds & ~SYSKIND_ALL) != 0 || kinds == 0) throw "kinds are a non-empty set of the five";
    // The shift by 3 has to agree with the >> 3 in shadows() and the & 0x7 in status_allows. The
    // handler bit is derived from the handler argument, so a row cannot name a handler and lack
    // the bit, or the reverse.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(status) | kinds << 3 |
                                      ((marks & MARK_GAP) != 0 ? FLAG_AFTER_GAP : 0) |
                                      (handler != RowHandler::none ? FLAG_HANDLER : 0) |
                                      ((marks & MARK_REPEAT) != 0 ? FLAG_REPEAT : 0));
}

// A row as written: its words' tests, what the row does, the packed words it must
// come to (the values the captures were checked with), and its plain template,
// which exists only while compiling.
struct RowSpec {
    // row() leaves template_text, expand and code_fields at their zero values; link_rows fills
    // them in when it places the row in its table.
    RuleRow row;  // all but its template
    // Typed by hand in the table and kept beside the computed row.flags. first_packed_wrongly
    // compares the two, so a slip in either the columns or the word stops the build.
    std::uint16_t documented_flags;
    // The counterpart for row.nibble_test, compared in the same way. It is 0 in rows without a
    // nibble test.
    std::uint16_t documented_nibble;
    // The text as typed, taken from here for the stored copy, the cut pieces and the field names.
    // An empty string means the row has no template, and link_rows then leaves its text an empty
    // Text.
    const char* plain;
};

// Turns the columns of one table line into a RowSpec. The arguments go by position, and the four
// tests have the same type, so swapping two of them compiles; the packed words at the end do not
// cover them, as they check only status, kinds, marks, handler and nibble.
consteval RowSpec row(RowName name, FieldTest cmd, FieldTest next_cmd, FieldTest id, FieldTest next_id,
                      std::uint16_t nibble, std::uint16_t special, RowStatus status, std::uint16_t kinds,
                      RowMarks marks, RowHandler handler, std::uint16_t flags, std::uint16_t packed_nibble,
                      const char* plain) {
    // Value-initialised, because the assignments below do not reach all members of the row and a
    // constant expression may not read an uninitialised one.
    RowSpec spec{};
    spec.row.cmd_test = cmd.value;
    spec.row.next_cmd_test = next_cmd.value;
    spec.row.id_test = id.value;
    spec.row.next_id_test = next_id.value;
    // The high words stay 0 for kind codes and exact values, and that 0 is what tells these from a
    // range later on, in covers and in all_pairs_are_308_30b.
    spec.row.cmd_high = cmd.high;
    spec.row.next_cmd_high = next_cmd.high;
    spec.row.id_high = id.high;
    spec.row.next_id_high = next_id.high;
    spec.row.nibble_test = nibble;
    spec.row.special = special;
    // Computed from the columns and not copied from the flags argument. That keeps the two sources
    // independent, which gives the later comparison its worth.
    spec.row.flags = pack_flags(status, kinds, marks, handler);
    spec.row.handler = handler;
    spec.row.name = name;
    // The typed words are only stored here. Rows built outside the two tables, such as wide_row
    // below, pass 0 for both without harm, because the comparison runs over the tables alone.
    spec.documented_flags = flags;
    spec.documented_nibble = packed_nibble;
    spec.plain = plain;
    return spec;
}

// pair_rules is searched only for cur.cmd 0x308 then next.cmd 0x30B, so every row
// carries those two tests, which always pass.
consteval RowSpec pair(RowName name, FieldTest id, FieldTest next_id, std::uint16_t nibble, std::uint16_t special,
                       RowStatus status, std::uint16_t kinds, RowMarks marks, RowHandler handler,
                       std::uint16_t flags, std::uint16_t packed_nibble, const char* plain) {
    // Fills in the two command columns so that the pair table need not repeat them. find_rule
    // picks this table by the commands and then asks its index by next.id, cur.id and the group
    // flags.
    return row(name, KIND_308, 0x30B, id, next_id, nibble, special, status, kinds, marks, handler, flags,
               packed_nibble, plain);
}

using H = RowHandler;

// ===== The tables =====
//
// A code &C, &I, &c or &i of a template stands for a value of the window, displayed
// by the kind of the row's test for it; no expansion may exceed 99 characters, so
// each text leaves room for the widest value of its codes. Handler rows have the
// empty template, except the date and time pair and the function-code pair, whose
// template is the label in front of the handler's detail (the handler supplies the
// ": " after it, so a label holds no ':' of its own).
//
// Columns: the four tests, the nibble test, special (a bias for the template, or a
// SPECIAL_ code), the status condition, the system kinds, the marks, the handler, then
// flags and nibble, the packed words the parts before them must come to (checked
// below), and the template. The trailing number is the row's place in its table.
//
// First passing row wins: a narrow row must stay above a wider one that also passes
// (the check below rejects a row that an earlier one always takes first).

struct MainTable {
    // A static member of a type, so that templates such as stored_template can take the table as a
    // parameter and read it as a constant. The array length is fixed: a surplus row does not
    // compile, and a missing one leaves an entry with a null template, which plain_length cannot
    // read while compiling.
    static consteval std::array<RowSpec, MAIN_RULE_COUNT> specs() {
        using enum RowName;
        using enum RowStatus;
        // Order example: command 0x3BF with ID 0x6085 passes row 4 and also the wider row 6, whose
        // range is 0x3000 to 0x6FFF, so row 4 must come first. In the same way rows 58 to 62 take
        // subfleets 1, 2, 3, 7 and 15 of command 0x30C, and row 63 takes what they leave.
        return {
//          name                          cur.cmd              next.cmd             cur.id                 next.id                nibble test       special           status                 kinds                marks        handler               flags   nibble  template
        row(site_status,                  0x3C0,               ONE_WORD,            range(0x2000, 0x3FFF), ANY,                   NO_NIBBLE,        0,                same_status,           KINDS_ALL,           MARK_NONE,   H::status_word,       0x08FC, 0,      ""),  //  0
        row(site_options,                 0x3C0,               ONE_WORD,            range(0x4000, 0x5FFF), ANY,                   NO_NIBBLE,        0,                group,                 KINDS_ALL,           MARK_NONE,   H::status_word,       0x08FB, 0,      ""),  //  1
        row(system_id,                    0x32B,               ONE_WORD,            'r',                   ANY,                   NO_NIBBLE,        SPECIAL_FLAG,     same_status,           KINDS_ALL,           MARK_NONE,   H::none,              0x00FC, 0,      "System ID: system &I"),  //  2
        row(patch,                        KIND_308,            0x340,               'i',                   'm',                   NO_NIBBLE,        0,                group,                 KINDS_ALL,           MARK_NONE,   H::patch_size_a,      0x08FB, 0,      ""),  //  3
        row(control_channel_voice_idle,   0x3BF,               ONE_WORD,            range(0x6080, 0x608F), ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::none,              0x00FD, 0,      "Network status: voice on the control channel enabled, idle"),  //  4
        row(control_channel_voice_active, 0x3BF,               ONE_WORD,            range(0x6090, 0x609F), ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::none,              0x00FD, 0,      "Network status: voice on the control channel active"),  //  5
        row(network_status,               0x3BF,               ONE_WORD,            range(0x3000, 0x6FFF), ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::status_word,       0x08FD, 0,      ""),  //  6
        row(group_call_update,            'f',                 ONE_WORD,            'q',                   ANY,                   NO_NIBBLE,        0,                group,                 KINDS_800_900,       MARK_NONE,   H::none,              0x007B, 0,      "Group call in progress: talkgroup &Io, channel &C"),  //  7
        row(group_call_update,            'h',                 ONE_WORD,            'k',                   ANY,                   NO_NIBBLE,        0,                group,                 KINDS_VHF_UHF,       MARK_NONE,   H::none,              0x0083, 0,      "Group call in progress: talkgroup &Io, output channel &C"),  //  8
        row(group_voice_grant,            'g',                 'h',                 'p',                   'k',                   NO_NIBBLE,        0,                group,                 KINDS_VHF_UHF,       MARK_REPEAT, H::none,              0x1083, 0,      "Group call: radio &I, talkgroup &io, input &C, output &c"),  //  9
        row(group_voice_grant,            'g',                 'h',                 'p',                   'k',                   NO_NIBBLE,        0,                individual_then_group, KINDS_VHF_UHF,       MARK_REPEAT, H::none,              0x1081, 0,      "Digital call: radio &I, talkgroup &io, input &C, output &c"),  // 10
        row(private_call_grant,           'g',                 'h',                 'p',                   'p',                   NO_NIBBLE,        0,                individual,            KINDS_VHF_UHF,       MARK_NONE,   H::none,              0x0080, 0,      "Private call: radios &I and &i, input &C, output &c"),  // 11
        row(interconnect_call_grant,      'g',                 'h',                 'e',                   'p',                   NO_NIBBLE,        0,                group_then_individual, KINDS_VHF_UHF,       MARK_NONE,   H::none,              0x0082, 0,      "Telephone interconnect call: radio &i, input &C, output &c"),  // 12
        row(word_channel_pair_id_ffff,    'g',                 'h',                 'p',                   0xFFFF,                NO_NIBBLE,        0,                any_status,            KINDS_VHF_UHF,       MARK_REPEAT, H::none,              0x1085, 0,      "Channel pair with second ID FFFF: radio &I, input &C, output &c"),  // 13
        row(system_id,                    'g',                 0x30B,               'r',                   range(0x2800, 0x2BFF), NO_NIBBLE,        0x2800,           group,                 KINDS_VHF_UHF,       MARK_REPEAT, H::none,              0x1083, 0,      "System ID: system &I, control channel &ibd, input channel &C"),  // 14
        row(private_call_grant,           0x304,               'f',                 'n',                   'n',                   NO_NIBBLE,        0,                individual,            KINDS_800_900,       MARK_REPEAT, H::none,              0x1078, 0,      "Private call (encrypted or digital): radios &I and &i, channel &c"),  // 15
        row(group_channel_id_0,           KIND_308,            'f',                 'e',                   'i',                   next_nibble(0),   0,                group,                 KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002B, 0x8100, "Command 0x&C with first ID 0: talkgroup &io, channel &c"),  // 16
        row(group_channel_id_0,           KIND_308,            'f',                 'e',                   'i',                   next_nibble(7),   0,                group,                 KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002B, 0x8107, "Command 0x&C with first ID 0: talkgroup &io, channel &c"),  // 17
        row(group_channel_id_0,           KIND_308,            'f',                 'e',                   'i',                   NO_NIBBLE,        0,                group,                 KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002B, 0,      "Command 0x&C with first ID 0: talkgroup &io, channel &c"),  // 18
        row(group_voice_grant,            KIND_308,            'f',                 'n',                   'l',                   NO_NIBBLE,        0,                group,                 KINDS_NEWER_800_900, MARK_REPEAT, H::none,              0x1073, 0,      "Group call: radio &I, talkgroup &io, channel &c&Cv"),  // 19
        row(group_voice_grant,            KIND_308,            'f',                 'n',                   'i',                   NO_NIBBLE,        0,                group,                 KINDS_NEWER_800_900, MARK_NONE,   H::none,              0x0073, 0,      "Group call: radio &I, fleet-map talkgroup &i, channel &c&Cv"),  // 20
        row(private_call_grant,           KIND_308,            'f',                 'n',                   'n',                   NO_NIBBLE,        0,                individual,            KINDS_NEWER_800_900, MARK_NONE,   H::none,              0x0070, 0,      "Private call: radios &I and &i, channel &c&Cv"),  // 21
        row(group_call_queued,            KIND_308,            0x300,               'p',                   'k',                   NO_NIBBLE,        0,                group,                 KINDS_NEWER,         MARK_NONE,   H::none,              0x00F3, 0,      "Group call busy, queued: radio &I, talkgroup &io&Cv"),  // 22
        row(private_call_queued,          KIND_308,            0x302,               'p',                   'p',                   NO_NIBBLE,        0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Private call busy, queued: radio &I, called radio &i&Cv"),  // 23
        row(emergency_call_queued,        KIND_308,            0x303,               'p',                   'k',                   NO_NIBBLE,        0,                group,                 KINDS_NEWER,         MARK_NONE,   H::none,              0x00F3, 0,      "Emergency call busy, queued: radio &I, talkgroup &io&Cv"),  // 24
        row(dynamic_regroup,              KIND_308,            0x30A,               'p',                   'i',                   NO_NIBBLE,        0,                any_status,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F5, 0,      "Dynamic regroup: radio &I, talkgroup &io"),  // 25
        row(emergency_alarm,              KIND_308,            0x30D,               'p',                   'i',                   next_nibble(8),   0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0x8108, "Emergency alarm: radio &I, talkgroup &i"),  // 26
        row(change_me_request,            KIND_308,            0x30D,               'p',                   ANY,                   next_nibble(9),   0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0x8109, "Change-me request: radio &I"),  // 27
        row(dynamic_regroup_ack,          KIND_308,            0x30D,               'p',                   'i',                   next_nibble(10),  0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0x810A, "Dynamic regroup acknowledged: radio &I, talkgroup &i"),  // 28
        row(multiselect_ack,              KIND_308,            0x30D,               'p',                   'i',                   next_nibble(11),  0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0x810B, "Dynamic multiselect acknowledged: radio &I"),  // 29
        row(status_message,               KIND_308,            0x30D,               'p',                   'i',                   NO_NIBBLE,        0xFFFF,           individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Status message: radio &I, status &ie, talkgroup &i"),  // 30
        row(affiliation,                  KIND_308,            0x310,               'p',                   'i',                   NO_NIBBLE,        0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Affiliation: radio &I, talkgroup &io"),  // 31
        row(preset_message,               KIND_308,            0x311,               'p',                   'i',                   NO_NIBBLE,        0xFFFF,           any_status,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F5, 0,      "Preset message: radio &I, message &inbd, talkgroup &i"),  // 32
        row(private_call_ring,            KIND_308,            0x315,               'n',                   'n',                   NO_NIBBLE,        0,                individual,            KINDS_ALL,           MARK_NONE,   H::none,              0x00F8, 0,      "Private call ring, encrypted: radios &I and &i"),  // 33
        row(private_call_ring,            KIND_308,            0x317,               'n',                   'n',                   NO_NIBBLE,        0,                individual,            KINDS_ALL,           MARK_NONE,   H::none,              0x00F8, 0,      "Private call ring, clear: radios &I and &i"),  // 34
        row(private_call_ring_ack,        KIND_308,            0x318,               'p',                   'p',                   NO_NIBBLE,        0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Private call ring acknowledged: radios &I and &i"),  // 35
        row(call_alert,                   KIND_308,            0x319,               'p',                   'p',                   NO_NIBBLE,        0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Call alert (page): radios &I and &i"),  // 36
        row(call_alert_ack,               KIND_308,            0x31A,               'p',                   'p',                   NO_NIBBLE,        0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Call alert acknowledged: radios &I and &i"),  // 37
        row(roaming_permitted,            KIND_308,            0x31B,               'n',                   ANY,                   NO_NIBBLE,        0,                individual,            KINDS_ALL,           MARK_NONE,   H::none,              0x00F8, 0,      "Roaming permitted: radio &I, other system &iw"),  // 38
        row(word_308_31c,                 KIND_308,            0x31C,               'n',                   ANY,                   NO_NIBBLE,        0,                individual,            KINDS_ALL,           MARK_NONE,   H::none,              0x00F8, 0,      "Word pair 0x&C+0x&c: radio &I, ID &iw"),  // 39
        row(word_308_31d,                 KIND_308,            0x31D,               'd',                   'd',                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::none,              0x00FD, 0,      "Word pair 0x&C+0x&c: IDs &Iw and &iw"),  // 40
        row(date_time,                    KIND_308,            0x322,               ANY,                   ANY,                   NO_NIBBLE,        0,                group,                 KINDS_ALL,           MARK_NONE,   H::date_time,         0x08FB, 0,      "Date and time"),  // 41
        row(word_308_32c,                 KIND_308,            0x32C,               'd',                   'd',                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::none,              0x00FD, 0,      "Word pair 0x&C+0x&c: IDs &Iw and &iw"),  // 42
        row(emergency_ptt,                KIND_308,            0x32E,               'n',                   'i',                   NO_NIBBLE,        0,                group,                 KINDS_ALL,           MARK_NONE,   H::none,              0x00FB, 0,      "Emergency push-to-talk: radio &I, talkgroup &io&Cv"),  // 43
        row(fleet_patch,                  KIND_308,            range(0x341, 0x350), 'j',                   'm',                   NO_NIBBLE,        0,                group,                 KINDS_FLEET_MAPPED,  MARK_NONE,   H::patch_size_b_to_q, 0x082B, 0,      ""),  // 44
        row(group_voice_grant,            0x309,               'f',                 'p',                   'j',                   NO_NIBBLE,        0,                group,                 KINDS_HYBRID,        MARK_REPEAT, H::none,              0x1023, 0,      "Hybrid group call: radio &I, fleet-map talkgroup &i, channel &c"),  // 45
        row(group_call_busy,              0x309,               0x300,               'p',                   'j',                   NO_NIBBLE,        0,                group,                 KINDS_HYBRID,        MARK_NONE,   H::none,              0x0023, 0,      "Hybrid group call busy: radio &I, fleet-map talkgroup &i"),  // 46
        row(affiliation,                  0x309,               0x310,               'p',                   'i',                   NO_NIBBLE,        0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Hybrid affiliation: radio &I, talkgroup &io"),  // 47
        row(control_channel_id,           'f',                 ONE_WORD,            range(0x1F00, 0x1FFF), ANY,                   NO_NIBBLE,        0,                same_status,           KINDS_ALL,           MARK_NONE,   H::none,              0x00FC, 0,      "Control channel identification: channel &C, ID &I"),  // 48
        row(word_channel_id_ffff,         'f',                 ONE_WORD,            0xFFFF,                ANY,                   NO_NIBBLE,        0,                group,                 KINDS_ALL,           MARK_NONE,   H::none,              0x00FB, 0,      "Channel word with group ID FFFF: channel &C"),  // 49
        row(individual_call_update,       'f',                 ONE_WORD,            'n',                   ANY,                   NO_NIBBLE,        0,                individual,            KINDS_NEWER_800_900, MARK_GAP,    H::none,              0x0170, 0,      "Individual call in progress: radio &I, channel &C"),  // 50
        row(word_300_id_ffff,             0x300,               ONE_WORD,            0xFFFF,                ANY,                   NO_NIBBLE,        0,                group,                 KINDS_ALL,           MARK_GAP,    H::none,              0x01FB, 0,      "Command 0x300: group ID FFFF"),  // 51
        row(group_call_busy,              0x300,               ONE_WORD,            'q',                   ANY,                   NO_NIBBLE,        0,                group,                 KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012B, 0,      "Group call busy: talkgroup &Io"),  // 52
        row(group_call_queued,            0x300,               ONE_WORD,            'l',                   ANY,                   NO_NIBBLE,        0,                group,                 KINDS_NEWER,         MARK_GAP,    H::none,              0x01F3, 0,      "Group call busy, queued: talkgroup &Io"),  // 53
        row(word_300,                     0x300,               ONE_WORD,            'o',                   ANY,                   NO_NIBBLE,        0,                individual,            KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x0028, 0,      "Command 0x300: radio &I"),  // 54
        row(word_301,                     0x301,               ONE_WORD,            'n',                   ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::none,              0x00FD, 0,      "Command 0x301: radio &I"),  // 55
        row(private_call_busy,            0x302,               ONE_WORD,            'o',                   ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012D, 0,      "Private call busy: radio &I"),  // 56
        row(emergency_call_busy,          0x303,               ONE_WORD,            'q',                   ANY,                   NO_NIBBLE,        0,                same_status,           KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012C, 0,      "Emergency call busy: &Iuo"),  // 57
        row(word_30c,                     0x30C,               ONE_WORD,            'o',                   ANY,                   cur_subfleet(1),  0,                any_status,            KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002D, 0x8211, "Command 0x30C: radio &I, subfleet &Isd"),  // 58
        row(word_30c,                     0x30C,               ONE_WORD,            'o',                   ANY,                   cur_subfleet(2),  0,                any_status,            KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002D, 0x8212, "Command 0x30C: radio &I, subfleet &Isd"),  // 59
        row(word_30c,                     0x30C,               ONE_WORD,            'o',                   ANY,                   cur_subfleet(3),  0,                any_status,            KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002D, 0x8213, "Command 0x30C: radio &I, subfleet &Isd"),  // 60
        row(word_30c,                     0x30C,               ONE_WORD,            'o',                   ANY,                   cur_subfleet(7),  0,                any_status,            KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002D, 0x8217, "Command 0x30C: radio &I, subfleet &Isd"),  // 61
        row(word_30c,                     0x30C,               ONE_WORD,            'o',                   ANY,                   cur_subfleet(15), 0,                any_status,            KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002D, 0x821F, "Command 0x30C: radio &I, subfleet &Isd"),  // 62
        row(word_30c,                     0x30C,               ONE_WORD,            'o',                   ANY,                   NO_NIBBLE,        SPECIAL_MISMATCH, any_status,            KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002D, 0,      "Command 0x30C: radio &I, subfleet &Isd"),  // 63
        row(word_30f,                     0x30F,               ONE_WORD,            'o',                   ANY,                   NO_NIBBLE,        0,                individual,            KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x0028, 0,      "Command 0x30F: radio &I"),  // 64
        row(status_message,               range(0x310, 0x317), ONE_WORD,            'o',                   ANY,                   cur_subfleet(0),  0x030F,           any_status,            KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012D, 0x8210, "Status message: radio &I, status &Cbd, subfleet &Isd"),  // 65
        row(status_message,               range(0x310, 0x317), ONE_WORD,            'o',                   ANY,                   cur_subfleet(1),  0x030F,           any_status,            KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012D, 0x8211, "Status message: radio &I, status &Cbd, subfleet &Isd"),  // 66
        row(status_message,               range(0x310, 0x317), ONE_WORD,            'o',                   ANY,                   NO_NIBBLE,        SPECIAL_MISMATCH, any_status,            KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012D, 0,      "Status message: radio &I, status &Ce, subfleet &Isd"),  // 67
        row(call_alert,                   0x318,               ONE_WORD,            'o',                   ANY,                   cur_subfleet(0),  0,                any_status,            KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012D, 0x8210, "Call alert (page): radio &I, subfleet &Isd"),  // 68
        row(call_alert,                   0x318,               ONE_WORD,            'o',                   ANY,                   cur_subfleet(1),  0,                any_status,            KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012D, 0x8211, "Call alert (page): radio &I, subfleet &Isd"),  // 69
        row(call_alert,                   0x318,               ONE_WORD,            'o',                   ANY,                   NO_NIBBLE,        SPECIAL_MISMATCH, any_status,            KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x012D, 0,      "Call alert (page): radio &I, subfleet &Isd"),  // 70
        row(emergency_alarm,              0x319,               ONE_WORD,            'q',                   ANY,                   NO_NIBBLE,        0,                individual,            KINDS_FLEET_MAPPED,  MARK_GAP,    H::none,              0x0128, 0,      "Emergency alarm: radio &Ir"),  // 71
        row(interconnect_rejected,        0x324,               ONE_WORD,            'p',                   ANY,                   NO_NIBBLE,        0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Telephone interconnect rejected: radio &I"),  // 72
        row(word_325,                     0x325,               ONE_WORD,            'p',                   ANY,                   NO_NIBBLE,        0,                individual,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F0, 0,      "Command 0x325: radio &I"),  // 73
        row(word_326,                     0x326,               ONE_WORD,            'p',                   ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F5, 0,      "Command 0x326: radio &I"),  // 74
        row(affiliation_request,          0x32A,               ONE_WORD,            'n',                   ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_NEWER,         MARK_NONE,   H::none,              0x00F5, 0,      "Affiliation request: radio &I"),  // 75
        row(word_32d,                     0x32D,               ONE_WORD,            'o',                   ANY,                   NO_NIBBLE,        0,                same_status,           KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002C, 0,      "Command 0x32D: radio &I"),  // 76
        row(emergency_announcement,       0x32E,               ONE_WORD,            'q',                   ANY,                   NO_NIBBLE,        0,                group,                 KINDS_FLEET_MAPPED,  MARK_NONE,   H::none,              0x002B, 0,      "Emergency announcement: talkgroup &Io"),  // 77
        row(site_number,                  range(0x360, 0x39F), ONE_WORD,            0xFFFF,                ANY,                   NO_NIBBLE,        SPECIAL_NUMBER,   group,                 KINDS_ALL,           MARK_NONE,   H::none,              0x00FB, 0,      "Site number broadcast: site &Cbd"),  // 78
        row(site_identifier_text,         range(0x360, 0x39F), ONE_WORD,            ANY,                   ANY,                   NO_NIBBLE,        SPECIAL_NUMBER,   individual,            KINDS_ALL,           MARK_NONE,   H::site_identifier,   0x08F8, 0,      ""),  // 79
        row(diagnostic,                   0x3A0,               ONE_WORD,            ANY,                   ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::equipment_or_cw,   0x08FD, 0,      ""),  // 80
        row(word_3a8,                     0x3A8,               ONE_WORD,            'd',                   ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::none,              0x00FD, 0,      "Command 0x3A8: ID &Iw"),  // 81
        row(word_3b0,                     0x3B0,               ONE_WORD,            ANY,                   ANY,                   NO_NIBBLE,        0,                any_status,            KINDS_ALL,           MARK_NONE,   H::none,              0x00FD, 0,      "Command 0x3B0: ID &Iw"),  // 82
        };
    }
};

// Has the same shape as MainTable, a type with a consteval specs(), so the templates below serve
// both tables. Its rows differ in the IDs, since the command pair is fixed.
struct PairTable {
    // The position of a row in this array is its identity further on: template, index entry and
    // row tests are found by the same number. Inserting a row therefore moves those after it, and
    // their trailing numbers need to follow.
    static consteval std::array<RowSpec, PAIR_RULE_COUNT> specs() {
        using enum RowName;
        using enum RowStatus;
        // Order example: next.id 0x2C04 with both flags individual stops at row 34 for an ID that
        // passes 'n'. With both flags group, row 34 is passed over and row 52, with its range
        // 0x2C00 to 0x2C3F and any status, takes it. Row 75 accepts whatever is left and so has to
        // stay last.
        return {
//           name                         cur.id                 next.id                nibble test      special status       kinds               marks      handler                flags   nibble  template
        pair(extended_function,           'n',                   0x0320,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x0320: radio &I"),  //  0
        pair(extended_function,           'n',                   0x0321,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x0321: radio &I"),  //  1
        pair(extended_function,           'o',                   0x0322,                NO_NIBBLE,       0,      individual,  KINDS_FLEET_MAPPED, MARK_NONE, H::none,               0x0028, 0,      "Extended function 0x0322: radio &I"),  //  2
        pair(extended_function,           'o',                   0x0332,                NO_NIBBLE,       0,      individual,  KINDS_FLEET_MAPPED, MARK_NONE, H::none,               0x0028, 0,      "Extended function 0x0332: radio &I"),  //  3
        pair(time_or_date,                ANY,                   range(0x0800, 0x0FFF), NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::pair_time_or_date,  0x08F8, 0,      ""),  //  4
        pair(extended_function,           'd',                   0x2000,                NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::none,               0x00FD, 0,      "Extended function 0x2000: ID &Iw"),  //  5
        pair(extended_function,           'd',                   0x2008,                NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::none,               0x00FD, 0,      "Extended function 0x2008: ID &Iw"),  //  6
        pair(extended_function_character, 'd',                   range(0x2000, 0x2018), NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::pair_function_code, 0x08FD, 0,      "Extended function 0x&ih"),  //  7
        pair(extended_function,           'n',                   0x2020,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x2020: radio &I"),  //  8
        pair(extended_function,           'i',                   0x2020,                NO_NIBBLE,       0,      group,       KINDS_ALL,          MARK_NONE, H::none,               0x00FB, 0,      "Extended function 0x2020: talkgroup &Io"),  //  9
        pair(cancel,                      'i',                   0x2021,                cur_nibble(0),   0,      group,       KINDS_ALL,          MARK_NONE, H::none,               0x00FB, 0x8000, "Cancel: talkgroup &I"),  // 10
        pair(multiselect_cancel,          'i',                   0x2021,                cur_nibble(7),   0,      group,       KINDS_ALL,          MARK_NONE, H::none,               0x00FB, 0x8007, "Multiselect cancel: talkgroup &I"),  // 11
        pair(patch_cancel,                'i',                   0x2021,                NO_NIBBLE,       0,      group,       KINDS_ALL,          MARK_NONE, H::none,               0x00FB, 0,      "Patch or other cancel: talkgroup &Io"),  // 12
        pair(extended_function,           'i',                   0x2023,                NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::none,               0x00FD, 0,      "Extended function 0x2023: ID &Iw"),  // 13
        pair(extended_function,           range(0x0001, 0xFFFF), 0x202A,                NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::none,               0x00FD, 0,      "Extended function 0x202A: ID &Iw"),  // 14
        pair(extended_function,           'i',                   0x202F,                NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::none,               0x00FD, 0,      "Extended function 0x202F: ID &Iw"),  // 15
        pair(extended_function,           'o',                   range(0x2400, 0x2407), cur_subfleet(0), 0x23FF, individual,  KINDS_FLEET_MAPPED, MARK_NONE, H::none,               0x0028, 0x8210, "Extended function 0x&ih: radio &I, number &ibd, subfleet &Isd"),  // 16
        pair(extended_function,           'o',                   range(0x2400, 0x2407), NO_NIBBLE,       0x23FF, individual,  KINDS_FLEET_MAPPED, MARK_NONE, H::none,               0x0028, 0,      "Extended function 0x&ih: radio &I, number &ibd, subfleet &Isd"),  // 17
        pair(extended_function,           'n',                   0x25FE,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x25FE: radio &I"),  // 18
        pair(extended_function,           'n',                   0x25FF,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x25FF: radio &I"),  // 19
        pair(extended_function,           'n',                   0x2618,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x2618: radio &I"),  // 20
        pair(extended_function,           'n',                   0x2619,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x2619: radio &I"),  // 21
        pair(extended_function,           'n',                   0x261A,                NO_NIBBLE,       0,      individual,  KINDS_NEWER,        MARK_NONE, H::none,               0x00F0, 0,      "Extended function 0x261A: radio &I"),  // 22
        pair(radio_check,                 'p',                   0x261B,                NO_NIBBLE,       0,      individual,  KINDS_NEWER,        MARK_NONE, H::none,               0x00F0, 0,      "Radio check: radio &I"),  // 23
        pair(deaffiliation,               'p',                   0x261C,                NO_NIBBLE,       0,      individual,  KINDS_NEWER,        MARK_NONE, H::none,               0x00F0, 0,      "Deaffiliation: radio &I"),  // 24
        pair(status_ack,                  'p',                   range(0x26E0, 0x26E7), NO_NIBBLE,       0x26DF, any_status,  KINDS_NEWER,        MARK_NONE, H::none,               0x00F5, 0,      "Status acknowledged: radio &I, status &ibd"),  // 25
        pair(emergency_alarm_ack,         'p',                   0x26E8,                NO_NIBBLE,       0,      individual,  KINDS_NEWER,        MARK_NONE, H::none,               0x00F0, 0,      "Emergency alarm acknowledged: radio &I"),  // 26
        pair(extended_function,           'p',                   0x26E9,                NO_NIBBLE,       0,      any_status,  KINDS_NEWER,        MARK_NONE, H::none,               0x00F5, 0,      "Extended function 0x26E9: radio &I"),  // 27
        pair(message_ack,                 'p',                   range(0x26F0, 0x26FF), NO_NIBBLE,       0x26EF, any_status,  KINDS_NEWER,        MARK_NONE, H::none,               0x00F5, 0,      "Message acknowledged: radio &I, message &ibd"),  // 28
        pair(system_id,                   'r',                   range(0x2800, 0x2BFF), NO_NIBBLE,       0x2800, same_status, KINDS_ALL,          MARK_NONE, H::none,               0x00FC, 0,      "System ID: system &I, control channel &ibd"),  // 29
        pair(request_denied,              'n',                   0x2C00,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C00"),  // 30
        pair(request_denied,              'n',                   0x2C01,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C01"),  // 31
        pair(request_denied,              'n',                   0x2C02,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C02"),  // 32
        pair(request_denied,              'n',                   0x2C03,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C03"),  // 33
        pair(request_denied,              'n',                   0x2C04,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, invalid talkgroup"),  // 34
        pair(request_denied,              'n',                   0x2C05,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C05"),  // 35
        pair(request_denied,              'n',                   0x2C06,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C06"),  // 36
        pair(request_denied,              'n',                   0x2C07,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C07"),  // 37
        pair(request_denied,              'n',                   0x2C11,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, announcement talkgroup is listen-only"),  // 38
        pair(request_denied,              'n',                   0x2C12,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, unencrypted transmit only"),  // 39
        pair(request_denied,              'n',                   0x2C13,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, listen only"),  // 40
        pair(request_denied,              'n',                   0x2C14,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, private calls not allowed"),  // 41
        pair(request_denied,              'n',                   0x2C15,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, private call to an invalid radio"),  // 42
        pair(request_denied,              'n',                   0x2C16,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, telephone interconnect not allowed"),  // 43
        pair(request_denied,              'n',                   0x2C17,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C17"),  // 44
        pair(request_denied,              'n',                   0x2C18,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C18"),  // 45
        pair(request_denied,              'n',                   0x2C19,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C19"),  // 46
        pair(request_denied,              'n',                   0x2C1A,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C1A"),  // 47
        pair(request_denied,              'n',                   0x2C1B,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C1B"),  // 48
        pair(request_denied,              'n',                   0x2C1C,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C1C"),  // 49
        pair(request_denied,              'n',                   0x2C20,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, voice mode not supported"),  // 50
        pair(request_denied,              'n',                   0x2C21,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C21"),  // 51
        pair(request_denied,              'n',                   range(0x2C00, 0x2C3F), NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::none,               0x00FD, 0,      "Request denied: radio &I, code 0x&ih"),  // 52
        pair(request_denied,              'n',                   range(0x2C50, 0x2FFF), NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::none,               0x00FD, 0,      "Request denied: radio &I, code 0x&ih"),  // 53
        pair(request_denied,              'n',                   0x2C40,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C40"),  // 54
        pair(request_denied,              'n',                   0x2C42,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C42"),  // 55
        pair(request_denied,              'n',                   0x2C45,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x2C45"),  // 56
        pair(request_denied,              'n',                   0x2C47,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, talkgroup busy, call in progress"),  // 57
        pair(request_denied,              'n',                   0x2C4A,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, radio or talkgroup not allowed on this site"),  // 58
        pair(request_denied,              'n',                   range(0x2C40, 0x2C4F), NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Request denied: radio &I, code 0x&ih"),  // 59
        pair(extended_function,           'n',                   range(0x8000, 0x82F7), NO_NIBBLE,       0x8000, individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x&ih: radio &I, channel &ibd"),  // 60
        pair(extended_function,           'q',                   0x8300,                NO_NIBBLE,       0,      individual,  KINDS_FLEET_MAPPED, MARK_NONE, H::none,               0x0028, 0,      "Extended function 0x8300: radio &Ir"),  // 61
        pair(failsoft_assignment,         'n',                   0x8301,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Failsoft assignment: radio &I"),  // 62
        pair(selector_unlocked,           'n',                   0x8302,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Selector unlocked (reply): radio &I"),  // 63
        pair(selector_locked,             'n',                   0x8303,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Selector locked (reply): radio &I"),  // 64
        pair(extended_function,           'q',                   0x8304,                NO_NIBBLE,       0,      individual,  KINDS_FLEET_MAPPED, MARK_NONE, H::none,               0x0028, 0,      "Extended function 0x8304: radio &Ir"),  // 65
        pair(failsoft_cancelled,          'n',                   0x8305,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Failsoft cancelled (reply): radio &I"),  // 66
        pair(radio_inhibited,             'n',                   0x8307,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Radio inhibited (reply): radio &I"),  // 67
        pair(radio_uninhibited,           'n',                   0x8308,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Radio uninhibited (reply): radio &I"),  // 68
        pair(selector_unlock,             'n',                   0x8312,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Selector unlock command: radio &I"),  // 69
        pair(selector_lock,               'n',                   0x8313,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Selector lock command: radio &I"),  // 70
        pair(extended_function,           'n',                   0x8314,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Extended function 0x8314: radio &I"),  // 71
        pair(failsoft_cancel,             'n',                   0x8315,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Failsoft cancel command: radio &I"),  // 72
        pair(radio_inhibit,               'n',                   0x8317,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Radio inhibit command: radio &I"),  // 73
        pair(radio_uninhibit,             'n',                   0x8318,                NO_NIBBLE,       0,      individual,  KINDS_ALL,          MARK_NONE, H::none,               0x00F8, 0,      "Radio uninhibit command: radio &I"),  // 74
        pair(extended_function,           ANY,                   ANY,                   NO_NIBBLE,       0,      any_status,  KINDS_ALL,          MARK_NONE, H::none,               0x00FD, 0,      "Extended function 0x&iw: ID &Iw"),  // 75
        };
    }
};

// ===== Templates, stored where the program keeps its texts =====

constexpr std::size_t plain_length(const char* text) {
    // Counts up to the terminator and leaves it out, so the empty template gives 0. A null pointer
    // would be an error while compiling, not a length.
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    // stored_template uses this as an array bound, so the result has to be available as a constant
    // expression.
    return n;
}

// The scrambled template of row I, made from the plain text of its spec.
template <class Table, std::size_t I>
consteval auto stored_template() {
    // The array specs() returns is gone after this line, but the pointer stays valid, because it
    // leads to a string literal and those have static storage.
    constexpr const char* plain = Table::specs()[I].plain;
    // Declared constexpr because the size of copy below depends on it, and an array bound must be
    // a constant.
    constexpr std::size_t length = plain_length(plain);
    // One more than the length, and zeroed, so the terminator is already there. For a row without
    // a template this is an array of a single 0, which still takes its place in the tuple.
    char copy[length + 1] = {};
    // Moves the text from a pointer into an array, whose type carries its size. The terminator is
    // not copied; it comes from the zeroing above.
    for (std::size_t i = 0; i < length; ++i) copy[i] = plain[i];
    // The result's type can differ with the length of the text, which is why the return type is
    // auto and the texts are gathered in a tuple and not in an array.
    return scramble_text(copy);
}

// Takes the row numbers as a pack, since the number must be a template argument of
// stored_template; a loop variable could not serve as one.
template <class Table, std::size_t... I>
consteval auto stored_templates(std::index_sequence<I...>) {
    return std::tuple{stored_template<Table, I>()...};
}

// One object per table holds every template, so that the texts stay in the text
// store's section: the section is not given to a text of its own per template.
STORED_TEXT auto main_templates = stored_templates<MainTable>(std::make_index_sequence<MAIN_RULE_COUNT>{});
// The sequence runs from 0 to PAIR_RULE_COUNT - 1 and gives an element for each row, including
// those with an empty template. Leaving such rows out would shift the later elements against their
// rows.
STORED_TEXT auto pair_templates = stored_templates<PairTable>(std::make_index_sequence<PAIR_RULE_COUNT>{});

// The rows of one table in the form the search and other users read. N counts the rules alone, so
// a loop over rows visits one entry more than that and has to step over the last.
template <std::size_t N>
struct RuleTable {
    RuleRow rows[N + 1];  // the last is the end row, all 0
};

// Records which named field each code of the template shows, so that structured output can label
// the values. It runs for rows with an empty template too.
consteval void copy_code_fields(RuleRow& row, const char* plain) {
    // The ok member of the result is not looked at here. first_unnamed_code tests it for the rows
    // of both tables, so a template with an unnamed code does not get through the build.
    const CodeFields fields = template_fields(plain);
    // Writes each of the ROW_CODE_LIMIT places, also those beyond the codes the template has, so
    // that the row holds what template_fields gave for the whole array.
    for (std::size_t i = 0; i < ROW_CODE_LIMIT; ++i) row.code_fields[i] = fields.names[i];
}

// A template of the tables is cut here, whole (every code names a field), and the
// row gets an expansion made for its pieces and tests.
template <class Table, std::size_t I>
consteval RowExpander expander_of() {
    // A constexpr copy, as both the pieces and the kinds derived from it become template arguments
    // of expand_row below.
    constexpr RowSpec spec = Table::specs()[I];
    // The template is split into pieces while compiling, and the result is part of the type of the
    // expansion, so the running program does not have to parse the template text.
    constexpr TemplatePieces pieces = cut_template(spec.plain);
    // The last piece must be the end mark; when a code has no field letter the cut ends
    // differently. A count of 0 would index before the array, which is a compile error as well.
    static_assert(pieces.items[pieces.count - 1].field == PIECE_END, "a template code without a field letter");
    // The address of an instantiation made for exactly these pieces and kinds. Two rows for which
    // both are equal get the same function.
    return &expand_row<pieces, row_kinds(spec.row)>;
}

// Joins specs, stored templates and expansions into the final table. The templates come as a
// reference parameter, so std::get<I> names the object with static storage itself; a Text made
// from a local copy would not outlive this function.
template <class Table, auto& templates, std::size_t... I>
consteval RuleTable<sizeof...(I)> link_rows(std::index_sequence<I...>) {
    // Fetched once for the plain texts and rows. expander_of calls specs() again for itself, since
    // it needs the row as a constant of its own.
    constexpr auto specs = Table::specs();
    // Zeroed for N + 1 rows, and the fold fills the first N, which leaves the end row. For each
    // row the fold must assign the whole spec row first: that assignment writes all members and
    // would wipe the template text, expansion and code fields that are set after it.
    RuleTable<sizeof...(I)> table{};
    ((table.rows[I] = specs[I].row,
      table.rows[I].template_text = specs[I].plain[0] == 0 ? Text() : Text(std::get<I>(templates)),
      table.rows[I].expand = expander_of<Table, I>(), copy_code_fields(table.rows[I], specs[I].plain)),
     ...);
    // All of this happens while compiling, so a row that throws, or whose template cannot be cut,
    // ends the build here.
    return table;
}

// constexpr at namespace scope gives the table a fixed address. The references, the index views
// and row_by_name below all point into this one object.
constexpr RuleTable<MAIN_RULE_COUNT> main_table =
    link_rows<MainTable, main_templates>(std::make_index_sequence<MAIN_RULE_COUNT>{});
// Built by the same link_rows, with the pair table's own template tuple. Passing the wrong tuple
// could still compile while giving the rows foreign texts, so the two arguments must name the same
// table.
constexpr RuleTable<PAIR_RULE_COUNT> pair_table =
    link_rows<PairTable, pair_templates>(std::make_index_sequence<PAIR_RULE_COUNT>{});

// ===== Checks made while compiling =====

// The first row whose packed words differ from the documented ones, or -1.
template <class Table>
consteval int first_packed_wrongly() {
    // Works on the specs and not on the finished table, because the documented words are kept only
    // there.
    const auto specs = Table::specs();
    // Covers just the listed rows; the end row is no part of specs().
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const RowSpec& spec = specs[i];
        // Recomputing example: pair row 16 has individual (0) and KINDS_FLEET_MAPPED (0x28), so
        // flags 0x0028, and cur_subfleet(0) gives 0x8210. Changing a column without its word, or a
        // word without its column, makes the two sides differ.
        if (spec.row.flags != spec.documented_flags || spec.row.nibble_test != spec.documented_nibble) {
            // The position is returned in place of a bool so that the row can be found: the number
            // is the one written at the end of its table line.
            return static_cast<int>(i);
        }
    }
    // No valid position is negative, so -1 cannot be confused with row 0.
    return -1;
}
// The tests, special, name and template are outside this check. An edit to one of those columns is
// not noticed here.
static_assert(first_packed_wrongly<MainTable>() == -1);

// The first row with a template code that its label does not name (or with more
// codes than a row keeps names for), or -1: structured output needs a name for
// every value a text shows.
template <class Table>
consteval int first_unnamed_code() {
    // Reads the plain texts from the specs, since the finished rows keep a stored form of the
    // template and not the typed one.
    const auto specs = Table::specs();
    // Stops at the first bad row and returns its place in the table. Rows with an empty template
    // are checked like the others.
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (!template_fields(specs[i].plain).ok) return static_cast<int>(i);
    // Reached when ok was set for each row, which is also what entitles copy_code_fields to use
    // the names without asking.
    return -1;
}
// Adding a code to a main template without a label that names it, or with too many codes for one
// row, fails at this line.
static_assert(first_unnamed_code<MainTable>() == -1);
// The same condition for the pair table, where labels such as "radio", "talkgroup" and "code" have
// to lead to a field.
static_assert(first_unnamed_code<PairTable>() == -1);
// The counterpart of the main table's packed-word check. Both are needed, as the function looks at
// one table for each instantiation.
static_assert(first_packed_wrongly<PairTable>() == -1);

// Guards against a row written with row() in the pair table, where another command could be given.
// Rows made by pair() meet the condition by construction.
consteval bool all_pairs_are_308_30b() {
    // The loop may run over the returned array directly: the range variable binds to it and keeps
    // it alive until the loop ends.
    for (const RowSpec& spec : PairTable::specs()) {
        // KIND_308 is compared as the code it is, not as the commands it stands for, so a row with
        // the literal 0x308 would also be turned down.
        if (spec.row.cmd_test != KIND_308 || spec.row.next_cmd_test != 0x30B) return false;
        // A range beginning at one of the expected values would get through the line above; its
        // non-zero high word gives it away here.
        if (spec.row.cmd_high != 0 || spec.row.next_cmd_high != 0) return false;
    }
    // With this settled, a candidate from the pair index does not depend on its row for the
    // commands; find_rule has compared them already.
    return true;
}
// The index of this table is asked by IDs and flags, without the commands, so a row for another
// pair would not fit how the table is searched.
static_assert(all_pairs_are_308_30b());

// The search stops at the first row whose cmd_test is 0, so no listed row may have
// one, and the end row must.
template <std::size_t N>
consteval bool ends_at_end_row(const RuleTable<N>& table) {
    // Visits the N rules and leaves out the end row, which has to meet the opposite condition
    // below.
    for (std::size_t i = 0; i < N; ++i) {
        // A 0 can come from an ONE_WORD put in the cmd column by mistake. Such a row would look
        // like the end of the table, and rows_by_name would skip it as well.
        if (table.rows[i].cmd_test == 0) return false;
    }
    // True as long as link_rows leaves the last entry zeroed; this would catch a fold that wrote
    // one row too many.
    return table.rows[N].cmd_test == 0;
}
// rows_by_name depends on this too, since it tells the end row from a rule by the same cmd_test of
// 0.
static_assert(ends_at_end_row(main_table));
// Here the first half is already given by all_pairs_are_308_30b; the new part is that the end row
// is blank.
static_assert(ends_at_end_row(pair_table));

// --- Shadowing: a row that an earlier row always takes first can never match. ---

consteval bool covers(FieldTest earlier, FieldTest later) {
    // Equal tests cover each other whatever the setup is. This has to come before the sets are
    // compared: for a test like 'f', whose values vary with the system, the values it passes for
    // certain need not hold all those it may pass, and it would not seem to cover itself.
    if (earlier.value == later.value && earlier.high == later.high) return true;
    // The two calls differ in the last argument. For the earlier row, false leaves out values
    // whose passing depends on the setup: 'f' covers 0x100 but not 0x3BE, as the assertions below
    // show.
    const ValueSet outer = passed_by(earlier.value, earlier.high, false);
    // For the later row, true takes in whatever could pass in some setup. Counting too little on
    // the earlier side and enough on the later one keeps the check from calling a row shadowed
    // when it can still match.
    const ValueSet inner = passed_by(later.value, later.high, true);
    // Every range of the later test has to find a home. A later test with no ranges at all is
    // covered trivially.
    for (int i = 0; i < inner.count; ++i) {
        bool inside = false;
        // A range must fit whole into a single outer range. Outer ranges 0 to 9 and 10 to 19 would
        // not cover 5 to 15 although they do so together; the answer then errs towards not
        // covered.
        for (int o = 0; o < outer.count; ++o) {
            // Both ends are inclusive, so equal bounds count as inside. A single value is a range
            // whose low equals its high, such as 0x2C04 within 0x2C00 to 0x2C3F.
            if (outer.low[o] <= inner.low[i] && inner.high[i] <= outer.high[o]) inside = true;
        }
        // One range outside is enough: there is a value the later row may take and the earlier one
        // is not sure to.
        if (!inside) return false;
    }
    // Says only that this one field is covered. shadows() has to combine it with the other fields
    // and conditions.
    return true;
}

// Tells whether a row accepts a given combination of group flags on the two words. shadows() runs
// it over the four combinations and so compares status conditions without a table of which
// includes which.
consteval bool status_allows(const RuleRow& row, bool cur_group, bool next_group) {
    // Taken from next_cmd_test, where ONE_WORD leaves 0. For a one-word row next_group must not
    // influence the answer, since the second word belongs to another message.
    const bool two = row.next_cmd_test != 0;
    // The status lies in the low three bits, under the kinds, just as pack_flags put it there.
    switch (static_cast<RowStatus>(row.flags & 0x7)) {
    case RowStatus::individual:
        // For one word this asks only that cur is not a group; for two words both must be
        // individual.
        return !cur_group && (!two || !next_group);
    case RowStatus::individual_then_group:
        // A mixed condition needs two words. On a one-word row it allows no combination at all,
        // and shadows() would then see no status that keeps such a row apart from an earlier one.
        return two && !cur_group && next_group;
    case RowStatus::group_then_individual:
        // The mirror of the case above. The single table row with this condition is main row 12,
        // which has two words.
        return two && cur_group && !next_group;
    case RowStatus::group:
        // Same form as individual with the flags turned round: a one-word group row accepts both
        // values of next_group.
        return cur_group && (!two || next_group);
    case RowStatus::same_status:
        // With a single word there is nothing to differ from, so both flags of cur pass. Main row
        // 2, a one-word row with this status, thus counts as accepting individual and group alike.
        return !two || cur_group == next_group;
    default:
        // Covers any_status. A status value without a case would be taken as accepting everything
        // as well, so a new condition needs a case of its own here.
        return true;
    }
}

// The earlier row's nibble test passes every pair of words the later row admits.
consteval bool nibble_covers(const RuleRow& earlier, const RuleRow& later) {
    // An earlier row without a test covers any later one, and equal words ask the same question.
    // Two tests with different values fall through to the closer look below.
    if (earlier.nibble_test == 0 || earlier.nibble_test == later.nibble_test) return true;
    if ((earlier.nibble_test & NIBBLE_SUBFLEET) != 0) return false;  // the fleet map decides
    // The choice of word follows the earlier row's test, as it is that test which has to be proven
    // to pass.
    const bool of_next = (earlier.nibble_test & NIBBLE_OF_NEXT) != 0;
    // The later row's own ID test limits what can reach the earlier row's nibble test, so the
    // question becomes which low nibbles those IDs can have.
    const FieldTest tested = of_next ? FieldTest(later.next_id_test, later.next_id_high)
                                     : FieldTest(later.id_test, later.id_high);
    // Asked with true, for the IDs the later row might take in some setup, as in covers.
    const ValueSet ids = passed_by(tested.value, tested.high, true);
    // Only a single possible ID fixes the low nibble: even a range of two neighbours has two
    // different nibbles. The count is tested first so that low[0] and high[0] are read only when
    // they exist.
    if (ids.count != 1 || ids.low[0] != ids.high[0]) return false;
    // With a later id_test of 0x1234 the low nibble is 4, so an earlier cur_nibble(4) passes it
    // and covers the row, whereas cur_nibble(5) does not.
    return (ids.low[0] & 0xF) == (earlier.nibble_test & 0xF);
}

// True when the earlier row passes in each case where the later one does: all four tests, the
// kinds, the nibble and the status must be at least as wide. It compares two rows only, so a row
// whose cases are split between several earlier rows is not reported.
consteval bool shadows(const RuleRow& earlier, const RuleRow& later) {
    // The braces build FieldTests from the two stored words of each test. The tests can be taken
    // one by one because a row requires all of them, each on a field of its own.
    if (!covers({earlier.cmd_test, earlier.cmd_high}, {later.cmd_test, later.cmd_high})) return false;
    // An earlier one-word row with ONE_WORD and a later two-word row meet here with different
    // next.cmd tests, and passed_by decides whether the 0 takes in the other command.
    if (!covers({earlier.next_cmd_test, earlier.next_cmd_high}, {later.next_cmd_test, later.next_cmd_high})) {
        return false;
    }
    // In the two tables this is often the test that keeps rows apart, as for main rows 16 and 19,
    // whose commands agree while the ID tests are 'e' and 'n'.
    if (!covers({earlier.id_test, earlier.id_high}, {later.id_test, later.id_high})) return false;
    // Pair rows with the same ID test, such as the many with 'n', are told apart here by their
    // next.id.
    if (!covers({earlier.next_id_test, earlier.next_id_high}, {later.next_id_test, later.next_id_high})) return false;
    // Undoes the shift of pack_flags; the mask then drops the gap, repeat and handler bits, which
    // say nothing about whether a row matches.
    const std::uint16_t earlier_kinds = (earlier.flags >> 3) & SYSKIND_ALL;
    const std::uint16_t later_kinds = (later.flags >> 3) & SYSKIND_ALL;
    // Any kind the later row has and the earlier lacks is a system on which the later row can
    // still match. An earlier KINDS_NEWER (0x1E) does not cover a later KINDS_ALL (0x1F), as
    // SYSKIND_0 remains.
    if ((later_kinds & ~earlier_kinds) != 0) return false;
    // Done after the ID tests, although the order has no effect on the result: each of these
    // conditions is needed by itself.
    if (!nibble_covers(earlier, later)) return false;
    // Runs through all four combinations of the two group flags, so the comparison needs no
    // knowledge of how the status values are numbered.
    for (const bool cur_group : {false, true}) {
        for (const bool next_group : {false, true}) {
            // One combination that only the later row accepts is enough to save it. Pair row 34
            // takes two individual flags and row 52 any status, so row 52 stays reachable through
            // the group flags.
            if (status_allows(later, cur_group, next_group) && !status_allows(earlier, cur_group, next_group)) {
                return false;
            }
        }
    }
    // Nothing is left for the later row, whatever its handler, name or template; those take no
    // part in the decision.
    return true;
}

// The first row that an earlier row shadows, or -1.
consteval int first_shadowed(const RuleRow* rows, std::size_t count) {
    // Starts at 1 because row 0 has no row above it. With count 0 or 1 neither loop does anything
    // and the result is -1.
    for (std::size_t later = 1; later < count; ++later) {
        // Compares a row with all those above it, which is quadratic in the number of rows but is
        // done while compiling and costs the program nothing.
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            // Reports the row that cannot match, not the one that hides it; the cause is somewhere
            // above the returned position.
            if (shadows(rows[earlier], rows[later])) return static_cast<int>(later);
        }
    }
    // Means that no single earlier row hides a later one. It does not say that each row has a
    // message that reaches it.
    return -1;
}
// Runs on the finished rows, with the rule count and not the array length, because the zeroed end
// row is not a rule and must not be judged as one.
static_assert(first_shadowed(main_table.rows, MAIN_RULE_COUNT) == -1);
// Moving pair row 52 above rows 30 to 51 fails here: it has the same ID test and kinds, its range
// holds their next.id values, and its any_status includes their individual.
static_assert(first_shadowed(pair_table.rows, PAIR_RULE_COUNT) == -1);

// The check itself: a wide row above a narrow one shadows it, the other way round
// it does not, and a test that depends on the fleet map or the channel plan never
// counts as passing everything.
constexpr RuleRow wide_row = row(RowName::none, 0x300, ONE_WORD, 'i', ANY, NO_NIBBLE, 0, RowStatus::any_status,
                                 KINDS_ALL, MARK_NONE, H::none, 0, 0, "").row;
// Narrower than wide_row in ID, nibble, status and kinds. The ID 0x1234 ends in 4, so its own
// nibble test cur_nibble(4) can pass. The zeros for the documented words are not compared, as
// these samples lie outside the tables.
constexpr RuleRow narrow_row = row(RowName::none, 0x300, ONE_WORD, 0x1234, ANY, cur_nibble(4), 0,
                                   RowStatus::group, KINDS_HYBRID, MARK_NONE, H::none, 0, 0, "").row;
// Carries the kind code 'l', whose answer for a given ID is not certain in each setup. It is tried
// below both as the earlier and as the later row.
constexpr RuleRow outside_row = row(RowName::none, 0x300, ONE_WORD, 'l', ANY, NO_NIBBLE, 0, RowStatus::any_status,
                                    KINDS_ALL, MARK_NONE, H::none, 0, 0, "").row;
// Tests the command for a channel and leaves the rest open, so that the command alone decides the
// comparisons made with it.
constexpr RuleRow channel_row = row(RowName::none, 'f', ONE_WORD, ANY, ANY, NO_NIBBLE, 0, RowStatus::any_status,
                                    KINDS_ALL, MARK_NONE, H::none, 0, 0, "").row;
// A command that counts as a channel in some plans and not in others; it differs from channel_row
// in the cmd test only.
constexpr RuleRow plan_row = row(RowName::none, 0x3BE, ONE_WORD, ANY, ANY, NO_NIBBLE, 0, RowStatus::any_status,
                                 KINDS_ALL, MARK_NONE, H::none, 0, 0, "").row;
// The counterpart of plan_row: 0x100 is a command that the channel test passes under each plan.
constexpr RuleRow low_channel_row = row(RowName::none, 0x100, ONE_WORD, ANY, ANY, NO_NIBBLE, 0,
                                        RowStatus::any_status, KINDS_ALL, MARK_NONE, H::none, 0, 0, "").row;
// Traced through shadows(): equal commands, 'i' holds 0x1234, KINDS_HYBRID lies within KINDS_ALL,
// the wide row has no nibble test, and any_status includes group.
static_assert(shadows(wide_row, narrow_row));
// Fails at the ID test already, since the single value 0x1234 cannot hold all that 'i' passes.
static_assert(!shadows(narrow_row, wide_row));
// As the earlier row, 'l' is credited only with values it passes for certain, and 0x1234 is not
// one of them.
static_assert(!shadows(outside_row, narrow_row));
// As the later row, 'l' is taken at its widest, and even so it stays inside what 'i' passes for
// certain.
static_assert(shadows(wide_row, outside_row));
static_assert(!shadows(channel_row, plan_row));  // 0x3BE is no channel in the 900 MHz plan
// The contrast to the line above: a value that is a channel in each plan does count as covered, so
// the caution does not switch the check off for channel tests.
static_assert(shadows(channel_row, low_channel_row));
// Rests on the shortcut for equal tests at the top of covers. Without it, two identical channel
// rows would not be recognised as one hiding the other.
static_assert(shadows(channel_row, channel_row));

// ===== Names =====

#define OSWLOG_ROW_NAME_TEXT(name) scramble_text(#name),
// The list macro calls the text macro once for each name, and # turns the name into a string. The
// comma in the text macro separates the elements; the one left at the end is allowed inside the
// braces. The order is that of the enum list, on which the lookup by value depends.
STORED_TEXT auto row_name_store = std::tuple{OSWLOG_ROW_NAMES(OSWLOG_ROW_NAME_TEXT)};
#undef OSWLOG_ROW_NAME_TEXT

// The + 1 is RowName::none, which has a value and no text. If the list and the count disagreed,
// name_texts would give an array of another length.
static_assert(std::tuple_size_v<decltype(row_name_store)> + 1 == ROW_NAME_COUNT);

// Puts the texts in an array indexed by the enum value. The elements of the tuple can differ in
// type, and Text gives them a common one.
template <std::size_t... I>
consteval std::array<Text, sizeof...(I) + 1> name_texts(std::index_sequence<I...>) {
    return {Text(), Text(std::get<I>(row_name_store))...};
}
// The sequence is one shorter than the array, because place 0 is filled without the store.
constexpr std::array<Text, ROW_NAME_COUNT> row_name_texts = name_texts(std::make_index_sequence<ROW_NAME_COUNT - 1>{});

// Maps a name to its row when exactly one row of both tables together carries it. Names shared by
// several rows come out as null, so no caller is handed an arbitrary one of them.
consteval std::array<const RuleRow*, ROW_NAME_COUNT> rows_by_name() {
    // Zeroed, so a name without a row, RowName::none among them, starts as null.
    std::array<const RuleRow*, ROW_NAME_COUNT> found{};
    // Shared by the loops over the two tables, so a name used once in each reaches 2 and is not
    // taken for unique.
    std::array<int, ROW_NAME_COUNT> count{};
    // rows is the whole array, with the end row as its last entry, which the next line steps over.
    for (const RuleRow& r : main_table.rows) {
        // The end row is zeroed and would otherwise be counted under the name with value 0.
        if (r.cmd_test == 0) continue;
        // A later row replaces an earlier one here. That does no damage, since a name found twice
        // is cleared in the last loop.
        found[static_cast<std::size_t>(r.name)] = &r;
        ++count[static_cast<std::size_t>(r.name)];
    }
    // Runs on with the same arrays. For example, system_id stands in main rows 2 and 14 and in
    // pair row 29, so its count reaches 3.
    for (const RuleRow& r : pair_table.rows) {
        if (r.cmd_test == 0) continue;
        found[static_cast<std::size_t>(r.name)] = &r;
        ++count[static_cast<std::size_t>(r.name)];
    }
    // Has to wait until both tables are counted; clearing after the first loop would miss a second
    // use in the pair table.
    for (std::size_t i = 0; i < ROW_NAME_COUNT; ++i) {
        // Also covers a count of 0, where the entry is null already. site_status, found only in
        // main row 0, keeps its pointer.
        if (count[i] != 1) found[i] = nullptr;
    }
    return found;
}
// The pointers lead into main_table and pair_table themselves, so a row found by name is the same
// object that a search returns.
constexpr std::array<const RuleRow*, ROW_NAME_COUNT> row_by_name = rows_by_name();

// Every name belongs to a row: a name that no row carries is a misspelt or a stale one.
consteval bool every_name_used() {
    // Shared by both tables, because a name need occur in only one of them.
    std::array<bool, ROW_NAME_COUNT> used{};
    // The end row is not skipped here. It sets the place of name 0, which the loop below does not
    // look at.
    for (const RuleRow& r : main_table.rows) used[static_cast<std::size_t>(r.name)] = true;
    for (const RuleRow& r : pair_table.rows) used[static_cast<std::size_t>(r.name)] = true;
    // Starts at 1, as RowName::none is meant to belong to no rule.
    for (std::size_t i = 1; i < ROW_NAME_COUNT; ++i) {
        // The assertion reports only that some name is unused, not which one. When a row is
        // removed, the name it alone carried has to go from the list too.
        if (!used[i]) return false;
    }
    return true;
}
// Together with the tuple size check above, this ties three things to each other: the enum, the
// list of spelled names and the rows.
static_assert(every_name_used());

// Every handler case serves a row, so a switch over RowHandler has no dead case.
consteval bool every_handler_used() {
    // Sized by pair_function_code as the highest handler. A row with a handler numbered above it
    // would write past the array, which stops the build, so a new last enumerator has to be named
    // here.
    bool used[static_cast<std::size_t>(H::pair_function_code) + 1] = {};
    // The end row counts too and marks handler 0, but the many rows with H::none are there in any
    // case.
    for (const RuleRow& r : main_table.rows) used[static_cast<std::size_t>(r.handler)] = true;
    for (const RuleRow& r : pair_table.rows) used[static_cast<std::size_t>(r.handler)] = true;
    // Unlike the check of names this starts at the first place, so RowHandler::none also has to
    // occur in a row.
    for (const bool u : used) {
        if (!u) return false;
    }
    return true;
}
// Removing the last row that uses a handler fails here until the enumerator is removed as well.
static_assert(every_handler_used());

// ===== The index of each table =====

using rule_index_build::cut_to_size;
using rule_index_build::index_view;
using rule_index_build::index_work;
using rule_index_build::IndexWork;
using rule_index_build::sizes_of;

// The first of two steps. The work object is a constexpr variable because the sizes read from it
// become a template argument in the next line.
constexpr IndexWork main_index_work = index_work(main_table.rows, MAIN_RULE_COUNT, MAIN_INDEX_PLAN);
// Copies the work into an object of exactly the sizes it needs. The working form is used only
// while compiling, and this one is what main_rule_index refers to.
constexpr auto main_index_data = cut_to_size<sizes_of(main_index_work)>(main_index_work);
// The same steps with the pair table's plan. The plan given here must be the one passed to
// index_view below, since the view is read by it.
constexpr IndexWork pair_index_work = index_work(pair_table.rows, PAIR_RULE_COUNT, PAIR_INDEX_PLAN);
constexpr auto pair_index_data = cut_to_size<sizes_of(pair_index_work)>(pair_index_work);
// One entry for each rule, in table order. first_passing reads it by the candidate's position, the
// same number with which it then picks the row, so the two arrays must stay parallel.
constexpr auto main_row_tests = rule_index_build::tests_of<MAIN_RULE_COUNT>(main_table.rows);
// The pair table's tests, kept apart from the main ones. Position 5 means a different row in each
// table, so tests and rows of different tables must not be mixed.
constexpr auto pair_row_tests = rule_index_build::tests_of<PAIR_RULE_COUNT>(pair_table.rows);

}  // namespace

// A second name for the table inside the unnamed namespace, not a copy, so addresses of rows agree
// wherever they come from. The + 1 in the type keeps the end row visible to code that walks the
// array.
const RuleRow (&main_rules)[MAIN_RULE_COUNT + 1] = main_table.rows;
// Gives the pair table out in the same way; its length differs, and the type of the reference
// carries it.
const RuleRow (&pair_rules)[PAIR_RULE_COUNT + 1] = pair_table.rows;

// constinit makes the build fail if this could not be set up while compiling, so the index is
// ready before other static objects are initialised. first_passing takes it by reference as a
// template argument, for which it needs its fixed address.
constinit const RuleIndex main_rule_index =
    index_view(main_index_data, main_table.rows, main_row_tests.data(), MAIN_RULE_COUNT, MAIN_INDEX_PLAN);
// The five arguments have to come from the same table and plan; rows, tests and index data are all
// addressed by one set of positions.
constinit const RuleIndex pair_rule_index =
    index_view(pair_index_data, pair_table.rows, pair_row_tests.data(), PAIR_RULE_COUNT, PAIR_INDEX_PLAN);

// Gives the row of a name, or null when the name belongs to no row or to more than one. Callers
// have to allow for null: group_voice_grant, for instance, occurs in several rows.
const RuleRow* rule_row(RowName name) {
    // The conversion makes the comparison below a plain unsigned one, so one bound is enough.
    const auto index = static_cast<std::size_t>(name);
    // The bound is tested before the array is read, which matters for a value cast to RowName from
    // elsewhere.
    return index < ROW_NAME_COUNT ? row_by_name[index] : nullptr;
}

// Works like the macro for row names: each listed field name becomes a string, with a comma to
// part it from the next.
#define OSWLOG_FIELD_NAME_TEXT(name) scramble_text(#name),
// Holds only the names the list spells out. The enum has values before them without a text, which
// is why the places in this tuple and the enum values differ by FIELD_NAME_FIRST.
STORED_TEXT auto field_name_store = std::tuple{OSWLOG_FIELD_NAMES(OSWLOG_FIELD_NAME_TEXT)};
#undef OSWLOG_FIELD_NAME_TEXT

// The names before the first spelled one are not fields.
constexpr std::size_t FIELD_NAME_FIRST = static_cast<std::size_t>(FieldName::second) + 1;
// Checks that the count of names equals the unspelled values plus the spelled ones, so the array
// built below has neither gaps nor a surplus.
static_assert(FIELD_NAME_COUNT == FIELD_NAME_FIRST + std::tuple_size_v<decltype(field_name_store)>);

// The counterpart of name_texts for the fields. The return type fixes the length, and the number
// of elements listed has to come to the same.
template <std::size_t... I>
consteval std::array<Text, FIELD_NAME_COUNT> field_texts(std::index_sequence<I...>) {
    return {Text(), Text(), Text(), Text(std::get<I>(field_name_store))...};
}
// Indexed directly by FieldName, so a lookup needs no offset.
constexpr std::array<Text, FIELD_NAME_COUNT> field_name_texts =
    field_texts(std::make_index_sequence<FIELD_NAME_COUNT - FIELD_NAME_FIRST>{});
// The number of empty texts in field_texts is written out by hand. If a value is added before the
// spelled names, this fails and shows that the line there has to change too.
static_assert(FIELD_NAME_FIRST == 3);

// A FieldName beyond the list gives an empty Text in place of a read past the array. The names
// without a spelling give the same, so the result does not tell the two cases apart.
Text field_name_text(FieldName name) {
    const auto index = static_cast<std::size_t>(name);
    // The array element is a Text made while compiling from the store above; nothing is built at
    // the time of the call.
    return index < FIELD_NAME_COUNT ? field_name_texts[index] : Text();
}

// Works for each row name, also for those shared by several rows, where rule_row gives null.
// RowName::none and values out of range yield an empty Text.
Text row_name_text(RowName name) {
    const auto index = static_cast<std::size_t>(name);
    return index < ROW_NAME_COUNT ? row_name_texts[index] : Text();
}
