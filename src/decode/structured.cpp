// Structured output: each message as named fields, in JSON Lines or as a CSV row,
// and the filters that choose which messages a run writes.
//
// A message is written whole once its first line would be: the head of the queue
// is its first word, the word after it (idle words and markers skipped) its second.
// Notes and alerts raised for it were held until then, so they come with it.
//
// JSON message object (one line):
//   {"type":"message","record":12,"offset":44,"time":null,"name":"group_voice_grant",
//    "text":"Group call: ...","words":[{"cmd":"308","group":true,"id":"4031"},...],
//    "fields":{"radio":"4031","radio_dec":16433,"talkgroup":"234",...}}
#include <cstring>

#include "decode/decode_internal.h"

namespace {

STORED_TEXT auto name_unknown = scramble_text("unknown");
STORED_TEXT auto name_unknown_near_gap = scramble_text("unknown_near_gap");
STORED_TEXT auto name_after_gap = scramble_text("unreliable_after_gap");
STORED_TEXT auto name_site_broadcast = scramble_text("site_broadcast");
STORED_TEXT auto name_site_features = scramble_text("site_features");
STORED_TEXT auto name_internal_error = scramble_text("internal_error");

STORED_TEXT auto note_fleet_map = scramble_text("fleet_map_note");
STORED_TEXT auto note_repeat = scramble_text("repeat");
STORED_TEXT auto note_unknown_channel = scramble_text("unknown_channel");

Text code_message_name(CodeMessage message) {
    switch (message) {
    case CodeMessage::unknown:
        return name_unknown;
    case CodeMessage::unknown_near_gap:
        return name_unknown_near_gap;
    case CodeMessage::unreliable_after_gap:
        return name_after_gap;
    case CodeMessage::site_broadcast:
        return name_site_broadcast;
    case CodeMessage::site_features:
        return name_site_features;
    case CodeMessage::internal_error:
        return name_internal_error;
    case CodeMessage::none:
        break;
    }
    return name_unknown;
}

}  // namespace

Text message_name(const DecodeState& state, const RuleRow* row) {
    if (row != nullptr && row->name != RowName::none) return row_name_text(row->name);
    return code_message_name(state.code_message);
}

namespace {

const KeyText& message_name_key(const DecodeState& state, const RuleRow* row) {
    if (row != nullptr && row->name != RowName::none) return state.names.row_names[static_cast<std::size_t>(row->name)];
    return state.names.code_names[static_cast<std::size_t>(state.code_message)];
}

// text quoted (a name: no byte needs an escape), with a colon for a key.
void make_key(KeyText& key, Text text, const char* tail, bool colon) {
    key.text[0] = '"';
    text_copy(key.text + 1, sizeof key.text - 4, text);
    text_append(key.text, sizeof key.text - 2, Text(tail));
    text_append(key.text, sizeof key.text - 1, Text('"'));
    if (colon) text_append(key.text, sizeof key.text, Text(':'));
    key.length = static_cast<std::uint8_t>(text_length(Text(static_cast<const char*>(key.text))));
}

// The record number of the entry at the head of the queue: every record read
// waits in the queue in order, so the entries are the latest ones read.
std::uint32_t head_record(const DecodeState& state) {
    return state.record_count - static_cast<std::uint32_t>(state.queue.count) + 1;
}

std::int64_t record_offset(const DecodeState& state, std::uint32_t record) {
    return state.offsets[record % OFFSET_RING_SIZE];
}

// The entry of the message's second word: the next one that is a word.
const Osw* second_word(const DecodeState& state) {
    for (std::int16_t i = 1; i < state.queue.count; ++i) {
        const Osw& entry = state.queue.entries[i];
        if (entry.cmd != CMD_IDLE && entry.cmd != CMD_GAP) return &entry;
    }
    return nullptr;
}

// A held note's text without its "-- " and its line end.
void note_body(const HeldNotes& notes, std::size_t i, const char** start, std::size_t* length) {
    const char* body = notes.lines[i];
    std::size_t n = notes.lengths[i];
    if (n >= 3 && body[0] == '-' && body[1] == '-' && body[2] == ' ') {
        body += 3;
        n -= 3;
    }
    if (n > 0 && body[n - 1] == '\n') --n;
    *start = body;
    *length = n;
}

// A log line without its "-- " and its line end.
void note_body(const char* line, const char** start, std::size_t* length) {
    const char* body = line;
    if (body[0] == '-' && body[1] == '-' && body[2] == ' ') body += 3;
    std::size_t n = text_length(Text(body));
    if (n > 0 && body[n - 1] == '\n') --n;
    *start = body;
    *length = n;
}

Text note_kind_name(NoteKind kind) {
    switch (kind) {
    case NoteKind::fleet_map:
        return note_fleet_map;
    case NoteKind::repeat:
        return note_repeat;
    case NoteKind::unknown_channel:
        return note_unknown_channel;
    }
    return note_repeat;
}

// ----- Lines written straight into the output -----
//
// A line's length has a bound known before it is written: its fixed parts, the
// known lengths of its keys, and each text at its longest escaped (6 bytes a byte in
// JSON, 2 in CSV, as it stands when known plain). A line whose bound fits a direct
// line is written in place in the output buffer; a longer one, which is rare, in a
// work buffer first.
constexpr std::size_t MESSAGE_OBJECT_LIMIT =
    200 + 6 * PRINT_BUFFER_SIZE + 2 * 64 +
    MESSAGE_FIELD_LIMIT * (2 * sizeof(KeyText::text) + 6 * FIELD_TEXT_SIZE + 2 + 24);
static_assert(MESSAGE_OBJECT_LIMIT < STRUCT_LINE_SIZE);
constexpr std::size_t CSV_ROW_LIMIT = 200 + 2 * PRINT_BUFFER_SIZE + 4 * MESSAGE_FIELD_LIMIT * (FIELD_TEXT_SIZE + 12) +
                                      2 * FIELD_TEXT_SIZE + HELD_NOTE_LIMIT * (2 * NOTE_TEXT_SIZE + 3) + 8;
static_assert(CSV_ROW_LIMIT < STRUCT_LINE_SIZE);
constexpr std::size_t NUMBER_LIMIT = 20;  // the digits of a 64-bit number
constexpr std::size_t U32_LIMIT = 10;     // and of a 32-bit one
// {"type":"fleet_map_note","record":..,"offset":..,"time":"2001-11-15T20:20"
constexpr std::size_t COMMON_LIMIT = 24 + 10 + U32_LIMIT + 10 + NUMBER_LIMIT + 8 + TIME_TEXT_SIZE + 2;
// {"cmd":"308","group":false,"id":"4031"}
constexpr std::size_t WORD_OBJECT_LIMIT = 40;

// The keys and the time are copied whole, their arrays at once, which may write this
// much past their text: every bound counts it once.
constexpr std::size_t COPY_SLACK = sizeof(KeyText::text);

// Where a line is written: in place in the output buffer when its bound fits a
// direct line, else in the work buffer, then written out. start is where it begins.
struct LineSpace {
    char* start;
    bool direct;
};
inline bool fits_direct(std::size_t bound) { return bound + COPY_SLACK < DIRECT_LINE_LIMIT; }
LineSpace line_space(const DecodeState& state, std::size_t bound, char* work) {
    if (fits_direct(bound)) return LineSpace{output_reserve(state.setup.out), true};
    return LineSpace{work, false};
}
// end is one past the line's LF, and the LF its one line end when lf_last.
void line_done(const DecodeState& state, const LineSpace& space, char* end, bool lf_last) {
    if (space.direct) {
        if (lf_last) {
            output_commit_line(end);
        } else {
            output_commit(end);
        }
        return;
    }
    *end = 0;
    write_text(state.setup.out, static_cast<const char*>(space.start));
}

template <std::size_t N>
inline char* put_at(char* out, const char (&literal)[N]) {
    __builtin_memcpy(out, literal, N - 1);
    return out + N - 1;
}

inline char* put_at(char* out, const KeyText& key) {
    __builtin_memcpy(out, key.text, sizeof key.text);  // the whole array: a fixed copy is the cheaper
    return out + key.length;
}

inline char* put_bytes_at(char* out, const char* text, std::size_t n) {
    std::memcpy(out, text, n);
    return out + n;
}

// A field's text as it stands, by one fixed copy of its array.
inline char* put_shown_at(char* out, const MessageField& field) {
    static_assert(sizeof field.shown <= COPY_SLACK);
    __builtin_memcpy(out, field.shown, sizeof field.shown);
    return out + field.length;
}

// A command's three digits, in quotes.
inline char* put_cmd_at(char* out, std::uint16_t cmd) {
    out[0] = '"';
    out[1] = digit_pairs.pairs[(cmd >> 8) & 0xF][1];
    __builtin_memcpy(out + 2, digit_pairs.pairs[cmd & 0xFF], 2);
    out[4] = '"';
    return out + 5;
}

// An ID's four digits, in quotes.
inline char* put_id_at(char* out, std::uint16_t id) {
    out[0] = '"';
    __builtin_memcpy(out + 1, digit_pairs.pairs[id >> 8], 2);
    __builtin_memcpy(out + 3, digit_pairs.pairs[id & 0xFF], 2);
    out[5] = '"';
    return out + 6;
}

inline char* put_signed_at(char* out, std::int32_t value) {
    if (value < 0) *out++ = '-';
    return json_number_at(out, value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value));
}

inline char* put_word_at(char* out, const Osw& word) {
    out = put_at(out, "{\"cmd\":");
    out = put_cmd_at(out, word.cmd);
    out = word.status != 0 ? put_at(out, ",\"group\":true,\"id\":") : put_at(out, ",\"group\":false,\"id\":");
    out = put_id_at(out, word.id);
    *out++ = '}';
    return out;
}

// "308 G 4031", as the raw column of the log.
inline char* put_raw_at(char* out, const Osw& word) {
    out[0] = digit_pairs.pairs[(word.cmd >> 8) & 0xF][1];
    __builtin_memcpy(out + 1, digit_pairs.pairs[word.cmd & 0xFF], 2);
    out[3] = ' ';
    out[4] = word.status != 0 ? 'G' : 'I';
    out[5] = ' ';
    __builtin_memcpy(out + 6, digit_pairs.pairs[word.id >> 8], 2);
    __builtin_memcpy(out + 8, digit_pairs.pairs[word.id & 0xFF], 2);
    return out + 10;
}

// The time of the latest time stamp: "2001-11-15T20:20", digits and separators only.
inline char* put_time_at(char* out, const DecodeState& state) {
    static_assert(sizeof state.last_time == 20);
    __builtin_memcpy(out, state.last_time, sizeof state.last_time);  // a fixed copy is the cheaper
    return out + state.last_time_length;
}

// {"type":..,"record":..,"offset":..,"time":..  (type quoted, without its object)
// The record number and offset of a message's lines: those of the head record.
struct LinePosition {
    std::uint32_t record;
    std::uint64_t offset;
};
LinePosition line_position(const DecodeState& state) {
    const std::uint32_t record = head_record(state);
    return LinePosition{record, static_cast<std::uint64_t>(record_offset(state, record))};
}

template <std::size_t N>
char* put_common_at(char* out, const DecodeState& state, const char (&type)[N], const LinePosition& position) {
    static_assert(N - 1 <= 24 - 8);
    out = put_at(out, "{\"type\":");
    out = put_at(out, type);
    out = put_at(out, ",\"record\":");
    out = json_number_at(out, position.record);
    out = put_at(out, ",\"offset\":");
    out = json_number_at(out, position.offset);
    out = put_at(out, ",\"time\":");
    if (state.last_time[0] != 0) {
        // Digits, '-', 'T' and ':' only: no escape to look for.
        *out++ = '"';
        out = put_time_at(out, state);
        *out++ = '"';
    } else {
        out = put_at(out, "null");
    }
    return out;
}

// A plain text in its quotes as it stands, any other through the escaping writer.
inline char* put_text_at(char* out, const char* text, std::size_t n, bool plain) {
    if (!plain) return json_string_at(out, text, n);
    *out++ = '"';
    out = put_bytes_at(out, text, n);
    *out++ = '"';
    return out;
}

// Marks the text fields that need no escape, and returns the bound of the fields
// object. (Only JSON asks, so the other forms never look at the letters.)
std::size_t prepare_fields(MessageFields& fields, const StructuredNames& names) {
    std::size_t bound = 2;
    for (std::size_t i = 0; i < fields.count; ++i) {
        MessageField& field = fields.items[i];
        const auto name = static_cast<std::size_t>(field.name);
        bound += 1 + names.field_keys[name].length;
        switch (field.form) {
        case FieldForm::id:
            bound += field.length + 3 + names.field_dec_keys[name].length + U32_LIMIT;
            break;
        case FieldForm::number:
            bound += 1 + U32_LIMIT;
            break;
        case FieldForm::text:
            if (!field.plain) field.plain = json_plain_length(field.shown, field.length) == field.length;
            bound += (field.plain ? field.length : 6 * field.length) + 2;
            break;
        case FieldForm::flag:
            bound += 5;
            break;
        }
    }
    return bound;
}

char* put_fields_at(char* out, const DecodeState& state) {
    const MessageFields& fields = state.fields;
    *out++ = '{';
    for (std::size_t i = 0; i < fields.count; ++i) {
        const MessageField& field = fields.items[i];
        const auto name = static_cast<std::size_t>(field.name);
        if (i != 0) *out++ = ',';
        out = put_at(out, state.names.field_keys[name]);
        switch (field.form) {
        case FieldForm::id:
            // Hexadecimal digits only: no escape to look for.
            *out++ = '"';
            out = put_shown_at(out, field);
            *out++ = '"';
            *out++ = ',';
            out = put_at(out, state.names.field_dec_keys[name]);
            out = json_number_at(out, static_cast<std::uint32_t>(field.value));
            break;
        case FieldForm::number:
            out = put_signed_at(out, field.value);
            break;
        case FieldForm::text:
            if (field.plain) {
                *out++ = '"';
                out = put_shown_at(out, field);
                *out++ = '"';
            } else {
                out = json_string_at(out, field.shown, field.length);
            }
            break;
        case FieldForm::flag:
            out = field.value != 0 ? put_at(out, "true") : put_at(out, "false");
            break;
        }
    }
    *out++ = '}';
    return out;
}

void write_json_note(DecodeState& state, std::size_t i, const LinePosition& position, char* work) {
    const HeldNotes& notes = state.notes;
    const char* body = nullptr;
    std::size_t length = 0;
    note_body(notes, i, &body, &length);
    const bool plain = notes.plain[i];
    const std::size_t bound = COMMON_LIMIT + 8 + 2 + sizeof(KeyText::text) + 8 + (plain ? length : 6 * length) + 2 + 2;
    const LineSpace space = line_space(state, bound, work);
    char* out = space.start;
    if (notes.kinds[i] == NoteKind::fleet_map) {
        out = put_common_at(out, state, "\"fleet_map_note\"", position);
    } else {
        out = put_common_at(out, state, "\"alert\"", position);
        out = put_at(out, ",\"kind\":");
        const Text kind = note_kind_name(notes.kinds[i]);
        const char* plain_kind = kind.str();
        out = json_string_at(out, plain_kind, text_length(Text(plain_kind)));
    }
    out = put_at(out, ",\"text\":");
    out = put_text_at(out, body, length, plain);
    out = put_at(out, "}\n");
    line_done(state, space, out, true);
}

// A message object in two parts: up to its words, then its fields and its end.
char* put_message_head_at(char* out, const DecodeState& state, const LinePosition& position, const RuleRow* row,
                          int words, const MessageText& text, std::size_t length) {
    out = put_common_at(out, state, "\"message\"", position);
    out = put_at(out, ",\"name\":");
    out = put_at(out, message_name_key(state, row));
    out = put_at(out, ",\"text\":");
    out = put_text_at(out, text.text, length, text.plain);
    out = put_at(out, ",\"words\":[");
    out = put_word_at(out, state.queue.entries[0]);
    const Osw* second = words == 2 ? second_word(state) : nullptr;
    if (second != nullptr) {
        *out++ = ',';
        out = put_word_at(out, *second);
    }
    *out++ = ']';
    return out;
}

char* put_message_tail_at(char* out, const DecodeState& state) {
    out = put_at(out, ",\"fields\":");
    out = put_fields_at(out, state);
    return put_at(out, "}\n");
}

void write_json_message(DecodeState& state, const RuleRow* row, int words, const MessageText& text) {
    const LinePosition position = line_position(state);
    char work[STRUCT_LINE_SIZE];
    for (std::size_t i = 0; i < state.notes.count; ++i) write_json_note(state, i, position, work);
    std::size_t length = text.length;
    if (length > PRINT_BUFFER_SIZE) length = PRINT_BUFFER_SIZE;
    const std::size_t head_bound = COMMON_LIMIT + 8 + message_name_key(state, row).length + 8 +
                                   (text.plain ? length : 6 * length) + 2 + 10 + 2 * WORD_OBJECT_LIMIT + 1;
    const std::size_t tail_bound = 11 + prepare_fields(state.fields, state.names) + 2;
    const std::uint16_t out = state.setup.out;
    if (fits_direct(head_bound + tail_bound)) {
        char* const line = output_reserve(out);
        output_commit_line(put_message_tail_at(put_message_head_at(line, state, position, row, words, text, length), state));
    } else if (fits_direct(head_bound) && fits_direct(tail_bound)) {
        // Two pieces of one line, the first without a line end.
        output_commit(put_message_head_at(output_reserve(out), state, position, row, words, text, length));
        output_commit_line(put_message_tail_at(output_reserve(out), state));
    } else {
        char* const end = put_message_tail_at(put_message_head_at(work, state, position, row, words, text, length), state);
        *end = 0;
        write_text(out, static_cast<const char*>(work));
    }
}

// The CSV columns radio, talkgroup, channel and site: the values of each class,
// joined by blanks, digits only, so no column needs quotes. One pass over the fields
// sorts them into the columns' work space, bound by every field in one column.
constexpr std::size_t CLASS_COLUMN_SIZE = MESSAGE_FIELD_LIMIT * (FIELD_TEXT_SIZE + 12);
char* put_classes_at(char* out, const MessageFields& fields) {
    char columns[4][CLASS_COLUMN_SIZE];
    std::size_t used[4] = {};
    bool started[4] = {};  // a value shown as nothing (cut from the text) still takes its blank
    for (std::size_t i = 0; i < fields.count; ++i) {
        const MessageField& field = fields.items[i];
        std::size_t column = 0;
        switch (field_class(field.name)) {
        case FieldClass::other:
            continue;
        case FieldClass::radio:
            column = 0;
            break;
        case FieldClass::talkgroup:
            column = 1;
            break;
        case FieldClass::channel:
            column = 2;
            break;
        case FieldClass::site:
            column = 3;
            break;
        }
        char* p = columns[column] + used[column];
        if (started[column]) *p++ = ' ';
        started[column] = true;
        if (field.form == FieldForm::number) {
            p = put_signed_at(p, field.value);
        } else {
            p = put_shown_at(p, field);
        }
        used[column] = static_cast<std::size_t>(p - columns[column]);
    }
    for (std::size_t column = 0; column < 4; ++column) {
        *out++ = ',';
        out = put_bytes_at(out, columns[column], used[column]);
    }
    return out;
}

void write_csv_message(DecodeState& state, int words, const MessageText& text, const RuleRow* row) {
    const MessageFields& fields = state.fields;
    const HeldNotes& notes = state.notes;
    const KeyText& name = message_name_key(state, row);
    const char* options = "";
    std::size_t options_length = 0;
    std::size_t bound = 2 * NUMBER_LIMIT + TIME_TEXT_SIZE + 2 * 10 + 3 + name.length + 11 + 4;
    for (std::size_t i = 0; i < fields.count; ++i) {
        const MessageField& field = fields.items[i];
        bound += field.length + 1 + NUMBER_LIMIT + 1;
        if (field.name == FieldName::options) {
            options = field.shown;
            options_length = field.length;
        }
    }
    bound += 2 * options_length + 3 + (text.plain ? text.length : 2 * text.length) + 3;
    bool lf_last = text.plain;
    for (std::size_t i = 0; i < notes.count; ++i) {
        bound += 2 * notes.lengths[i] + 3;
        lf_last = lf_last && notes.plain[i];
    }
    char work[STRUCT_LINE_SIZE];
    const LineSpace space = line_space(state, bound, work);
    const LinePosition position = line_position(state);
    char* out = json_number_at(space.start, position.record);
    *out++ = ',';
    out = json_number_at(out, position.offset);
    // The time, raw forms, names and IDs hold no comma, quote or line end.
    *out++ = ',';
    out = put_time_at(out, state);
    *out++ = ',';
    out = put_raw_at(out, state.queue.entries[0]);
    const Osw* second = words == 2 ? second_word(state) : nullptr;
    if (second != nullptr) {
        out = put_at(out, " / ");
        out = put_raw_at(out, *second);
    }
    *out++ = ',';
    out = put_bytes_at(out, name.text + 1, name.length - 2u);  // without its quotes
    out = put_classes_at(out, fields);
    *out++ = ',';
    out = csv_field_at(out, options, options_length);
    *out++ = ',';
    if (text.plain) {
        *out++ = '"';
        out = put_bytes_at(out, text.text, text.length);
        *out++ = '"';
    } else {
        out = csv_quoted_at(out, text.text, text.length);
    }
    // The notes and alerts of the message, joined by " | ".
    *out++ = ',';
    if (notes.count == 1) {
        const char* body = nullptr;
        std::size_t length = 0;
        note_body(notes, 0, &body, &length);
        out = csv_field_at(out, body, length);
    } else if (notes.count > 1) {
        char joined[HELD_NOTE_LIMIT * (NOTE_TEXT_SIZE + 3)];
        std::size_t used = 0;
        for (std::size_t i = 0; i < notes.count; ++i) {
            const char* body = nullptr;
            std::size_t length = 0;
            note_body(notes, i, &body, &length);
            if (i > 0) {
                std::memcpy(joined + used, " | ", 3);
                used += 3;
            }
            std::memcpy(joined + used, body, length);
            used += length;
        }
        out = csv_field_at(out, joined, used);
    }
    *out++ = '\n';
    line_done(state, space, out, lf_last);
}

bool list_holds(const FilterList& list, std::int32_t value) {
    for (std::uint8_t i = 0; i < list.count; ++i)
        if (list.values[i] == value) return true;
    return false;
}

// Whether a field of the class holds a value of the list; an empty list passes.
bool class_matches(const MessageFields& fields, FieldClass wanted, const FilterList& list) {
    if (list.count == 0) return true;
    for (std::size_t i = 0; i < fields.count; ++i) {
        const MessageField& field = fields.items[i];
        if (field.name == FieldName::control_channel) continue;  // where the system is, not a call
        if (field_class(field.name) == wanted && list_holds(list, field.value)) return true;
    }
    return false;
}

bool name_matches(const char* names, Text name) {
    if (names[0] == 0) return true;
    char sought[FIELD_TEXT_SIZE + 2];
    sought[0] = ',';
    text_copy(sought + 1, sizeof sought - 2, name);
    text_append(sought, sizeof sought, Text(','));
    return text_find(names, Text(static_cast<const char*>(sought))) != nullptr;
}

// The pieces an expansion puts in for the codes are digits and fixed words, so a
// template that needs no escape makes texts that need none.
bool template_plain(const RuleRow& row) {
    const char* text = row.template_text.str();
    const std::size_t n = text_length(Text(text));
    return json_plain_length(text, n) == n;
}

}  // namespace

void prepare_structured_names(StructuredNames& names) {
    for (std::size_t i = 0; i < FIELD_NAME_COUNT; ++i) {
        make_key(names.field_keys[i], field_name_text(static_cast<FieldName>(i)), "", true);
        make_key(names.field_dec_keys[i], field_name_text(static_cast<FieldName>(i)), "_dec", true);
    }
    for (std::size_t i = 0; i < ROW_NAME_COUNT; ++i)
        make_key(names.row_names[i], row_name_text(static_cast<RowName>(i)), "", false);
    for (std::size_t i = 0; i < MAIN_RULE_COUNT; ++i) names.plain_main[i] = template_plain(main_rules[i]);
    for (std::size_t i = 0; i < PAIR_RULE_COUNT; ++i) names.plain_pair[i] = template_plain(pair_rules[i]);
    for (std::size_t i = 0; i < CODE_MESSAGE_COUNT; ++i)
        make_key(names.code_names[i], code_message_name(static_cast<CodeMessage>(i)), "", false);
    for (std::int8_t& wanted : names.row_wanted) wanted = -1;
    for (std::int8_t& wanted : names.code_wanted) wanted = -1;
    mark_emergency_names(names);
}

namespace {

// The field that a name takes in this message, or nullptr when it has no room.
MessageField* next_field(MessageFields& fields, FieldName name) {
    // A name already given in this message takes its second form ("radio_2").
    for (std::size_t i = 0; i < fields.count; ++i) {
        if (fields.items[i].name != name) continue;
        name = second_field(name);
        if (name == FieldName::none) return nullptr;
        i = static_cast<std::size_t>(-1);
    }
    if (fields.count >= MESSAGE_FIELD_LIMIT) return nullptr;
    MessageField& field = fields.items[fields.count++];
    field.name = name;
    return &field;
}

void fill_field(MessageField& field, FieldForm form, std::int32_t value, std::size_t length, bool plain) {
    field.form = form;
    field.value = value;
    field.shown[length] = 0;
    field.length = static_cast<std::uint8_t>(length);
    field.plain = plain || form != FieldForm::text;  // any other text is looked at by the form that needs to know
}

}  // namespace

void add_field(MessageFields& fields, FieldName name, FieldForm form, std::int32_t value, const char* shown,
               std::size_t length, bool plain) {
    MessageField* const field = next_field(fields, name);
    if (field == nullptr) return;
    if (length >= FIELD_TEXT_SIZE) length = FIELD_TEXT_SIZE - 1;
    std::memcpy(field->shown, shown, length);
    fill_field(*field, form, value, length, plain);
}

void add_roomy_field(MessageFields& fields, FieldName name, FieldForm form, std::int32_t value, const char* shown,
                     std::size_t length, bool plain) {
    MessageField* const field = next_field(fields, name);
    if (field == nullptr) return;
    if (length >= FIELD_TEXT_SIZE) length = FIELD_TEXT_SIZE - 1;
    // A copy of fixed size is a few moves; one of the length is a call to the
    // library's copy, for a field of two to five characters on most messages.
    std::memcpy(field->shown, shown, FIELD_TEXT_SIZE);
    fill_field(*field, form, value, length, plain);
}

void add_hex_field(MessageFields& fields, FieldName name, std::uint16_t value, unsigned min_digits) {
    constexpr char upper[] = "0123456789ABCDEF";
    unsigned digits = value > 0xFFF ? 4 : value > 0xFF ? 3 : value > 0xF ? 2 : 1;
    if (digits < min_digits) digits = min_digits;
    char shown[4];
    unsigned rest = value;
    for (unsigned i = digits; i > 0; --i, rest >>= 4) shown[i - 1] = upper[rest & 0xF];
    add_field(fields, name, FieldForm::id, value, shown, digits);
}

void add_id_field(MessageFields& fields, FieldName name, Text format, std::uint16_t value) {
    // "%x" and "%0Nx" (N at most 4) are the forms IDs take; any other goes to the
    // formatter.
    const char* f = format.str();
    if (f[0] == '%' && f[1] == 'x' && f[2] == 0) {
        add_hex_field(fields, name, value, 1);
        return;
    }
    if (f[0] == '%' && f[1] == '0' && f[2] >= '1' && f[2] <= '4' && f[3] == 'x' && f[4] == 0) {
        add_hex_field(fields, name, value, static_cast<unsigned>(f[2] - '0'));
        return;
    }
    char digits[8];
    format_into(digits, sizeof digits, format, arg_u16(value));
    add_field(fields, name, FieldForm::id, value, digits, text_length(Text(static_cast<const char*>(digits))));
}

void add_number_field(MessageFields& fields, FieldName name, std::int32_t value) {
    add_field(fields, name, FieldForm::number, value, "", 0);
}

void add_text_field(MessageFields& fields, FieldName name, const char* text) {
    add_field(fields, name, FieldForm::text, 0, text, text_length(Text(text)));
}

void emit_note(DecodeState& state, NoteKind kind, const char* line) {
    if (!state.hold_notes) {
        // A quiet run has no message to hold them for: beside a structured form's
        // lines they go to standard error.
        const bool text_form = state.setup.options.form == OutputForm::text;
        write_text(text_form ? state.setup.out : state.setup.errors, line);
        return;
    }
    HeldNotes& notes = state.notes;
    if (notes.count >= HELD_NOTE_LIMIT) return;
    char* const held = notes.lines[notes.count];
    text_copy(held, NOTE_TEXT_SIZE, Text(line));
    const std::size_t length = text_length(Text(static_cast<const char*>(held)));
    const std::size_t body = length > 0 && held[length - 1] == '\n' ? length - 1 : length;
    notes.kinds[notes.count] = kind;
    notes.lengths[notes.count] = static_cast<std::uint16_t>(length);
    notes.plain[notes.count] = json_plain_length(held, body) == body;
    ++notes.count;
}

bool name_passes(DecodeState& state, const RuleRow* row) {
    const char* names = state.setup.options.message_names;
    if (names[0] == 0) return true;
    std::int8_t& wanted = row != nullptr && row->name != RowName::none
                              ? state.names.row_wanted[static_cast<std::size_t>(row->name)]
                              : state.names.code_wanted[static_cast<std::size_t>(state.code_message)];
    if (wanted < 0) wanted = name_matches(names, message_name(state, row)) ? 1 : 0;
    return wanted != 0;
}

bool message_passes(DecodeState& state, const RuleRow* row) {
    const Options& options = state.setup.options;
    if (!options.filtering()) return true;
    const MessageFields& fields = state.fields;
    return class_matches(fields, FieldClass::talkgroup, options.talkgroups) &&
           class_matches(fields, FieldClass::radio, options.radios) &&
           class_matches(fields, FieldClass::channel, options.channels) && name_passes(state, row);
}

void write_structured_message(DecodeState& state, const RuleRow* row, int words, const MessageText& text) {
    if (state.setup.options.form == OutputForm::csv) {
        write_csv_message(state, words, text, row);
    } else {
        write_json_message(state, row, words, text);
    }
}

void write_structured_marker(DecodeState& state) {
    const Osw& head = state.queue.entries[0];
    const LinePosition position = line_position(state);
    char work[STRUCT_LINE_SIZE];
    char text[PRINT_BUFFER_SIZE];
    const char* body = nullptr;
    std::size_t length = 0;
    const bool time_stamp = head.cmd != CMD_IDLE && head.gap_kind == GAP_TIME_STAMP;
    if (time_stamp) {
        char iso[TIME_TEXT_SIZE];
        format_time_stamp(state, text, sizeof text, iso);
        note_body(text, &body, &length);
    }
    const LineSpace space = line_space(state, COMMON_LIMIT + WORD_OBJECT_LIMIT + 12 + 6 * length + 4, work);
    char* out = space.start;
    if (head.cmd == CMD_IDLE) {
        out = put_common_at(out, state, "\"idle\"", position);
        out = put_at(out, ",\"words\":[");
        out = put_word_at(out, head);
        *out++ = ']';
    } else if (time_stamp) {
        out = put_common_at(out, state, "\"time_stamp\"", position);
        out = put_at(out, ",\"text\":");
        out = json_string_at(out, body, length);
    } else if (head.gap_kind == GAP_OTHER) {
        out = put_common_at(out, state, "\"gap\"", position);
    } else {
        out = put_common_at(out, state, "\"no_word\"", position);
        out = head.status == STATUS_F ? put_at(out, ",\"kind\":\"F\"") : put_at(out, ",\"kind\":\"B\"");
    }
    out = put_at(out, "}\n");
    line_done(state, space, out, true);
}

