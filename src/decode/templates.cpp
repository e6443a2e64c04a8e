// Message templates: a rule row's text with its &-codes replaced by window values.
//
// A code is '&', a field letter (C cur.cmd, I cur.id, c next.cmd, i next.id) and
// any run of lower-case modifier letters. The row's test value for the field says
// how the value is shown, so a template writes only the label ("talkgroup &I").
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

// The row's special code acts on every expansion, since the summary reports what
// it records.
void apply_special(DecodeState& state, const RuleRow& row) {
    switch (row.special) {
    case SPECIAL_MISMATCH:
        note_mismatch(state, state.window.cur.id);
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
            default:  // consumed without effect
                break;
            }
            ++source;
        }
        put_value(e, value, kind, decimal);
    }
    e.buffer[e.pos] = 0;
    return e.buffer;
}
