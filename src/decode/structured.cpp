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
#include <algorithm>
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

// The longest names, for the arrays that hold them with their keys.
#define OSWLOG_NAME_SIZE(name) sizeof #name,
constexpr std::size_t LONGEST_FIELD_NAME = std::max({OSWLOG_FIELD_NAMES(OSWLOG_NAME_SIZE)}) - 1;
constexpr std::size_t LONGEST_ROW_NAME = std::max({OSWLOG_ROW_NAMES(OSWLOG_NAME_SIZE) sizeof "unreliable_after_gap"}) - 1;
#undef OSWLOG_NAME_SIZE

// Before and after a message's name in its key: ,"name":" and ","text":
constexpr std::size_t NAME_KEY_BEFORE = 9;
constexpr std::size_t NAME_KEY_AFTER = 9;
static_assert(NAME_KEY_BEFORE + LONGEST_ROW_NAME + NAME_KEY_AFTER < sizeof(NameKey::text));
static_assert(5 + LONGEST_FIELD_NAME < sizeof(FieldKeys::open));
static_assert(9 + LONGEST_FIELD_NAME < sizeof(FieldKeys::dec));

const NameKey& message_name_key(const DecodeState& state, const RuleRow* row) {
    if (row != nullptr && row->name != RowName::none) return state.names.row_names[static_cast<std::size_t>(row->name)];
    return state.names.code_names[static_cast<std::size_t>(state.code_message)];
}

// before, then the name (no byte of it needs an escape), then after: the arrays
// hold the longest names, so nothing is cut.
std::uint8_t make_key(char* key, std::size_t size, const char* before, Text name, const char* after) {
    text_copy(key, size, Text(before));
    text_append(key, size, name);
    text_append(key, size, Text(after));
    return static_cast<std::uint8_t>(text_length(Text(static_cast<const char*>(key))));
}

void make_name_key(NameKey& key, Text name) {
    key.length = make_key(key.text, sizeof key.text, ",\"name\":\"", name, "\",\"text\":");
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
// A line is written in place in the output buffer, piece by piece: before a piece
// whose length has a bound (its fixed parts, the known lengths of its keys, each
// text at its longest escaped, 6 bytes a byte in JSON, 2 in CSV, as it stands when
// known plain), the room left of the direct line is checked, and a line that
// outgrows it goes out in parts, none of which holds a line end but the last. A
// piece longer than a whole direct line, which is rare, is made in a work buffer.
constexpr std::size_t NUMBER_LIMIT = 20;  // the digits of a 64-bit number
constexpr std::size_t U32_LIMIT = 10;     // and of a 32-bit one

// The keys, the digits and the time are copied whole, their arrays at once, which
// may write this much past their text: the room a line checks leaves it over.
constexpr std::size_t COPY_SLACK = sizeof(NameKey::text);
constexpr std::size_t LINE_ROOM = DIRECT_LINE_LIMIT - COPY_SLACK;

// {"type":"fleet_map_note","record":..,"offset":..,"time":"2001-11-15T20:20"
constexpr std::size_t COMMON_LIMIT = 24 + 10 + NUMBER_LIMIT + 10 + NUMBER_LIMIT + 8 + TIME_TEXT_SIZE + 2;
// {"cmd":"308","group":false,"id":"4031"}
constexpr std::size_t WORD_OBJECT_LIMIT = 40;

// Where a line is being written: at out, with room up to end. A CSV text that is
// not plain may hold a line end of its own.
struct LineCursor {
    std::uint16_t handle;
    char* out;
    char* end;
    bool lf_inside = false;
};
LineCursor line_start(const DecodeState& state) {
    char* const start = output_reserve(state.setup.out);
    return LineCursor{state.setup.out, start, start + LINE_ROOM};
}
// What is written so far goes out without a line end, and the rest of the line
// starts a new direct line.
[[gnu::noinline]] void line_break(LineCursor& line) {
    output_commit(line.out);
    line.out = output_reserve(line.handle);
    line.end = line.out + LINE_ROOM;
}
// Room for a piece of at most n bytes (n at most LINE_ROOM).
inline void line_room(LineCursor& line, std::size_t n) {
    if (static_cast<std::size_t>(line.end - line.out) < n) line_break(line);
}
// A piece of at most bound bytes, made by make(at) (which returns its end): in the
// line, or, when longer than any direct line, in a work buffer written out between
// the parts before and after it.
template <typename Make>
void put_piece(LineCursor& line, std::size_t bound, Make make) {
    if (bound <= LINE_ROOM) {
        line_room(line, bound);
        line.out = make(line.out);
        return;
    }
    output_commit(line.out);
    char work[STRUCT_LINE_SIZE];
    *make(static_cast<char*>(work)) = 0;
    write_text(line.handle, static_cast<const char*>(work));
    line.out = output_reserve(line.handle);
    line.end = line.out + LINE_ROOM;
}
// The line ends with its LF, in its last part.
inline void line_end(LineCursor& line) {
    line_room(line, 1);
    *line.out++ = '\n';
    if (line.lf_inside) {
        output_commit(line.out);
    } else {
        output_commit_line(line.out);
    }
}

// A line whose bound is known before it is written: in place in the output buffer
// when the bound fits a direct line, else in the work buffer, then written out.
// start is where it begins.
struct LineSpace {
    char* start;
    bool direct;
};
LineSpace line_space(const DecodeState& state, std::size_t bound, char* work) {
    if (bound <= LINE_ROOM) return LineSpace{output_reserve(state.setup.out), true};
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

// Copies of a whole array: a fixed copy is the cheaper.
template <std::size_t N>
inline char* put_array_at(char* out, const char (&text)[N], std::size_t length) {
    static_assert(N <= COPY_SLACK);
    __builtin_memcpy(out, text, N);
    return out + length;
}

// A field's text as it stands.
inline char* put_shown_at(char* out, const MessageField& field) { return put_array_at(out, field.shown, field.length); }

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
    return json_small_number_at(out,
                                value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value));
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
    return put_array_at(out, state.last_time, state.last_time_length);
}

inline char* put_digits_at(char* out, const DecimalText& number) {
    return put_array_at(out, number.digits, number.length);
}

// Adding to the last two digits covers the lines of nearly every message: its
// record and offset are a few past those of the one before.
[[gnu::always_inline]] inline void step_digits(DecimalText& number, std::uint64_t value) {
    const std::uint64_t add = value - number.value;
    if (value >= number.value && add < 100 && number.length >= 2) {
        char* const low = number.digits + number.length - 2;
        const unsigned sum =
            static_cast<unsigned>(low[0] - '0') * 10 + static_cast<unsigned>(low[1] - '0') + static_cast<unsigned>(add);
        number.value = value;
        if (sum < 100) {
            __builtin_memcpy(low, decimal_pairs.pairs[sum], 2);
            return;
        }
        __builtin_memcpy(low, decimal_pairs.pairs[sum - 100], 2);
        for (char* digit = low; digit != number.digits;) {
            --digit;
            if (*digit != '9') {
                ++*digit;
                return;
            }
            *digit = '0';
        }
    }
    number.length = static_cast<std::uint8_t>(json_number_at(number.digits, value) - number.digits);
    number.value = value;
}

// The record number and offset of a message's lines, those of the head record
// (every record read waits in the queue in order, so the entries are the latest
// ones read), become the digits the lines write. This and the start of a line are
// made in line with the writer of each line: as calls they cost two percent of a
// JSON run.
[[gnu::always_inline]] inline void advance_line_place(DecodeState& state) {
    const auto record = static_cast<std::uint32_t>(state.record_count - static_cast<std::uint32_t>(state.queue.count) + 1);
    step_digits(state.line_record, record);
    step_digits(state.line_offset, static_cast<std::uint64_t>(state.offsets[record % OFFSET_RING_SIZE]));
}

// {"type":..,"record":..,"offset":..,"time":..  (type quoted, without its object)
template <std::size_t N>
[[gnu::always_inline]] inline char* put_common_at(char* out, const DecodeState& state, const char (&type)[N]) {
    static_assert(N - 1 <= 24 - 8);
    out = put_at(out, "{\"type\":");
    out = put_at(out, type);
    out = put_at(out, ",\"record\":");
    out = put_digits_at(out, state.line_record);
    out = put_at(out, ",\"offset\":");
    out = put_digits_at(out, state.line_offset);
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

// A JSON text in its quotes: as it stands when plain, else through the escaping
// writer.
void put_text(LineCursor& line, const char* text, std::size_t n, bool plain) {
    if (!plain) {
        put_piece(line, 6 * n + 2, [&](char* out) { return json_string_at(out, text, n); });
        return;
    }
    line_room(line, n + 2);
    *line.out++ = '"';
    line.out = copy_run(line.out, text, n);
    *line.out++ = '"';
}
static_assert(PRINT_BUFFER_SIZE + 2 <= LINE_ROOM);
static_assert(6 * PRINT_BUFFER_SIZE + 3 <= STRUCT_LINE_SIZE);

// The bound of a field: its keys at their longest, its shown text, its value.
constexpr std::size_t FIELD_LIMIT = sizeof(FieldKeys::open) + sizeof(FieldKeys::dec) + U32_LIMIT + 2;
constexpr std::size_t PLAIN_FIELD_LIMIT = FIELD_LIMIT + FIELD_TEXT_SIZE;
constexpr std::size_t ESCAPED_FIELD_LIMIT = FIELD_LIMIT + 6 * FIELD_TEXT_SIZE;
static_assert(ESCAPED_FIELD_LIMIT <= LINE_ROOM);

// ,"fields":{...}: each field after a comma, the first one's made the brace.
void put_fields(LineCursor& line, const DecodeState& state) {
    const MessageFields& fields = state.fields;
    line_room(line, 12);
    line.out = put_at(line.out, ",\"fields\":");
    if (fields.count == 0) {
        line.out = put_at(line.out, "{}");
        return;
    }
    for (std::size_t i = 0; i < fields.count; ++i) {
        const MessageField& field = fields.items[i];
        const FieldKeys& keys = state.names.field_keys[static_cast<std::size_t>(field.name)];
        line_room(line, field.plain ? PLAIN_FIELD_LIMIT : ESCAPED_FIELD_LIMIT);
        char* out = line.out;
        __builtin_memcpy(out, keys.open, sizeof keys.open);
        if (i == 0) *out = '{';
        switch (field.form) {
        case FieldForm::id:
            // Hexadecimal digits only: no escape to look for.
            out = put_shown_at(out + keys.open_length, field);
            out = put_array_at(out, keys.dec, keys.dec_length);
            out = json_small_number_at(out, static_cast<std::uint32_t>(field.value));
            break;
        case FieldForm::number:
            out = put_signed_at(out + keys.open_length - 1, field.value);
            break;
        case FieldForm::text:
            if (field.plain) {
                out = put_shown_at(out + keys.open_length, field);
                *out++ = '"';
            } else {
                out = json_string_at(out + keys.open_length - 1, field.shown, field.length);
            }
            break;
        case FieldForm::flag:
            out += keys.open_length - 1;
            out = field.value != 0 ? put_at(out, "true") : put_at(out, "false");
            break;
        }
        line.out = out;
    }
    line_room(line, 1);
    *line.out++ = '}';
}

void write_json_note(DecodeState& state, std::size_t i) {
    const HeldNotes& notes = state.notes;
    const char* body = nullptr;
    std::size_t length = 0;
    note_body(notes, i, &body, &length);
    LineCursor line = line_start(state);
    if (notes.kinds[i] == NoteKind::fleet_map) {
        line.out = put_common_at(line.out, state, "\"fleet_map_note\"");
    } else {
        line.out = put_common_at(line.out, state, "\"alert\"");
        line.out = put_at(line.out, ",\"kind\":");
        const Text kind = note_kind_name(notes.kinds[i]);
        const char* plain_kind = kind.str();
        line.out = json_string_at(line.out, plain_kind, text_length(Text(plain_kind)));
    }
    line.out = put_at(line.out, ",\"text\":");
    put_text(line, body, length, notes.plain[i]);
    line_room(line, 1);
    *line.out++ = '}';
    line_end(line);
}

// The start of a message object, its name and the keys around it fit any direct line.
static_assert(COMMON_LIMIT + sizeof(NameKey::text) <= LINE_ROOM);
static_assert(10 + 2 * WORD_OBJECT_LIMIT + 2 <= LINE_ROOM);

void write_json_message(DecodeState& state, const RuleRow* row, int words, const MessageText& text) {
    advance_line_place(state);
    for (std::size_t i = 0; i < state.notes.count; ++i) write_json_note(state, i);
    std::size_t length = text.length;
    if (length > PRINT_BUFFER_SIZE) length = PRINT_BUFFER_SIZE;
    // A handler's text is looked at here: most need no escape either.
    const bool plain = text.plain || json_plain_length(text.text, length) == length;
    const NameKey& name = message_name_key(state, row);
    LineCursor line = line_start(state);
    line.out = put_common_at(line.out, state, "\"message\"");
    line.out = put_array_at(line.out, name.text, name.length);
    put_text(line, text.text, length, plain);
    line_room(line, 10 + 2 * WORD_OBJECT_LIMIT + 2);
    char* out = put_at(line.out, ",\"words\":[");
    out = put_word_at(out, state.queue.entries[0]);
    const Osw* second = words == 2 ? second_word(state) : nullptr;
    if (second != nullptr) {
        *out++ = ',';
        out = put_word_at(out, *second);
    }
    *out++ = ']';
    line.out = out;
    put_fields(line, state);
    line_room(line, 1);
    *line.out++ = '}';
    line_end(line);
}

// The CSV columns radio, talkgroup, channel and site: the values of each class,
// joined by blanks, digits only, so no column needs quotes. A value shown as
// nothing (cut from the text) still takes its blank.
constexpr std::size_t CLASS_VALUE_LIMIT = FIELD_TEXT_SIZE + 12;

// The column of a field, 1 to 4, or 0 for none.
inline std::size_t class_column(const MessageField& field) {
    static_assert(static_cast<int>(FieldClass::other) == 0 && static_cast<int>(FieldClass::radio) == 1 &&
                  static_cast<int>(FieldClass::talkgroup) == 2 && static_cast<int>(FieldClass::channel) == 3 &&
                  static_cast<int>(FieldClass::site) == 4);
    return static_cast<std::size_t>(field_class(field.name));
}

inline char* put_class_value_at(char* out, const MessageField& field) {
    if (field.form == FieldForm::number) return put_signed_at(out, field.value);
    return put_shown_at(out, field);
}

// The columns from one pass that sorts the fields into them.
void put_sorted_classes(LineCursor& line, const MessageFields& fields) {
    std::uint8_t members[4][MESSAGE_FIELD_LIMIT];
    std::size_t counts[4] = {};
    for (std::size_t i = 0; i < fields.count; ++i) {
        const std::size_t column = class_column(fields.items[i]);
        if (column != 0) members[column - 1][counts[column - 1]++] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t column = 0; column < 4; ++column) {
        line_room(line, 1);
        *line.out++ = ',';
        for (std::size_t k = 0; k < counts[column]; ++k) {
            line_room(line, CLASS_VALUE_LIMIT);
            if (k != 0) *line.out++ = ' ';
            line.out = put_class_value_at(line.out, fields.items[members[column][k]]);
        }
    }
}

// The columns, and the call options (for their own column). A message names its
// values in the order of the columns nearly always (radio before talkgroup before
// channel), and then one pass writes them as it goes.
const MessageField* put_csv_classes(LineCursor& line, const MessageFields& fields) {
    const MessageField* options = nullptr;
    for (std::size_t i = 0; i < fields.count; ++i)
        if (fields.items[i].name == FieldName::options) options = &fields.items[i];
    const std::size_t bound = 4 + fields.count * CLASS_VALUE_LIMIT;
    if (bound > LINE_ROOM) {
        put_sorted_classes(line, fields);
        return options;
    }
    line_room(line, bound);
    char* out = line.out;
    std::size_t opened = 0;  // columns begun by their comma; the last one holds a value
    for (std::size_t i = 0; i < fields.count; ++i) {
        const MessageField& field = fields.items[i];
        const std::size_t column = class_column(field);
        if (column == 0) continue;
        if (column < opened) {
            put_sorted_classes(line, fields);
            return options;
        }
        if (column == opened) {
            *out++ = ' ';
        } else {
            for (; opened < column; ++opened) *out++ = ',';
        }
        out = put_class_value_at(out, field);
    }
    for (; opened < 4; ++opened) *out++ = ',';
    line.out = out;
    return options;
}

// record, offset, time, the raw words, the name: digits, names and separators only,
// so no column needs quotes.
constexpr std::size_t CSV_START_LIMIT = 2 * NUMBER_LIMIT + TIME_TEXT_SIZE + 2 * 10 + 3 + LONGEST_ROW_NAME + 8;
static_assert(CSV_START_LIMIT <= LINE_ROOM);

void write_csv_message(DecodeState& state, int words, const MessageText& text, const RuleRow* row) {
    const HeldNotes& notes = state.notes;
    advance_line_place(state);
    LineCursor line = line_start(state);
    char* out = put_digits_at(line.out, state.line_record);
    *out++ = ',';
    out = put_digits_at(out, state.line_offset);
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
    const NameKey& name = message_name_key(state, row);
    line.out = copy_run(out, name.text + NAME_KEY_BEFORE, name.length - NAME_KEY_BEFORE - NAME_KEY_AFTER);
    const MessageField* const options = put_csv_classes(line, state.fields);
    line_room(line, 2 * FIELD_TEXT_SIZE + 4);
    *line.out++ = ',';
    if (options != nullptr) {
        line.out = options->plain ? csv_plain_field_at(line.out, options->shown, options->length)
                                  : csv_field_at(line.out, options->shown, options->length);
    }
    *line.out++ = ',';
    if (text.plain) {
        put_piece(line, text.length + 2, [&](char* at) {
            *at++ = '"';
            at = copy_run(at, text.text, text.length);
            *at++ = '"';
            return at;
        });
    } else {
        line.lf_inside = true;
        put_piece(line, 2 * text.length + 2, [&](char* at) { return csv_quoted_at(at, text.text, text.length); });
    }
    // The notes and alerts of the message, joined by " | ".
    line_room(line, 1);
    *line.out++ = ',';
    if (notes.count == 1) {
        const char* body = nullptr;
        std::size_t length = 0;
        note_body(notes, 0, &body, &length);
        if (notes.plain[0]) {
            put_piece(line, length + 2, [&](char* at) { return csv_plain_field_at(at, body, length); });
        } else {
            line.lf_inside = true;
            put_piece(line, 2 * length + 2, [&](char* at) { return csv_field_at(at, body, length); });
        }
    } else if (notes.count > 1) {
        char joined[HELD_NOTE_LIMIT * (NOTE_TEXT_SIZE + 3)];
        static_assert(2 * sizeof joined + 3 <= STRUCT_LINE_SIZE);  // the work buffer holds them quoted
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
            line.lf_inside = line.lf_inside || !notes.plain[i];
        }
        put_piece(line, 2 * used + 2, [&](char* at) { return csv_field_at(at, joined, used); });
    }
    line_end(line);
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
        FieldKeys& keys = names.field_keys[i];
        const Text name = field_name_text(static_cast<FieldName>(i));
        keys.open_length = make_key(keys.open, sizeof keys.open, ",\"", name, "\":\"");
        keys.dec_length = make_key(keys.dec, sizeof keys.dec, "\",\"", name, "_dec\":");
    }
    for (std::size_t i = 0; i < ROW_NAME_COUNT; ++i) make_name_key(names.row_names[i], row_name_text(static_cast<RowName>(i)));
    for (std::size_t i = 0; i < MAIN_RULE_COUNT; ++i) names.plain_main[i] = template_plain(main_rules[i]);
    for (std::size_t i = 0; i < PAIR_RULE_COUNT; ++i) names.plain_pair[i] = template_plain(pair_rules[i]);
    for (std::size_t i = 0; i < CODE_MESSAGE_COUNT; ++i)
        make_name_key(names.code_names[i], code_message_name(static_cast<CodeMessage>(i)));
    for (std::int8_t& wanted : names.row_wanted) wanted = -1;
    for (std::int8_t& wanted : names.code_wanted) wanted = -1;
    mark_emergency_names(names);
}

void advance_digits(DecimalText& number, std::uint64_t value) { step_digits(number, value); }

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
    advance_line_place(state);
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
        out = put_common_at(out, state, "\"idle\"");
        out = put_at(out, ",\"words\":[");
        out = put_word_at(out, head);
        *out++ = ']';
    } else if (time_stamp) {
        out = put_common_at(out, state, "\"time_stamp\"");
        out = put_at(out, ",\"text\":");
        out = json_string_at(out, body, length);
    } else if (head.gap_kind == GAP_OTHER) {
        out = put_common_at(out, state, "\"gap\"");
    } else {
        out = put_common_at(out, state, "\"no_word\"");
        out = head.status == STATUS_F ? put_at(out, ",\"kind\":\"F\"") : put_at(out, ",\"kind\":\"B\"");
    }
    out = put_at(out, "}\n");
    line_done(state, space, out, true);
}

