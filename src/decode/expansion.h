// The expansion of a message template, shared by the two ways a template is
// expanded: a row of the tables by code made for it while compiling (its pieces and
// tests are constants there, so the compiler keeps only what the row needs), a row
// made at run time by the same steps read from its pieces as they come.
//
// Not for other folders, nor for decoder files other than the templates and tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "decode/decode_internal.h"
#include "fleetmap/fleetmap.h"

// The bias that SPECIAL_NUMBER rows subtract: their commands 0x360.. carry 1..64.
constexpr std::uint16_t NUMBER_BIAS = 0x35F;

// An expansion is cut at 99 characters. Being a cut, it keeps the first 99 of the
// whole expansion: so every piece goes in whole while the text is shorter than
// that, and the end is clamped once. The buffer holds the longest piece beyond it.
constexpr std::size_t EXPANSION_LIMIT = TEMPLATE_BUFFER_SIZE - 1;
constexpr std::size_t PIECE_LIMIT = 40;  // " (emergency multiselect, encrypted)" is 35
static_assert(EXPANSION_LIMIT + PIECE_LIMIT <= EXPANSION_ROOM);
static_assert(CALL_OPTION_TEXT_SIZE <= PIECE_LIMIT);

// The expansion being written: at out, EXPANSION_ROOM bytes, and the next position.
struct Expansion {
    char* out;
    const FleetMap& map;
    std::size_t pos = 0;
};

[[gnu::always_inline]] inline bool expansion_full(const Expansion& e) { return e.pos >= EXPANSION_LIMIT; }

// A short copy in a few moves of fixed size, overlapping where the length is not a
// multiple of them: the runs of a template are 0 to 99 bytes, and the compiler's own
// copy of a length it knows to be that small is a string instruction that costs more
// than the copy (a sixth of the expansion's time on a busy capture). A length known
// while compiling leaves only its moves.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// Literal words of the template, cut at the limit.
[[gnu::always_inline]] inline void put_run(Expansion& e, const char* text, std::size_t n) {
    if (expansion_full(e)) return;
    const std::size_t room = EXPANSION_LIMIT - e.pos;
    if (n > room) n = room;
    copy_short(e.out + e.pos, text, n);
    e.pos += n;
}

// Numbers in straight-line code, as the formatter writes them: hexadecimal in upper
// case, zero-filled to min_digits (%03x, %04x; 1 for no fill), and decimal.
[[gnu::always_inline]] inline void put_hex(Expansion& e, unsigned value, unsigned min_digits) {
    if (expansion_full(e)) return;
    unsigned digits = value > 0xFFF ? 4 : value > 0xFF ? 3 : value > 0xF ? 2 : 1;
    if (digits < min_digits) digits = min_digits;
    char* const end = e.out + e.pos + digits;
    char* p = end;
    for (unsigned i = 0; i < digits; ++i, value >>= 4) *--p = "0123456789ABCDEF"[value & 0xF];
    e.pos += digits;
}

[[gnu::always_inline]] inline void put_decimal(Expansion& e, std::int32_t signed_value) {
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

[[gnu::always_inline]] inline void put_group_form(Expansion& e, std::uint16_t value) {
    put_hex(e, static_cast<unsigned>(fleet_subfleet_part(e.map, value) >> 4), 3);
}

// The pieces made of stored texts (templates.cpp): the label of a 'u' value, the
// radio of a group and member in one (an ID inside a fleet block), ", digital", and
// a status number.
void put_label(Expansion& e, bool group);
void put_radio_after_group(Expansion& e, std::uint16_t value);
void put_digital(Expansion& e);
void put_status_form(Expansion& e, std::uint16_t value);
[[noreturn]] void bad_template_code();

[[gnu::always_inline]] inline void put_value(Expansion& e, std::uint16_t value, std::uint16_t kind, bool decimal) {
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
        if (find_fleet_block(e.map, value) != nullptr) put_radio_after_group(e, value);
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

// The call options of a talkgroup ID in words; see append_call_options.
[[gnu::always_inline]] inline void put_call_options(Expansion& e, const DecodeState& state, std::uint16_t id, std::uint16_t status) {
    // The low four bits are options only in a talkgroup ID of a newer system outside
    // every fleet block: a system that may be of the older kind, and a block, use
    // them for the ID itself.
    if (status == 0 || (state.setup.kind_mask & SYSKIND_0) != 0 || (id & 0xF) == 0) return;
    if (find_fleet_block(state.setup.fleet_map, id) != nullptr) return;
    if (expansion_full(e)) return;
    const CallOptionText& text = state.call_options.texts[id & 0xF];
    copy_short(e.out + e.pos, text.text, text.length);
    e.pos += text.length;
}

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
[[gnu::always_inline]] inline ShownId shown_id(const FleetMap& map, std::uint16_t value, std::uint16_t kind) {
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
// group and member in one, both parts in the forms the display writes them. The
// call options, if any, were written from options_start to the end. Inline, as the
// expansion is: a row's own code knows the code's kind and modifiers, and keeps
// only the one field form they give.
[[gnu::always_inline]] inline void record_code_field(MessageFields& fields, const Expansion& e, const CodeField& code,
                                                     std::size_t field_start, std::size_t options_start) {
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
            add_roomy_field(fields, name, FieldForm::number, digit + 1, shown, length);
        } else {
            add_roomy_field(fields, name, FieldForm::text, digit, shown, length, true);
        }
        return;
    }
    switch (code.kind) {
    case KIND_F:
    case KIND_G:
    case KIND_H:
        add_roomy_field(fields, name, FieldForm::number, code.value & 0x3FF, shown, length);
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
            add_roomy_field(fields, name, FieldForm::id, number, shown, length);
        } else if (code.decimal) {
            add_roomy_field(fields, name, FieldForm::number, static_cast<std::int16_t>(code.value), shown, length);
        } else {
            add_roomy_field(fields, name, FieldForm::id, code.value, shown, length);
        }
        break;
    }
    // " (emergency, encrypted)": the words inside the brackets.
    const std::size_t n = end - options_start;
    if (n > 3) add_roomy_field(fields, FieldName::options, FieldForm::text, 0, e.out + options_start + 2, n - 3, true);
}

// A cut template names the display kinds its modifiers set by their letters.
static_assert(KIND_ANY == 0 && KIND_I == 'i' && KIND_N == 'n' && KIND_R == 'r');

// What an expansion carries from one code to the next.
struct CodeCursor {
    bool decimal = false;        // once a 'd' modifier appears, every later plain number is decimal
    std::size_t code_index = 0;  // which code of the template, for its field name
};

// The row's tests of the four fields and its special code: what a code's display
// kind and bias come from.
struct RowKinds {
    std::uint16_t cmd_test;
    std::uint16_t id_test;
    std::uint16_t next_cmd_test;
    std::uint16_t next_id_test;
    std::uint16_t special;
};
constexpr RowKinds row_kinds(const RuleRow& row) {
    return {row.cmd_test, row.id_test, row.next_cmd_test, row.next_id_test, row.special};
}

// Writes one piece of a template: its words, then its code. False once the
// template has ended. Always inline, with the steps it takes, so that a row's own
// expansion, which passes constants, keeps only what its pieces need: copies of
// known length, the one display kind of each code.
[[gnu::always_inline]] inline bool expand_piece(DecodeState& state, const RuleRow& row, const RowKinds& kinds,
                                                const char* text, const TemplatePiece& piece, Expansion& e,
                                                CodeCursor& cursor) {
    const OswWindow& window = state.window;
    put_run(e, text + piece.literal_start, piece.literal_length);
    std::uint16_t value;
    std::uint16_t kind;
    std::uint16_t word_status;
    switch (piece.field) {
    case 'C':
        value = window.cur.cmd;
        kind = kinds.cmd_test;
        word_status = window.cur.status;
        break;
    case 'I':
        value = window.cur.id;
        kind = kinds.id_test;
        word_status = window.cur.status;
        break;
    case 'c':
        value = window.next.cmd;
        kind = kinds.next_cmd_test;
        word_status = window.next.status;
        break;
    case 'i':
        value = window.next.id;
        kind = kinds.next_id_test;
        word_status = window.next.status;
        break;
    case PIECE_END:
        return false;
    default:
        bad_template_code();
    }
    // The field's own value, for the modifiers that show what it means.
    const std::uint16_t field_value = value;
    for (std::size_t step = 0; step < piece.step_count; ++step) {
        switch (piece.steps[step]) {
        case 'b':
            value = static_cast<std::uint16_t>(value - (kinds.special == SPECIAL_NUMBER ? NUMBER_BIAS : kinds.special));
            break;
        case 'n':
            value &= 0xF;
            break;
        default:  // 's'
            value = subfleet_number(e.map, value);
            break;
        }
    }
    if (piece.kind == KIND_BY_FLAG) {
        kind = word_status != 0 ? KIND_Q : KIND_N;
    } else if (piece.kind != KIND_OF_ROW) {
        kind = piece.kind;
    }
    if (piece.decimal) cursor.decimal = true;
    std::size_t field_start = e.pos;
    if (piece.voice_mark) {
        if (field_value == 0x321) put_digital(e);
    } else if (piece.status_form) {
        put_status_form(e, field_value);
    } else {
        if (piece.label) put_label(e, word_status != 0);
        field_start = e.pos;
        put_value(e, value, kind, cursor.decimal);
    }
    const std::size_t options_start = e.pos;
    if (piece.options) put_call_options(e, state, field_value, word_status);
    if (state.collect_fields) {
        const std::size_t index = cursor.code_index;
        const CodeField field{index < ROW_CODE_LIMIT ? row.code_fields[index] : FieldName::none,
                              field_value,
                              value,
                              kind,
                              word_status,
                              cursor.decimal,
                              piece.voice_mark,
                              piece.status_form};
        record_code_field(state.fields, e, field, field_start, options_start);
    }
    ++cursor.code_index;
    return true;
}

// The expansion of a row of the tables, made for its template's pieces and its
// tests; see RowExpander.
template <TemplatePieces Pieces, RowKinds Kinds>
std::size_t expand_row(DecodeState& state, const RuleRow& row, char* out) {
    Expansion e{out, state.setup.fleet_map};
    CodeCursor cursor;
    const char* const text = row.template_text.str();
    [&]<std::size_t... P>(std::index_sequence<P...>) {
        (expand_piece(state, row, Kinds, text, Pieces.items[P], e, cursor) && ...);
    }(std::make_index_sequence<Pieces.count>{});
    return e.pos < EXPANSION_LIMIT ? e.pos : EXPANSION_LIMIT;
}
