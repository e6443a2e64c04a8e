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
#include <cstring>

#include "decode/decode_internal.h"

namespace {

STORED_TEXT auto msg_bad_template_code = scramble_text("Internal error: bad code in a message template\n");

// The texts of the o, u, v and e modifiers.
STORED_TEXT auto txt_label_talkgroup = scramble_text("talkgroup ");
STORED_TEXT auto txt_label_radio = scramble_text("radio ");
STORED_TEXT auto txt_radio_after_group = scramble_text(", radio ");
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

// A stored text and its length, so that a piece is copied without a search for its
// end.
struct Piece {
    char* stored;
    std::size_t length;
};
template <std::size_t N>
constexpr Piece piece_of(StoredText<N>& text) {
    return Piece{text.bytes, N - 1};
}

// The call type of the low three bits of a talkgroup ID; 0 is a normal call.
const Piece call_types[8] = {
    {nullptr, 0},            piece_of(txt_option_1), piece_of(txt_option_2), piece_of(txt_option_3),
    piece_of(txt_option_4), piece_of(txt_option_5), piece_of(txt_option_6), piece_of(txt_option_7),
};

// The bias that SPECIAL_NUMBER rows subtract: their commands 0x360.. carry 1..64.
constexpr std::uint16_t NUMBER_BIAS = 0x35F;

// An expansion is cut at 99 characters. Being a cut, it keeps the first 99 of the
// whole expansion: so every piece goes in whole while the text is shorter than
// that, and the end is clamped once. The buffer holds the longest piece beyond it.
constexpr std::size_t EXPANSION_LIMIT = TEMPLATE_BUFFER_SIZE - 1;
constexpr std::size_t PIECE_LIMIT = 40;  // " (emergency multiselect, encrypted)" is 35
static_assert(EXPANSION_LIMIT + PIECE_LIMIT <= EXPANSION_ROOM);

// The expansion being written: at out, EXPANSION_ROOM bytes, and the next position.
struct Expansion {
    char* out;
    const FleetMap& map;
    std::size_t pos = 0;
};

inline bool expansion_full(const Expansion& e) { return e.pos >= EXPANSION_LIMIT; }

// Literal words of the template, cut at the limit.
inline void put_run(Expansion& e, const char* text, std::size_t n) {
    if (expansion_full(e)) return;
    const std::size_t room = EXPANSION_LIMIT - e.pos;
    if (n > room) n = room;
    std::memcpy(e.out + e.pos, text, n);
    e.pos += n;
}

inline void put_piece(Expansion& e, Piece piece) {
    if (expansion_full(e)) return;
    std::memcpy(e.out + e.pos, Text::stored(piece.stored).str(), piece.length);
    e.pos += piece.length;
}

// Numbers in straight-line code, as the formatter writes them: hexadecimal in upper
// case, zero-filled to min_digits (%03x, %04x; 1 for no fill), and decimal.
void put_hex(Expansion& e, unsigned value, unsigned min_digits) {
    if (expansion_full(e)) return;
    unsigned digits = value > 0xFFF ? 4 : value > 0xFF ? 3 : value > 0xF ? 2 : 1;
    if (digits < min_digits) digits = min_digits;
    char* const end = e.out + e.pos + digits;
    char* p = end;
    for (unsigned i = 0; i < digits; ++i, value >>= 4) *--p = "0123456789ABCDEF"[value & 0xF];
    e.pos += digits;
}

void put_decimal(Expansion& e, std::int32_t signed_value) {
    if (expansion_full(e)) return;
    if (signed_value < 0) {
        e.out[e.pos++] = '-';
        signed_value = -signed_value;
    }
    auto value = static_cast<unsigned>(signed_value);
    const unsigned digits = value >= 10000 ? 5 : value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
    char* p = e.out + e.pos + digits;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    e.pos += digits;
}

void put_group_form(Expansion& e, std::uint16_t value) {
    put_hex(e, static_cast<unsigned>(fleet_subfleet_part(e.map, value) >> 4), 3);
}

void put_value(Expansion& e, std::uint16_t value, std::uint16_t kind, bool decimal) {
    switch (kind) {
    case KIND_F:
    case KIND_G:
    case KIND_H:
        put_decimal(e, value & 0x3FF);
        return;
    case KIND_I:
    case KIND_J:
    case KIND_K:
    case KIND_L:
        put_group_form(e, value);
        return;
    case KIND_M:
    case KIND_R:
        put_hex(e, value, 4);
        return;
    case KIND_N:
    case KIND_O:
    case KIND_P:
        put_hex(e, id_without_subfleet(e.map, value), 4);
        return;
    case KIND_Q:
        // Inside a fleet block the value names both the group and the talking radio.
        put_group_form(e, value);
        if (find_fleet_block(e.map, value) != nullptr) {
            put_piece(e, piece_of(txt_radio_after_group));
            put_hex(e, id_without_subfleet(e.map, value), 4);
        }
        return;
    default:
        if (decimal) {
            put_decimal(e, static_cast<std::int16_t>(value));
        } else {
            put_hex(e, value, 1);
        }
        return;
    }
}

void put_status_form(Expansion& e, std::uint16_t value) {
    const auto digit = static_cast<std::uint16_t>(value & 0xF);
    if (digit < 8) {
        put_decimal(e, digit + 1);
    } else {
        put_piece(e, piece_of(txt_status_code));
        put_hex(e, digit, 1);
    }
}

// The call options of a talkgroup ID in words; see append_call_options.
void put_call_options(Expansion& e, const DecodeSetup& setup, std::uint16_t id, std::uint16_t status) {
    // The low four bits are options only in a talkgroup ID of a newer system outside
    // every fleet block: a system that may be of the older kind, and a block, use
    // them for the ID itself.
    if (status == 0 || (setup.kind_mask & SYSKIND_0) != 0 || (id & 0xF) == 0) return;
    if (find_fleet_block(setup.fleet_map, id) != nullptr) return;
    put_piece(e, piece_of(txt_options_open));
    const Piece type = call_types[id & 7];
    if (type.length != 0) {
        put_piece(e, type);
        if ((id & 8) != 0) put_piece(e, piece_of(txt_options_join));
    }
    if ((id & 8) != 0) put_piece(e, piece_of(txt_option_encrypted));
    put_piece(e, piece_of(txt_options_close));
}

[[noreturn]] void bad_template_code() {
    show_message(msg_bad_template_code);
    exit_program(1);
}

}  // namespace

void apply_template_special(DecodeState& state, const RuleRow& row) {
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

namespace {

// What a code wrote, for its field.
struct CodeField {
    FieldName name;         // from the row's template, or by_flag, digital
    std::uint16_t raw;      // the window value before the modifiers
    std::uint16_t value;    // after them
    std::uint16_t kind;     // the display kind it was written in
    std::uint16_t status;   // the group flag of its word
    bool decimal;           // plain numbers were decimal
    bool voice_mark;        // the v modifier
    bool status_form;       // the e modifier
};

// The number that put_value writes in hexadecimal for a kind I to R, and its digits.
struct ShownId {
    std::uint16_t value;
    unsigned digits;
};
ShownId shown_id(const FleetMap& map, std::uint16_t value, std::uint16_t kind) {
    switch (kind) {
    case KIND_M:
    case KIND_R:
        return ShownId{value, 4};
    case KIND_N:
    case KIND_O:
    case KIND_P:
        return ShownId{id_without_subfleet(map, value), 4};
    default: {
        // The group form, at least three digits.
        const auto group = static_cast<std::uint16_t>(fleet_subfleet_part(map, value) >> 4);
        return ShownId{group, group > 0xFFF ? 4u : 3u};
    }
    }
}

// Every code becomes a field: its digits as written from field_start, or, for a
// group and member in one, both parts in the forms the display writes them.
// The call options, if any, were written from options_start to the end.
void record_code_field(MessageFields& fields, const Expansion& e, const CodeField& code, std::size_t field_start,
                       std::size_t options_start) {
    const std::size_t end = e.pos < EXPANSION_LIMIT ? e.pos : EXPANSION_LIMIT;
    if (options_start > end) options_start = end;
    FieldName name = code.name;
    if (name == FieldName::none) return;
    if (name == FieldName::by_flag) name = code.status != 0 ? FieldName::talkgroup : FieldName::radio;
    if (code.voice_mark) {
        // As the text says nothing of a call in analog voice, the field is only there
        // for a digital one.
        if (code.raw == 0x321) add_field(fields, FieldName::digital, FieldForm::flag, 1, "", 0);
        return;
    }
    const char* shown = e.out + field_start;
    const std::size_t length = field_start < options_start ? options_start - field_start : 0;
    if (code.status_form) {
        const auto digit = static_cast<std::uint16_t>(code.raw & 0xF);
        if (digit < 8) {
            add_field(fields, name, FieldForm::number, digit + 1, shown, length);
        } else {
            add_field(fields, name, FieldForm::text, digit, shown, length, true);
        }
        return;
    }
    switch (code.kind) {
    case KIND_F:
    case KIND_G:
    case KIND_H:
        add_field(fields, name, FieldForm::number, code.value & 0x3FF, shown, length);
        break;
    case KIND_Q:
        if (find_fleet_block(e.map, code.value) != nullptr) {
            add_hex_field(fields, name, static_cast<std::uint16_t>(fleet_subfleet_part(e.map, code.value) >> 4), 3);
            add_hex_field(fields, FieldName::radio, id_without_subfleet(e.map, code.value), 4);
            break;
        }
        [[fallthrough]];
    default:
        if (code.kind >= KIND_F && code.kind <= KIND_R) {
            // The number the digits show, known from the value they were written
            // from: those of a cut text show its first digits only.
            const ShownId id = shown_id(e.map, code.value, code.kind);
            std::uint16_t number = 0;
            if (length > 0) {
                const unsigned kept = length < id.digits ? static_cast<unsigned>(length) : id.digits;
                number = static_cast<std::uint16_t>(id.value >> (4 * (id.digits - kept)));
            }
            add_field(fields, name, FieldForm::id, number, shown, length);
        } else if (code.decimal) {
            add_field(fields, name, FieldForm::number, static_cast<std::int16_t>(code.value), shown, length);
        } else {
            add_field(fields, name, FieldForm::id, code.value, shown, length);
        }
        break;
    }
    // " (emergency, encrypted)": the words inside the brackets.
    const std::size_t n = end - options_start;
    if (n > 3) add_field(fields, FieldName::options, FieldForm::text, 0, e.out + options_start + 2, n - 3, true);
}

}  // namespace

void append_call_options(const DecodeSetup& setup, std::uint16_t id, std::uint16_t status, char* line,
                         std::size_t cap) {
    char options[EXPANSION_ROOM];
    Expansion e{options, setup.fleet_map};
    put_call_options(e, setup, id, status);
    options[e.pos] = 0;
    text_append(line, cap, static_cast<const char*>(options));
}

std::size_t expand_template_into(DecodeState& state, const RuleRow& row, char* out) {
    const OswWindow& window = state.window;
    const FleetMap& map = state.setup.fleet_map;
    Expansion e{out, map};

    const char* source = row.template_text.str();
    const char* const source_end = source + text_length(row.template_text);
    // Once a 'd' modifier appears, every later plain number of this template is
    // decimal, whatever its own modifiers.
    bool decimal = false;
    std::size_t code_index = 0;  // which code of the template, for its field name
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
        std::size_t field_start = e.pos;
        if (voice_mark) {
            if (field_value == 0x321) put_piece(e, piece_of(txt_digital));
        } else if (status_form) {
            put_status_form(e, field_value);
        } else {
            if (with_label) put_piece(e, word_status != 0 ? piece_of(txt_label_talkgroup) : piece_of(txt_label_radio));
            field_start = e.pos;
            put_value(e, value, kind, decimal);
        }
        const std::size_t options_start = e.pos;
        if (with_options) put_call_options(e, state.setup, field_value, word_status);
        if (state.collect_fields) {
            const CodeField field{code_index < ROW_CODE_LIMIT ? row.code_fields[code_index] : FieldName::none,
                                  field_value, value, kind, word_status, decimal, voice_mark, status_form};
            record_code_field(state.fields, e, field, field_start, options_start);
        }
        ++code_index;
    }
    return e.pos < EXPANSION_LIMIT ? e.pos : EXPANSION_LIMIT;
}

const char* expand_template(DecodeState& state, const RuleRow& row) {
    apply_template_special(state, row);
    char work[EXPANSION_ROOM];
    const std::size_t length = expand_template_into(state, row, work);
    std::memcpy(state.template_buffer, work, length);
    state.template_buffer[length] = 0;
    return state.template_buffer;
}
