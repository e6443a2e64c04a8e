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

#include "decode/expansion.h"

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

inline void put_piece(Expansion& e, Piece piece) {
    if (expansion_full(e)) return;
    std::memcpy(e.out + e.pos, Text::stored(piece.stored).str(), piece.length);
    e.pos += piece.length;
}

}  // namespace

void put_status_form(Expansion& e, std::uint16_t value) {
    const auto digit = static_cast<std::uint16_t>(value & 0xF);
    if (digit < 8) {
        put_decimal(e, digit + 1);
    } else {
        put_piece(e, piece_of(txt_status_code));
        put_hex(e, digit, 1);
    }
}

[[noreturn]] void bad_template_code() {
    show_message(msg_bad_template_code);
    exit_program(1);
}

void put_label(Expansion& e, bool group) {
    put_piece(e, group ? piece_of(txt_label_talkgroup) : piece_of(txt_label_radio));
}

void put_radio_after_group(Expansion& e, std::uint16_t value) {
    put_piece(e, piece_of(txt_radio_after_group));
    put_hex(e, id_without_subfleet(e.map, value), 4);
}

void put_digital(Expansion& e) { put_piece(e, piece_of(txt_digital)); }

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

void prepare_call_options(CallOptionTexts& options) {
    static_assert(PIECE_LIMIT <= CALL_OPTION_TEXT_SIZE);
    for (unsigned bits = 1; bits < CALL_OPTION_FORMS; ++bits) {
        CallOptionText& text = options.texts[bits];
        const auto put = [&text](Piece piece) {
            std::memcpy(text.text + text.length, Text::stored(piece.stored).str(), piece.length);
            text.length = static_cast<std::uint8_t>(text.length + piece.length);
        };
        text.length = 0;
        put(piece_of(txt_options_open));
        const Piece type = call_types[bits & 7];
        if (type.length != 0) {
            put(type);
            if ((bits & 8) != 0) put(piece_of(txt_options_join));
        }
        if ((bits & 8) != 0) put(piece_of(txt_option_encrypted));
        put(piece_of(txt_options_close));
    }
}

void append_call_options(const DecodeState& state, std::uint16_t id, std::uint16_t status, char* line,
                         std::size_t cap) {
    char options[EXPANSION_ROOM];
    Expansion e{options, state.setup.fleet_map};
    put_call_options(e, state, id, status);
    options[e.pos] = 0;
    text_append(line, cap, static_cast<const char*>(options));
}

std::size_t expand_template_into(DecodeState& state, const RuleRow& row, char* out) {
    if (row.expand != nullptr) return row.expand(state, row, out);
    // A row made at run time is cut now, as often as its codes need, and its pieces
    // are written by the same steps.
    Expansion e{out, state.setup.fleet_map};
    CodeCursor cursor;
    const char* const text = row.template_text.str();
    const RowKinds kinds = row_kinds(row);
    const std::string_view whole(text, text_length(row.template_text));
    std::size_t from = 0;
    do {
        const TemplatePieces pieces = cut_template(whole, from);
        for (std::size_t p = 0; p < pieces.count; ++p) {
            if (!expand_piece(state, row, kinds, text, pieces.items[p], e, cursor)) break;
        }
        from = pieces.next;
    } while (from < whole.size());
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
