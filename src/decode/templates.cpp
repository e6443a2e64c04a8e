// Message templates: a rule row's text with its &-codes replaced by window values.
//
// A code is '&', a field letter (C cur.cmd, I cur.id, c next.cmd, i next.id) and
// any run of lower-case modifier letters. The row's test value for the field says
// how the value is shown, so a template writes only the label ("talkgroup &I").
//
// Besides the modifiers that change the value or its display kind (b d h n r s t),
// five add what a listener needs to read the value right:
//   o  after the value, the call options of a talkgroup ID in words ("(emergency)")
//   u  the value with its own label, by the word's group flag: "talkgroup 234" in
//      the group form, or "radio 2345" in the member form
//   v  for a first word's command: ", digital" for 0x321, nothing for 0x308
//   w  the whole value in four hex digits, as an ID is written
//   e  a status number: the low digit plus 1 when that is 1 to 8, else the digit
//      as a code ("code 0xC"), since status numbers run 1 to 8
#include <iterator>

#include "decode/decode_internal.h"

namespace {

STORED_TEXT auto msg_bad_template_code = scramble_text("Internal error: bad code in a message template\n");

// Display formats by kind; each value is written in the form its row tests for.
STORED_TEXT auto fmt_kind_f = scramble_text("%u");
STORED_TEXT auto fmt_kind_g = scramble_text("%u");
STORED_TEXT auto fmt_kind_h = scramble_text("%u");
STORED_TEXT auto fmt_kind_i = scramble_text("%03x");
STORED_TEXT auto fmt_kind_m = scramble_text("%04x");
STORED_TEXT auto fmt_kind_n = scramble_text("%04x");
STORED_TEXT auto fmt_kind_q = scramble_text("%03x, radio %04x");
STORED_TEXT auto fmt_kind_r = scramble_text("%04x");

// The texts of the o, u, v and e modifiers.
STORED_TEXT auto txt_label_talkgroup = scramble_text("talkgroup ");
STORED_TEXT auto txt_label_radio = scramble_text("radio ");
STORED_TEXT auto txt_digital = scramble_text(", digital");
STORED_TEXT auto txt_status_code = scramble_text("code 0x");
STORED_TEXT auto txt_options_open = scramble_text(" (");
STORED_TEXT auto txt_options_join = scramble_text(", ");
STORED_TEXT auto txt_options_close = scramble_text(")");
STORED_TEXT auto txt_option_encrypted = scramble_text("encrypted");
STORED_TEXT auto txt_option_1 = scramble_text("all-call");
STORED_TEXT auto txt_option_2 = scramble_text("emergency");
STORED_TEXT auto txt_option_3 = scramble_text("patch");
STORED_TEXT auto txt_option_4 = scramble_text("emergency patch");
STORED_TEXT auto txt_option_5 = scramble_text("emergency multiselect");
STORED_TEXT auto txt_option_6 = scramble_text("option code 6");
STORED_TEXT auto txt_option_7 = scramble_text("multiselect");

// The call type of the low three bits of a talkgroup ID; 0 is a normal call.
const Text call_types[8] = {Text(),       txt_option_1, txt_option_2, txt_option_3,
                            txt_option_4, txt_option_5, txt_option_6, txt_option_7};

// The bias that SPECIAL_NUMBER rows subtract: their commands 0x360.. carry 1..64.
constexpr std::uint16_t NUMBER_BIAS = 0x35F;

// The expansion being written: the state's template buffer and the next position.
struct Expansion {
    char* buffer;  // TEMPLATE_BUFFER_SIZE bytes
    const FleetMap& map;
    std::size_t pos = 0;
};

// Appends c while there is room; a long expansion is cut at 99 characters.
inline void put_char(Expansion& e, char c) {
    if (e.pos + 1 < TEMPLATE_BUFFER_SIZE) e.buffer[e.pos++] = c;
}

inline void put_text(Expansion& e, const char* text) {
    while (*text != 0) put_char(e, *text++);
}

// Appends n characters in one piece, cut like put_char.
inline void put_run(Expansion& e, const char* text, std::size_t n) {
    const std::size_t room = TEMPLATE_BUFFER_SIZE - 1 - e.pos;
    if (n > room) n = room;
    move_bytes(text, e.buffer + e.pos, n);
    e.pos += n;
}

// Formats straight into the buffer; format_text cuts at the room left, and the
// count it returns says where the text ends.
void put_formatted(Expansion& e, Text format, const FmtArg* args, std::size_t count) {
    if (e.pos + 1 >= TEMPLATE_BUFFER_SIZE) return;
    e.pos += format_text(e.buffer + e.pos, TEMPLATE_BUFFER_SIZE - e.pos, format, args, count) - 1;
}

void put_number(Expansion& e, Text format, std::uint16_t value) {
    const FmtArg args[] = {arg_u16(value)};
    put_formatted(e, format, args, std::size(args));
}

void put_group_form(Expansion& e, std::uint16_t value) {
    put_number(e, fmt_kind_i, static_cast<std::uint16_t>(fleet_subfleet_part(e.map, value) >> 4));
}

void put_value(Expansion& e, std::uint16_t value, std::uint16_t kind, bool decimal) {
    switch (kind) {
    case KIND_F:
        put_number(e, fmt_kind_f, value & 0x3FF);
        return;
    case KIND_G:
        put_number(e, fmt_kind_g, value & 0x3FF);
        return;
    case KIND_H:
        put_number(e, fmt_kind_h, value & 0x3FF);
        return;
    case KIND_I:
    case KIND_J:
    case KIND_K:
    case KIND_L:
        put_group_form(e, value);
        return;
    case KIND_M:
        put_number(e, fmt_kind_m, value);
        return;
    case KIND_N:
    case KIND_O:
    case KIND_P:
        put_number(e, fmt_kind_n, id_without_subfleet(e.map, value));
        return;
    case KIND_Q:
        // Inside a fleet block the value names both the group and the talking radio.
        if (find_fleet_block(e.map, value) != nullptr) {
            const FmtArg args[] = {arg_u16(static_cast<std::uint16_t>(fleet_subfleet_part(e.map, value) >> 4)),
                                   arg_u16(id_without_subfleet(e.map, value))};
            put_formatted(e, fmt_kind_q, args, std::size(args));
        } else {
            put_group_form(e, value);
        }
        return;
    case KIND_R:
        put_number(e, fmt_kind_r, value);
        return;
    default: {
        char digits[8];  // int_to_text needs 7, hex_to_text 5
        if (decimal) {
            int_to_text(static_cast<std::int16_t>(value), digits);
        } else {
            hex_to_text(value, digits);
        }
        put_text(e, digits);
        return;
    }
    }
}

void put_status_form(Expansion& e, std::uint16_t value) {
    const auto digit = static_cast<std::uint16_t>(value & 0xF);
    char digits[8];  // int_to_text needs 7
    if (digit < 8) {
        int_to_text(static_cast<std::int16_t>(digit + 1), digits);
    } else {
        put_text(e, Text(txt_status_code).str());
        hex_to_text(digit, digits);
    }
    put_text(e, digits);
}

// The row's special code acts on every expansion, since the summary reports what
// it records.
void apply_special(DecodeState& state, const RuleRow& row) {
    switch (row.special) {
    case SPECIAL_MISMATCH:
        note_mismatch(state, state.window.cur.id, MismatchReason::subfleet);
        break;
    case SPECIAL_FLAG:
        state.facts.special_flag_seen = true;
        break;
    case SPECIAL_NUMBER:
        state.facts.special_number = static_cast<std::int16_t>(state.window.cur.cmd - NUMBER_BIAS);
        break;
    default:
        break;
    }
}

[[noreturn]] void bad_template_code() {
    show_message(msg_bad_template_code);
    exit_program(1);
}

}  // namespace

void append_call_options(const DecodeSetup& setup, std::uint16_t id, std::uint16_t status, char* line,
                         std::size_t cap) {
    // The low four bits are options only in a talkgroup ID of a newer system outside
    // every fleet block: a system that may be of the older kind, and a block, use
    // them for the ID itself.
    if (status == 0 || (setup.kind_mask & SYSKIND_0) != 0 || (id & 0xF) == 0) return;
    if (find_fleet_block(setup.fleet_map, id) != nullptr) return;
    text_append(line, cap, txt_options_open);
    const Text type = call_types[id & 7];
    if (text_length(type) != 0) {
        text_append(line, cap, type);
        if ((id & 8) != 0) text_append(line, cap, txt_options_join);
    }
    if ((id & 8) != 0) text_append(line, cap, txt_option_encrypted);
    text_append(line, cap, txt_options_close);
}

const char* expand_template(DecodeState& state, const RuleRow& row) {
    apply_special(state, row);
    const OswWindow& window = state.window;
    const FleetMap& map = state.setup.fleet_map;
    Expansion e{state.template_buffer, map};

    const char* source = row.template_text.str();
    const char* const source_end = source + text_length(row.template_text);
    // Once a 'd' modifier appears, every later plain number of this template is
    // decimal, whatever its own modifiers.
    bool decimal = false;
    while (source < source_end) {
        // The words up to the next code go over in one piece.
        const char* code = find_byte(source, static_cast<std::size_t>(source_end - source), '&');
        const char* const run_end = code != nullptr ? code : source_end;
        put_run(e, source, static_cast<std::size_t>(run_end - source));
        if (code == nullptr) break;
        source = code + 1;
        std::uint16_t value;
        std::uint16_t kind;
        switch (*source) {
        case 'C':
            value = window.cur.cmd;
            kind = row.cmd_test;
            break;
        case 'I':
            value = window.cur.id;
            kind = row.id_test;
            break;
        case 'c':
            value = window.next.cmd;
            kind = row.next_cmd_test;
            break;
        case 'i':
            value = window.next.id;
            kind = row.next_id_test;
            break;
        default:  // the end of the template included
            bad_template_code();
        }
        // The field's own value and word, for the modifiers that show what it means.
        const std::uint16_t field_value = value;
        const std::uint16_t word_status = (*source == 'C' || *source == 'I') ? window.cur.status : window.next.status;
        bool with_options = false;
        bool with_label = false;
        bool voice_mark = false;
        bool status_form = false;
        ++source;
        while (char_is(*source, CC_LOWER)) {
            switch (*source) {
            case 'b':
                value = static_cast<std::uint16_t>(value - (row.special == SPECIAL_NUMBER ? NUMBER_BIAS : row.special));
                kind = KIND_ANY;
                break;
            case 'd':
                decimal = true;
                kind = KIND_ANY;
                break;
            case 'h':
                kind = KIND_ANY;
                break;
            case 'n':
                value &= 0xF;
                kind = KIND_ANY;
                break;
            case 'r':
                kind = KIND_N;
                break;
            case 's':
                value = subfleet_number(map, value);
                kind = KIND_ANY;
                break;
            case 't':
                kind = KIND_I;
                break;
            case 'o':
                with_options = true;
                break;
            case 'u':
                with_label = true;
                kind = word_status != 0 ? KIND_Q : KIND_N;
                break;
            case 'v':
                voice_mark = true;
                break;
            case 'w':
                kind = KIND_R;
                break;
            case 'e':
                status_form = true;
                break;
            default:  // consumed without effect
                break;
            }
            ++source;
        }
        if (voice_mark) {
            if (field_value == 0x321) put_text(e, Text(txt_digital).str());
        } else if (status_form) {
            put_status_form(e, field_value);
        } else {
            if (with_label) put_text(e, word_status != 0 ? Text(txt_label_talkgroup).str() : Text(txt_label_radio).str());
            put_value(e, value, kind, decimal);
        }
        if (with_options) {
            char options[TEMPLATE_BUFFER_SIZE] = {};
            append_call_options(state.setup, field_value, word_status, options, sizeof options);
            put_text(e, options);
        }
    }
    e.buffer[e.pos] = 0;
    return e.buffer;
}
