// System and status words: the rows whose content is packed into bit fields too
// varied for a template (status words, size codes, the identifying-text words,
// the 0x3A0 word and three kinds of pairs). The handler builds the line itself and
// records what the summary and the fleet-map check need.
//
// Some cases write their detail after a label made of the row's template: the
// template and ": ", cut two characters after the first ':'. The others write the
// whole line themselves, so they make no label.
#include <cstring>

#include "decode/decode_internal.h"
#include "decode/expansion.h"

namespace {

// ===== Texts =====

STORED_TEXT auto txt_label_tail = scramble_text(": ");

// The slots other than the current word's show blanks, as the summary's text does
// for characters not yet received.
STORED_TEXT auto txt_slot_line = scramble_text("        ");
STORED_TEXT auto fmt_word_360 = scramble_text("Site identifier text: number %u, characters \"%s\"");

STORED_TEXT auto msg_internal_cmd = scramble_text("Internal error: no handler case for this word");

// Pair 0x308 + 0x322: day, month name, year, hour, minute, as the time stamps write them.
STORED_TEXT auto fmt_pair_322 = scramble_text("%u %s %u %02u:%02u");
// Pair 0x308 + 0x30B 0x0800..0x0BFF: hour, minute, second by the look of the fields.
STORED_TEXT auto fmt_pair_0800 = scramble_text("Possibly a time: hour %u, minute %u, second %u");
// From 0x0C00: day-like field, month, year.
STORED_TEXT auto fmt_pair_0c00 = scramble_text("Likely a date: day-like field %u, month %u, year %u");

// Pair 0x308 + 0x30B 0x2001..0x2018. The line is a template: the second argument is
// the modifier right after &I that picks the group or the member form (the options
// follow a talkgroup), the third the character the function code picks.
STORED_TEXT auto fmt_pair_2000 = scramble_text("%s &I%so, character %s");
STORED_TEXT auto txt_pair_2000_group = scramble_text("talkgroup");
STORED_TEXT auto txt_pair_2000_indiv = scramble_text("radio");
STORED_TEXT auto txt_pair_2000_chars = scramble_text("ABCDEFGHIJKLMNOPQRSTUVWX");
constexpr std::uint16_t PAIR_2000_CHAR_COUNT = 24;

// Size codes 0x340..0x350 in the order of the 17 size letters.
STORED_TEXT auto txt_size_letters = scramble_text("ABCDEFGHIJKLMNOPQ");
constexpr std::uint16_t SIZE_LETTER_COUNT = 17;
// "<kind>: patch tag 1A2B, talkgroup 1A2", then ", size code K" inside a block.
STORED_TEXT auto txt_patch_tag = scramble_text(": patch tag ");
STORED_TEXT auto txt_patch_talkgroup = scramble_text(", talkgroup ");
STORED_TEXT auto txt_patch_size_code = scramble_text(", size code ");
// Outside every block the options that follow the talkgroup say which it is.
STORED_TEXT auto txt_size_all = scramble_text("Multiselect");
STORED_TEXT auto txt_size_one = scramble_text("Patch or multiselect");
STORED_TEXT auto txt_size_all_b = scramble_text("Multiselect patch");
STORED_TEXT auto txt_size_one_b = scramble_text("Patch");

// The 0x3A0 word at 0xE000 and above: station identification by tone.
STORED_TEXT auto fmt_3a0_high = scramble_text("Morse (CW) identification %s: channel %u");
STORED_TEXT auto txt_3a0_bit12 = scramble_text("starts");
STORED_TEXT auto txt_3a0_nobit12 = scramble_text("ends");
// Below: an equipment report, "name n, code 0xBB, condition" with the parts that
// apply, joined by ", ".
STORED_TEXT auto txt_3a0_head = scramble_text("Equipment report: ");
STORED_TEXT auto fmt_3a0_number = scramble_text(" %u");
STORED_TEXT auto fmt_3a0_code = scramble_text("code 0x%02x");
STORED_TEXT auto fmt_3a0_nibble = scramble_text("condition code 0x%x");
STORED_TEXT auto txt_3a0_join = scramble_text(", ");

// A code alone in its range has no name: the code itself says all that is known.
STORED_TEXT auto name_01 = scramble_text("range 0x00-0x1E, number");
STORED_TEXT auto name_02 = scramble_text("");
STORED_TEXT auto name_03 = scramble_text("");
STORED_TEXT auto name_04 = scramble_text("");
STORED_TEXT auto name_05 = scramble_text("");
STORED_TEXT auto name_06 = scramble_text("");
STORED_TEXT auto name_07 = scramble_text("");
STORED_TEXT auto name_08 = scramble_text("receiver");
STORED_TEXT auto name_09 = scramble_text("");
STORED_TEXT auto name_10 = scramble_text("");
STORED_TEXT auto name_11 = scramble_text("");
STORED_TEXT auto name_12 = scramble_text("");
STORED_TEXT auto name_13 = scramble_text("");
STORED_TEXT auto name_14 = scramble_text("");
STORED_TEXT auto name_15 = scramble_text("");
STORED_TEXT auto name_16 = scramble_text("transmitter");
STORED_TEXT auto name_17 = scramble_text("transmitter");
STORED_TEXT auto name_18 = scramble_text("transmitter");
STORED_TEXT auto name_19 = scramble_text("range 0x7C-0x7E or 0x8A");
STORED_TEXT auto name_20 = scramble_text("");
STORED_TEXT auto name_21 = scramble_text("range 0x80-0x89");
STORED_TEXT auto name_22 = scramble_text("");
STORED_TEXT auto name_23 = scramble_text("range 0x91-0x9A");
STORED_TEXT auto name_24 = scramble_text("");
STORED_TEXT auto name_25 = scramble_text("");
STORED_TEXT auto name_26 = scramble_text("");
STORED_TEXT auto name_27 = scramble_text("");
STORED_TEXT auto name_28 = scramble_text("");
STORED_TEXT auto name_29 = scramble_text("range 0xA0-0xB7");
STORED_TEXT auto name_30 = scramble_text("");
STORED_TEXT auto name_31 = scramble_text("range 0xB9-0xD7");
STORED_TEXT auto name_32 = scramble_text("");
STORED_TEXT auto name_33 = scramble_text("range 0xE1-0xEA");
STORED_TEXT auto name_34 = scramble_text("");
STORED_TEXT auto name_35 = scramble_text("");
STORED_TEXT auto name_36 = scramble_text("range 0xF0-0xFE");
// Name 8 numbers the codes 0x30..0x54 in two runs: 0x30..0x4B are receivers 1..28,
// and 0x4C..0x54, numbered 13..21 again, are something else that is not known.
STORED_TEXT auto txt_3a0_range_4c = scramble_text("range 0x4C-0x54, number");

constexpr std::size_t CODE_NAME_COUNT = 36;
// code_names[k - 1] is name k.
const Text code_names[CODE_NAME_COUNT] = {
    name_01, name_02, name_03, name_04, name_05, name_06, name_07, name_08, name_09,
    name_10, name_11, name_12, name_13, name_14, name_15, name_16, name_17, name_18,
    name_19, name_20, name_21, name_22, name_23, name_24, name_25, name_26, name_27,
    name_28, name_29, name_30, name_31, name_32, name_33, name_34, name_35, name_36,
};

STORED_TEXT auto nibble_4 = scramble_text("condition code 0x4");
STORED_TEXT auto nibble_5 = scramble_text("condition code 0x5");
STORED_TEXT auto nibble_a = scramble_text("enabled");
STORED_TEXT auto nibble_b = scramble_text("disabled");
STORED_TEXT auto nibble_c = scramble_text("malfunction");
// Condition D shows nothing.
STORED_TEXT auto nibble_d = scramble_text("");
STORED_TEXT auto nibble_e = scramble_text("condition code 0xE");
STORED_TEXT auto nibble_f = scramble_text("condition code 0xF");

// Bits 8-11 of a 0x3A0 word; an entry without a text shows the number.
struct NibbleName {
    bool named;
    Text text;
};
const NibbleName nibble_names[16] = {
    {false, {}},      {false, {}},      {false, {}},      {false, {}},  // 0-3
    {true, nibble_4}, {true, nibble_5}, {false, {}},      {false, {}},  // 4-7
    {false, {}},      {false, {}},      {true, nibble_a}, {true, nibble_b},  // 8-B
    {true, nibble_c}, {true, nibble_d}, {true, nibble_e}, {true, nibble_f},  // C-F
};

// Status words, by form 0..4 (see describe_status_word); a form is named by its type,
// the top three bits of the ID.
STORED_TEXT auto head_0 = scramble_text("Site status: type 1");
STORED_TEXT auto head_1 = scramble_text("Site status: type 2");
STORED_TEXT auto head_2 = scramble_text("Network status: type 1");
STORED_TEXT auto head_3 = scramble_text("Network status: type 2");
STORED_TEXT auto head_4 = scramble_text("Network status: type 3");
STORED_TEXT auto same_0 = scramble_text("Site status: type 1, unchanged");
STORED_TEXT auto same_1 = scramble_text("Site status: type 2, unchanged");
STORED_TEXT auto same_2 = scramble_text("Network status: type 1, unchanged");
STORED_TEXT auto same_3 = scramble_text("Network status: type 2, unchanged");
STORED_TEXT auto same_4 = scramble_text("Network status: type 3, unchanged");

const Text txt_status_head[STATUS_FORM_COUNT] = {head_0, head_1, head_2, head_3, head_4};
const Text txt_status_same[STATUS_FORM_COUNT] = {same_0, same_1, same_2, same_3, same_4};

// Every detail starts with ", ", so any subset of them reads as a list after the head.
// Forms 0 and 2.
STORED_TEXT auto txt_sa_bit8 = scramble_text(", bit 8 set");
STORED_TEXT auto fmt_sa_value = scramble_text(", connect tone %.2u Hz");
STORED_TEXT auto fmt_sa_bits9 = scramble_text(", dispatch timeout %u");
STORED_TEXT auto fmt_sa_count = scramble_text(", interconnect timeout %u");
STORED_TEXT auto txt_sa_nocount = scramble_text(", no interconnect timeout");
// Forms 1 and 3: the meaning of these bits is not known, so they are named by number.
STORED_TEXT auto txt_sb_zero = scramble_text(", all option bits clear");
STORED_TEXT auto fmt_sb_bits6 = scramble_text(", option field %u");
STORED_TEXT auto txt_sb_bit4 = scramble_text(", option bit 4");
STORED_TEXT auto txt_sb_bit5 = scramble_text(", option bit 5");
STORED_TEXT auto txt_sb_nobit2 = scramble_text(", option bit 2 clear");
STORED_TEXT auto fmt_sb_bit1 = scramble_text(", option bit 3, option bit 1 value %u");
STORED_TEXT auto txt_sb_bit0 = scramble_text(", option bit 0");
// Form 4.
STORED_TEXT auto fmt_sc_head = scramble_text(", rotation %u, %s, modulation level %u");
STORED_TEXT auto txt_sc_bit10 = scramble_text("wide pulse");
STORED_TEXT auto txt_sc_nobit10 = scramble_text("narrow pulse");
STORED_TEXT auto txt_sc_bit12 = scramble_text(", bit 12 set");
STORED_TEXT auto txt_sc_bit7 = scramble_text(", voice on control channel enabled");
STORED_TEXT auto txt_sc_bit4 = scramble_text(" and active");
STORED_TEXT auto fmt_sc_count = scramble_text(", number %u");

// ===== Tables =====

// Connect tones in hundredths of a hertz, by bits 5-7 of a form 0 or 2 word.
constexpr std::uint16_t status_value_table[8] = {10588, 7676, 8372, 9000, 9730, 11613, 12857, 13846};

// Which name each low byte of a 0x3A0 word has (0: none, else 1..36).
struct CodeRange {
    std::uint8_t low;
    std::uint8_t high;
    std::uint8_t name;
};
constexpr CodeRange code_ranges[] = {
    {0x00, 0x1E, 1},  {0x20, 0x20, 2},  {0x21, 0x21, 3},  {0x22, 0x22, 4},  {0x23, 0x23, 5},
    {0x24, 0x24, 6},  {0x25, 0x25, 7},  {0x30, 0x54, 8},  {0x55, 0x55, 9},  {0x56, 0x56, 10},
    {0x57, 0x57, 11}, {0x58, 0x58, 12}, {0x59, 0x59, 13}, {0x5A, 0x5A, 14}, {0x5B, 0x5B, 15},
    {0x60, 0x74, 16}, {0x75, 0x75, 17}, {0x76, 0x7B, 18}, {0x7C, 0x7E, 19}, {0x8A, 0x8A, 19},
    {0x7F, 0x7F, 20}, {0x80, 0x89, 21}, {0x90, 0x90, 22}, {0x91, 0x9A, 23}, {0x9B, 0x9B, 24},
    {0x9C, 0x9C, 25}, {0x9D, 0x9D, 26}, {0x9E, 0x9E, 27}, {0x9F, 0x9F, 28}, {0xA0, 0xB7, 29},
    {0xB8, 0xB8, 30}, {0xB9, 0xD7, 31}, {0xE0, 0xE0, 32}, {0xE1, 0xEA, 33}, {0xEB, 0xEB, 34},
    {0xEF, 0xEF, 35}, {0xF0, 0xFE, 36},
};

struct CodeNameIndex {
    std::uint8_t entries[256];
};
consteval CodeNameIndex build_code_name_index() {
    CodeNameIndex index{};
    for (const CodeRange& range : code_ranges)
        for (unsigned b = range.low; b <= range.high; ++b) index.entries[b] = range.name;
    return index;
}
constexpr CodeNameIndex code_name_index = build_code_name_index();

// ===== State =====

constexpr std::size_t LINE_SIZE = 256;  // 255 characters and the zero
constexpr std::size_t SLOT_LINE_SIZE = IDENT_TEXT_SIZE;

// ===== Helpers =====

// A stored text at p, without its zero; returns the byte after it.
template <std::size_t N>
char* put_stored(char* p, StoredText<N>& text) {
    std::memcpy(p, Text(text).str(), N - 1);
    return p + N - 1;
}

// The hexadecimal digits of a 16-bit value, four, and of a 12-bit one, three: a
// patch tag and a talkgroup, as %04x and %03x show them.
char* put_hex4(char* p, std::uint16_t value) {
    const char* high = digit_pairs.pairs[value >> 8];
    const char* low = digit_pairs.pairs[value & 0xFF];
    p[0] = high[0];
    p[1] = high[1];
    p[2] = low[0];
    p[3] = low[1];
    return p + 4;
}
char* put_hex3(char* p, std::uint16_t value) {
    const char* low = digit_pairs.pairs[value & 0xFF];
    p[0] = digit_pairs.pairs[(value >> 8) & 0xF][1];
    p[1] = low[0];
    p[2] = low[1];
    return p + 3;
}

inline Text plain(const char* text) { return Text(text); }

std::size_t line_length(const char* line) { return text_length(plain(line)); }

// Formats at the end of the line; format_into cuts at the room left.
template <typename... Args>
void append_format(char* line, std::size_t cap, Text format, const Args&... args) {
    const std::size_t used = line_length(line);
    if (used + 1 >= cap) return;
    format_into(line + used, cap - used, format, args...);
}

// Every case the tables can reach is served; one that is not means the tables and
// the handler disagree, which must not pass unnoticed.
[[noreturn]] void internal_error(DecodeState& state, int words, Text message) {
    state.code_message = CodeMessage::internal_error;
    output_message(state, nullptr, words, message);
    exit_program(1);
}

// The label: the template and txt_label_tail, cut two characters past the first
// ':'. A label template holds no ':', so the cut falls in the tail. Returns the
// detail position.
std::size_t build_label(char* line, const RuleRow& row) {
    text_copy(line, LINE_SIZE, row.template_text);
    text_append(line, LINE_SIZE, txt_label_tail);
    char* colon = text_find(line, Text(':'));
    if (colon == nullptr) return line_length(line);  // cut off by the buffer end
    char* cut = colon + 1;
    if (*cut != 0) ++cut;
    *cut = 0;
    return static_cast<std::size_t>(cut - line);
}

// The size letter of a size-code word, or 0 when its command lies outside the codes.
char size_letter_of(const DecodeState& state) {
    const std::uint16_t index = static_cast<std::uint16_t>(state.window.next.cmd - 0x340);
    if (index >= SIZE_LETTER_COUNT) return 0;
    return Text(txt_size_letters).str()[index];
}

// A size code agrees with the map when the ID lies in a block of that letter.
void check_size_letter(DecodeState& state, char letter) {
    const std::uint16_t id = state.window.cur.id;
    const FleetBlock* block = find_fleet_block(state.setup.fleet_map, id);
    if (block != nullptr && letter != 0 && block->size_letter == static_cast<unsigned char>(letter)) return;
    note_mismatch(state, id, MismatchReason::size_code, letter != 0 ? letter : '?');
}

std::uint16_t group_form(const FleetMap& map, std::uint16_t id) {
    return static_cast<std::uint16_t>(fleet_subfleet_part(map, id) >> 4);
}

// ===== Fields =====

void add_patch_fields(DecodeState& state, std::uint16_t patch_id, std::uint16_t talkgroup, char size_letter) {
    add_id_field(state.fields, FieldName::patch_id, Text("%04x"), patch_id);
    add_id_field(state.fields, FieldName::talkgroup, Text("%03x"), talkgroup);
    if (size_letter != 0) add_field(state.fields, FieldName::size_code, FieldForm::text, 0, &size_letter, 1);
}

// What a line says after its label, for the messages whose values are a description.
void add_detail_field(DecodeState& state, const char* line) {
    const char* colon = text_find(line, Text(':'));
    add_text_field(state.fields, FieldName::detail, colon != nullptr ? skip_blanks(colon + 1) : line);
}

// ===== The cases =====

// Identifying text: the two 6-bit characters of the word go into their slot
// (ID >> 14) of the summary's ident_text and of slot_line, which shows the slot.
//
//   ID: kk cccccc dddddd nn   k slot, c first character, d second, n number bits
void update_ident(DecodeState& state, char (&slot_line)[SLOT_LINE_SIZE]) {
    char* ident_text = state.facts.ident_text;
    text_copy(slot_line, sizeof slot_line, txt_slot_line);
    const std::uint16_t id = state.window.cur.id;
    const std::size_t slot = id >> 14;
    const char first = static_cast<char>(((id >> 8) & 0x3F) + 0x20);
    const char second = static_cast<char>(((id >> 2) & 0x3F) + 0x20);
    ident_text[2 * slot] = first;
    ident_text[2 * slot + 1] = second;
    slot_line[2 * slot] = first;
    slot_line[2 * slot + 1] = second;
}

// Status words. The form is the opcode in the top three bits, counted separately
// for 0x3C0 (site) and 0x3BF (network). Returns false for an ID the rows never pass.
bool describe_status_word(DecodeState& state, char* line) {
    const std::uint16_t id = state.window.cur.id;
    const int opcode = id >> 13;
    const int form = state.window.cur.cmd == 0x3C0 ? opcode - 1 : opcode + 1;
    std::uint16_t* last_status_words = state.last_status_words;
    if (form < 0 || form >= static_cast<int>(STATUS_FORM_COUNT)) return false;
    if ((state.status_forms_read & 1u << form) == 0) {
        state.status_forms_read = static_cast<std::uint8_t>(state.status_forms_read | 1u << form);
        state.status_first_ids[form] = id;
    }

    // Only the last word of each form is remembered: a word alternating with another
    // of its form is described every time.
    if (id == last_status_words[form]) {
        text_copy(line, LINE_SIZE, txt_status_same[form]);
        return true;
    }
    last_status_words[form] = id;
    text_copy(line, LINE_SIZE, txt_status_head[form]);

    switch (form) {
    case 0:
    case 2: {
        //   ID: 001x ttt 8 vvv ccccc   t bits 9-11, 8 bit 8, v tone index, c count
        if ((id & 0x0100) != 0) text_append(line, LINE_SIZE, txt_sa_bit8);
        append_format(line, LINE_SIZE, fmt_sa_value, arg_u16(status_value_table[(id >> 5) & 7]));
        const std::uint16_t bits9 = (id >> 9) & 7;
        if (bits9 != 0) append_format(line, LINE_SIZE, fmt_sa_bits9, arg_u16(bits9));
        const std::uint16_t count = id & 0x1F;
        if (count != 0) {
            append_format(line, LINE_SIZE, fmt_sa_count, arg_u16(count < 25 ? count : 25));
        } else {
            text_append(line, LINE_SIZE, txt_sa_nocount);
        }
        break;
    }
    case 1:
    case 3: {
        //   ID: 010x ffffff 5 4 3 2 1 0   f bits 6-11, then single bits
        if ((id & 0x1FFF) == 0) text_append(line, LINE_SIZE, txt_sb_zero);
        const std::uint16_t bits6 = (id >> 6) & 0x3F;
        if (bits6 != 0) append_format(line, LINE_SIZE, fmt_sb_bits6, arg_u16(bits6));
        if ((id & 0x0010) != 0) {
            text_append(line, LINE_SIZE, txt_sb_bit4);
            if ((id & 0x0020) != 0) text_append(line, LINE_SIZE, txt_sb_bit5);
            if ((id & 0x0004) == 0) text_append(line, LINE_SIZE, txt_sb_nobit2);
            if ((id & 0x0008) != 0) append_format(line, LINE_SIZE, fmt_sb_bit1, arg_u16((id >> 1) & 1));
        }
        if ((id & 0x0001) != 0) text_append(line, LINE_SIZE, txt_sb_bit0);
        break;
    }
    default: {
        //   ID: 011 C R W M x V xx A xxxx   C bit 12, R rotation, W pulse, M level,
        //                                   V voice on control channel, A active
        append_format(line, LINE_SIZE, fmt_sc_head, arg_u16((id >> 11) & 1),
                      arg_text((id & 0x0400) != 0 ? Text(txt_sc_bit10) : Text(txt_sc_nobit10)),
                      arg_u16((id & 0x0200) != 0 ? 4 : 2));
        if ((id & 0x1000) != 0) text_append(line, LINE_SIZE, txt_sc_bit12);
        if ((id & 0x0080) != 0) {
            text_append(line, LINE_SIZE, txt_sc_bit7);
            if ((id & 0x0010) != 0) text_append(line, LINE_SIZE, txt_sc_bit4);
            append_format(line, LINE_SIZE, fmt_sc_count, arg_u16(static_cast<std::uint16_t>((id >> 5) + 1)));
        }
        break;
    }
    }
    return true;
}

// The 0x3A0 word below 0xE000: an equipment report.
//
//   ID: xxxx hhhh bbbbbbbb   h condition, b equipment code
void describe_3a0_word(std::uint16_t id, char* line) {
    const std::uint16_t b = id & 0xFF;
    text_copy(line, LINE_SIZE, txt_3a0_head);
    const std::size_t head_length = line_length(line);

    std::uint16_t n = 0;
    if (b <= 0x1E) {
        n = b + 1;
    } else if (b >= 0x30 && b <= 0x4B) {
        n = b - 0x2F;
    } else if (b >= 0x4C && b <= 0x54) {
        n = b - 0x3F;
    } else if (b >= 0x60 && b <= 0x7B) {
        n = b - 0x5F;
    }
    const std::uint8_t name = code_name_index.entries[b];
    if (name != 0) {
        text_append(line, LINE_SIZE, b >= 0x4C && b <= 0x54 ? Text(txt_3a0_range_4c) : code_names[name - 1]);
    }
    if (n != 0) append_format(line, LINE_SIZE, fmt_3a0_number, arg_u16(n));
    if (line_length(line) != head_length) text_append(line, LINE_SIZE, txt_3a0_join);
    append_format(line, LINE_SIZE, fmt_3a0_code, arg_u16(b));

    const std::uint16_t h = (id >> 8) & 0xF;
    if (nibble_names[h].named) {
        if (text_length(nibble_names[h].text) != 0) {
            text_append(line, LINE_SIZE, txt_3a0_join);
            text_append(line, LINE_SIZE, nibble_names[h].text);
        }
    } else {
        text_append(line, LINE_SIZE, txt_3a0_join);
        append_format(line, LINE_SIZE, fmt_3a0_nibble, arg_u16(h));
    }
    strip_trailing_blanks(line);
}

// Pair 0x308 + 0x30B 0x0800..0x0FFF: a time, or from 0x0C00 a date.
void describe_pair_time_or_date(const DecodeState& state, char* line) {
    const Osw& cur = state.window.cur;
    const Osw& next = state.window.next;
    if (next.id < 0x0C00) {
        //   cur.id: xxx hhhhh xx mmmmmm   next.id: ... ssssss
        format_into(line, LINE_SIZE, fmt_pair_0800, arg_u16((cur.id >> 8) & 0x1F), arg_u16(cur.id & 0x3F),
                    arg_u16(next.id & 0x3F));
        return;
    }
    // The high byte counts years from 2000 below 0x5A, from 1900 above, so the years
    // run 1990..2089 for the bytes 0x5A..0x59.
    const std::uint16_t high = cur.id >> 8;
    const std::uint16_t year = static_cast<std::uint16_t>(high + (cur.id < 0x5A00 ? 2000 : 1900));
    format_into(line, LINE_SIZE, fmt_pair_0c00, arg_u16(next.id & 0x31), arg_u16(cur.id & 0xF), arg_u16(year));
}

// Pair 0x308 + 0x30B 0x2001..0x2018: the function character, and the ID in the form
// the group flag picks.
void describe_pair_function_code(DecodeState& state, char* line, std::size_t detail) {
    const Osw& cur = state.window.cur;
    const Osw& next = state.window.next;
    const bool group = cur.status != 0;
    const std::uint16_t index = static_cast<std::uint16_t>(next.id - 0x2001);
    const char code = index < PAIR_2000_CHAR_COUNT ? Text(txt_pair_2000_chars).str()[index] : '?';
    format_into(line + detail, LINE_SIZE - detail, fmt_pair_2000,
                arg_text(group ? Text(txt_pair_2000_group) : Text(txt_pair_2000_indiv)), arg_char(group ? 't' : 'r'),
                arg_char(code));
    // A row of zeros but the template: every field code then prints as a plain
    // number unless a modifier picks a form. The code's label is the word the
    // group flag picked, so its field is named the same way.
    RuleRow scratch_row{};
    scratch_row.template_text = plain(line);
    scratch_row.code_fields[0] = FieldName::by_flag;
    if (state.collect_fields) add_field(state.fields, FieldName::function_code, FieldForm::text, 0, &code, 1);
    const char* expanded = expand_template(state, scratch_row);
    char copy[TEMPLATE_BUFFER_SIZE];
    text_copy(copy, sizeof copy, plain(expanded));
    text_copy(line, LINE_SIZE, plain(copy));
}

// The patch lines of the size-code words 0x340..0x350 after 0x308. They follow a
// tenth of a busy capture's words, so they are written piece by piece rather than
// by the formatter.
void describe_patch(DecodeState& state, char* line, bool size_a) {
    const Osw& cur = state.window.cur;
    const Osw& next = state.window.next;
    const FleetMap& map = state.setup.fleet_map;
    const bool all = (cur.id & 7) == 7;
    const std::uint16_t talkgroup = group_form(map, cur.id);
    if (size_a && find_fleet_block(map, cur.id) == nullptr) {
        // Outside every block there is no size letter to check.
        char* p = all ? put_stored(line, txt_size_all) : put_stored(line, txt_size_one);
        p = put_stored(p, txt_patch_tag);
        p = put_hex4(p, next.id);
        p = put_stored(p, txt_patch_talkgroup);
        p = put_hex3(p, talkgroup);
        Expansion options{p, map};
        put_call_options(options, state, cur.id, cur.status);
        p[options.pos] = 0;
        if (state.collect_fields) {
            add_patch_fields(state, next.id, talkgroup, 0);
            // " (emergency)": the words inside the brackets
            if (options.pos > 3) add_field(state.fields, FieldName::options, FieldForm::text, 0, p + 2, options.pos - 3);
        }
        return;
    }
    const char letter = size_letter_of(state);
    char* p = all ? put_stored(line, txt_size_all_b) : put_stored(line, txt_size_one_b);
    p = put_stored(p, txt_patch_tag);
    p = put_hex4(p, next.id);
    p = put_stored(p, txt_patch_talkgroup);
    p = put_hex3(p, talkgroup);
    p = put_stored(p, txt_patch_size_code);
    p[0] = letter != 0 ? letter : '?';
    p[1] = 0;
    if (state.collect_fields) add_patch_fields(state, next.id, talkgroup, letter != 0 ? letter : '?');
    // The letter itself is compared, not the line's last character, so that a line
    // cut at the buffer end cannot fake a disagreement.
    check_size_letter(state, letter);
}

}  // namespace

void handle_system_word(DecodeState& state, const RuleRow& row) {
    const int words = row_words_two(row) ? 2 : 1;
    char line[LINE_SIZE];
    const Osw& cur = state.window.cur;
    const Osw& next = state.window.next;

    switch (row.handler) {
    case RowHandler::status_word:
        if (!describe_status_word(state, line)) internal_error(state, words, msg_internal_cmd);
        if (state.collect_fields) add_detail_field(state, line);
        break;
    case RowHandler::patch_size_a:
        describe_patch(state, line, true);
        break;
    case RowHandler::patch_size_b_to_q:
        describe_patch(state, line, false);
        break;
    case RowHandler::date_time: {
        //   cur.id: yyyyyyy mmmm ddddd   next.id: www hhhhh mmmmmmmm (w not shown)
        // The year counts from 2000, as the time stamps count theirs from 1980.
        char names[MONTH_NAMES_SIZE];
        const std::size_t detail = build_label(line, row);
        format_into(line + detail, LINE_SIZE - detail, fmt_pair_322, arg_u16(cur.id & 0x1F),
                    arg_text(month_name((cur.id >> 5) & 0xF, names)),
                    arg_u16(static_cast<std::uint16_t>(2000 + (cur.id >> 9))), arg_u16((next.id >> 8) & 0x1F),
                    arg_u16(next.id & 0xFF));
        if (state.collect_fields) {
            char date[TIME_TEXT_SIZE];
            format_into(date, sizeof date, Text("%04u-%02u-%02uT%02u:%02u"),
                        arg_u16(static_cast<std::uint16_t>(2000 + (cur.id >> 9))), arg_u16((cur.id >> 5) & 0xF),
                        arg_u16(cur.id & 0x1F), arg_u16((next.id >> 8) & 0x1F), arg_u16(next.id & 0xFF));
            add_text_field(state.fields, FieldName::date, date);
        }
        break;
    }
    case RowHandler::site_identifier: {
        char slots[SLOT_LINE_SIZE];
        update_ident(state, slots);
        const std::uint16_t number = static_cast<std::uint16_t>((cur.id & 3) * 64 + cur.cmd - 0x35F);
        format_into(line, LINE_SIZE, fmt_word_360, arg_u16(number), arg_text(plain(slots)));
        if (state.collect_fields) {
            add_number_field(state.fields, FieldName::number, number);
            add_text_field(state.fields, FieldName::slot_text, slots);
        }
        break;
    }
    case RowHandler::equipment_or_cw:
        if ((cur.id & 0xF000) >= 0xE000) {
            state.facts.status_ef_seen = true;
            format_into(line, LINE_SIZE, fmt_3a0_high,
                        arg_text((cur.id & 0x1000) != 0 ? Text(txt_3a0_bit12) : Text(txt_3a0_nobit12)),
                        arg_u16(cur.id & 0x3FF));
            if (state.collect_fields) {
                add_text_field(state.fields, FieldName::state,
                               (cur.id & 0x1000) != 0 ? Text(txt_3a0_bit12).str() : Text(txt_3a0_nobit12).str());
                add_number_field(state.fields, FieldName::channel, cur.id & 0x3FF);
            }
        } else {
            describe_3a0_word(cur.id, line);
            if (state.collect_fields) {
                add_id_field(state.fields, FieldName::code, Text("%02x"), cur.id & 0xFF);
                add_detail_field(state, line);
            }
        }
        break;
    case RowHandler::pair_time_or_date:
        describe_pair_time_or_date(state, line);
        if (state.collect_fields) add_detail_field(state, line);
        break;
    case RowHandler::pair_function_code:
        describe_pair_function_code(state, line, build_label(line, row));
        break;
    case RowHandler::none:
        internal_error(state, words, msg_internal_cmd);
    }

    output_message(state, &row, words, plain(line));
}
