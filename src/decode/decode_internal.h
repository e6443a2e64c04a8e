// What the files of the decoder share among themselves; not for other folders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/decode.h"
#include "decode/rule_tables.h"
#include "platform/platform.h"

constexpr std::size_t QUEUE_LIMIT = 10;
constexpr std::size_t TEMPLATE_BUFFER_SIZE = 100;  // 99 characters and the zero
constexpr std::size_t STATUS_FORM_COUNT = 5;
constexpr std::size_t MONTH_NAMES_SIZE = 52;  // "???.Jan. ... .Dec" and the zero

// The two hexadecimal digits of every byte value, upper case as the formatter
// writes them: a raw form is three stores and no division.
struct DigitPairs {
    char pairs[256][2];
};
constexpr DigitPairs make_digit_pairs() {
    constexpr char digits[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    DigitPairs table{};
    for (unsigned v = 0; v < 256; ++v) {
        table.pairs[v][0] = digits[v >> 4];
        table.pairs[v][1] = digits[v & 0xF];
    }
    return table;
}
inline constexpr DigitPairs digit_pairs = make_digit_pairs();

// Why an ID disagreed with the fleet map, for the note before its line.
enum class MismatchReason : std::uint8_t {
    expected_inside,   // the message expects an ID of a fleet block; it lies in none
    expected_outside,  // the message expects an ID outside every block; it lies in one
    size_code,         // the size code of a patch differs from the block's
    subfleet,          // the subfleet number is not one the message takes
};

// Every record read, as it was read, until its line is printed; oldest first.
struct PendingQueue {
    Osw entries[QUEUE_LIMIT]{};
    std::int16_t count = 0;
};

// A record's place in the capture, as the decode pass counts records. A capture of
// a few GiB holds more than 2^32 records, and a wrapped count would bring a grant
// made billions of records ago within the window of the repeat alert.
using RecordPosition = std::uint64_t;

// The last message checked for the repeat alert on one channel key (next.cmd & 0xFF).
struct RepeatEntry {
    std::uint16_t next_id = 0;
    std::uint16_t cur_id = 0;
    RecordPosition position = 0;  // record_count when it was checked; 0: never used
};
constexpr std::size_t REPEAT_KEY_COUNT = 256;
// The first two checks since a key's first check that changed its pair (the first
// check itself included), each as 1 + its records after the first check; 0: none.
// Far ones are UINT32_MAX.
struct RepeatChanges {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};
constexpr RecordPosition REPEAT_WINDOW = 20;  // records within which a reuse alerts

// ===== Named fields of the message being built =====
constexpr std::size_t MESSAGE_FIELD_LIMIT = 12;
constexpr std::size_t FIELD_TEXT_SIZE = 40;  // the longest call options and the zero

struct MessageField {
    FieldName name;
    FieldForm form;
    std::int32_t value;           // id: the number the digits show; number: it; flag: 0 or 1
    std::uint8_t length;          // the characters of shown, before its zero
    bool plain;                   // shown is known to need no JSON escape (a text: once the JSON form has looked)
    char shown[FIELD_TEXT_SIZE];  // id: the digits as the text shows them; text: the words
};
struct MessageFields {
    MessageField items[MESSAGE_FIELD_LIMIT];
    std::size_t count = 0;
};

// Messages that no rule row names, made by the decoder's own code.
enum class CodeMessage : std::uint8_t {
    none,                  // the row's name applies
    unknown,               // no row matched
    unknown_near_gap,      // no row matched, next to a gap
    unreliable_after_gap,  // a row matched that may not follow a gap
    site_broadcast,        // first line of the three-word site broadcast
    site_features,         // its second line
    internal_error,        // the tables and a handler disagree
};

constexpr std::size_t CODE_MESSAGE_COUNT = 7;

// The names of structured output, quoted and ready to copy, made once per pass: a
// structured run writes millions of them. A JSON message object takes a field's
// keys before and after its value, and its name with the keys around it.
struct FieldKeys {
    char open[32];            // ,"radio":"  (a number or flag leaves off the quote)
    char dec[32];             // ","radio_dec":  (after an ID's digits)
    std::uint8_t open_length;
    std::uint8_t dec_length;
};
struct NameKey {
    char text[64];            // ,"name":"group_voice_grant","text":
    std::uint8_t length;
};
struct StructuredNames {
    FieldKeys field_keys[FIELD_NAME_COUNT];
    NameKey row_names[ROW_NAME_COUNT];
    NameKey code_names[CODE_MESSAGE_COUNT];
    bool emergency[ROW_NAME_COUNT];            // the name begins with "emergency" (the activity report)
    // Whether --message takes the name, by row name and by code message: -1 until
    // first asked, then 1 or 0 (the options are fixed for the pass).
    std::int8_t row_wanted[ROW_NAME_COUNT];
    std::int8_t code_wanted[CODE_MESSAGE_COUNT];
    bool plain_main[MAIN_RULE_COUNT];          // the row's template needs no JSON escape, by row
    bool plain_pair[PAIR_RULE_COUNT];
};
// Whether the text of the row's template, and so every expansion of it (the pieces
// put in for its codes are digits and fixed words), needs no JSON escape and no
// doubled CSV quote.
inline bool template_is_plain(const StructuredNames& names, const RuleRow& row) {
    if (&row >= main_rules && &row < main_rules + MAIN_RULE_COUNT) return names.plain_main[&row - main_rules];
    if (&row >= pair_rules && &row < pair_rules + PAIR_RULE_COUNT) return names.plain_pair[&row - pair_rules];
    return false;
}

// A message's text, its length (without a zero), and whether it is known to need no
// JSON escape and no doubled CSV quote.
struct MessageText {
    const char* text;
    std::size_t length;
    bool plain;
};
void mark_emergency_names(StructuredNames& names);

// The notes and alerts that belong to the next message: held until its line is
// written, so that they pass a filter with it and stand next to it in the
// structured forms.
enum class NoteKind : std::uint8_t { fleet_map, repeat, unknown_channel };
constexpr std::size_t HELD_NOTE_LIMIT = 4;
constexpr std::size_t NOTE_TEXT_SIZE = PRINT_BUFFER_SIZE;
struct HeldNotes {
    NoteKind kinds[HELD_NOTE_LIMIT] = {};
    char lines[HELD_NOTE_LIMIT][NOTE_TEXT_SIZE] = {};  // each a whole log line, its LF included
    std::uint16_t lengths[HELD_NOTE_LIMIT] = {};       // the bytes of each line, its LF included
    bool plain[HELD_NOTE_LIMIT] = {};                   // the line, but for its LF, needs no JSON escape
    std::size_t count = 0;
};

// A number of the structured lines (a record number, an offset) kept as its
// digits: a line's record is a few past the one before, and adding the difference
// to the digits is cheaper than writing them anew.
struct DecimalText {
    std::uint64_t value = 0;
    char digits[24] = {'0'};  // no zero after them; read as a whole array
    std::uint8_t length = 1;
};
// number becomes value (any value, though a small step up is the cheap one).
void advance_digits(DecimalText& number, std::uint64_t value);

// Where each waiting record began in the capture, by record number: the queue never
// holds more records than this, so an entry is not overwritten while it waits.
constexpr std::size_t OFFSET_RING_SIZE = 16;
static_assert(OFFSET_RING_SIZE > QUEUE_LIMIT);
constexpr std::size_t TIME_TEXT_SIZE = ACTIVITY_TIME_SIZE;  // "2001-11-15T20:20" and the zero

// The call options of a talkgroup ID in words, by its low four bits, " (emergency,
// encrypted)": written after most talkgroups of a newer system, so made once.
constexpr std::size_t CALL_OPTION_FORMS = 16;
constexpr std::size_t CALL_OPTION_TEXT_SIZE = 40;
struct CallOptionText {
    char text[CALL_OPTION_TEXT_SIZE];
    std::uint8_t length;
};
struct CallOptionTexts {
    CallOptionText texts[CALL_OPTION_FORMS] = {};  // none for 0, a normal clear call
};
void prepare_call_options(CallOptionTexts& options);

// A fleet-map note made once per pass, its values left open: each slot is where one
// goes ('x' an ID in four digits, 'u' a block number, 's' a letter). The text
// holds the line end.
constexpr std::size_t NOTE_SLOT_LIMIT = 3;
struct NoteSlot {
    std::uint8_t at;
    char kind;
};
struct NoteLine {
    char text[128];
    std::uint8_t length;
    std::uint8_t slot_count;
    NoteSlot slots[NOTE_SLOT_LIMIT];
};
struct NoteLines {
    NoteLine inside, outside, size, size_none, no_map, subfleet;
};
void prepare_note_lines(NoteLines& notes);

// What the decoder carries from record to record: its whole state but the setup, the
// facts and the texts made once for the pass. A parallel pass copies it from one
// decoder to another and compares it (same_course in parallel.cpp): a new member
// needs its place there.
struct DecodeCarry {
    // ----- the words
    // Both start a cache line, so that no slot of the window and none of the first
    // entries of the queue straddles two: a copy of a word that does waits for the
    // store before it to finish, and every record is copied several times.
    alignas(64) OswWindow window{};
    alignas(64) PendingQueue queue;
    RecordPosition record_count = 0;           // records taken, the end-of-input iterations included
    RecordPosition last_nonword_position = 0;  // record_count before the latest no-word record
    // ----- what the handlers keep between words
    std::int16_t mismatch_block = -1;  // block of a fleet-map disagreement still to be noted, or -1
    MismatchReason mismatch_reason = MismatchReason::expected_inside;  // why, while mismatch_block is set
    std::uint16_t mismatch_id = 0;      // the ID that disagreed
    char mismatch_seen_letter = 0;      // the size code the word carries ('?' outside the codes)
    char mismatch_map_letter = 0;       // the size code of the ID's block in the map, 0 when in none
    char template_buffer[TEMPLATE_BUFFER_SIZE] = {};  // the latest expanded template
    RepeatEntry repeat_table[REPEAT_KEY_COUNT];       // by channel key
    std::uint16_t last_status_words[STATUS_FORM_COUNT] = {};  // last status-word ID described, by form
    // The repeat keys and status forms read since these were last cleared, and what
    // each was first asked about: a part decoded ahead depends on only these
    // answers of its guess (see parallel.cpp).
    std::uint64_t repeat_keys_read[REPEAT_KEY_COUNT / 64] = {};
    std::uint32_t repeat_first_pairs[REPEAT_KEY_COUNT] = {};  // cur ID << 16 | next ID
    RecordPosition repeat_first_positions[REPEAT_KEY_COUNT] = {};  // record_count at that first check
    RepeatChanges repeat_changes[REPEAT_KEY_COUNT];  // and where the pair changed after it
    std::uint8_t status_forms_read = 0;
    std::uint16_t status_first_ids[STATUS_FORM_COUNT] = {};
    // Whether the map lists known channels, which makes a grant on any other an
    // alert: -1 until first asked, then 1 or 0 (the map is fixed for the pass). Every
    // grant asks, and the list is a set of a thousand bits.
    std::int8_t alert_channels = -1;
    // ----- named fields, structured output, filters, activity (idle in a plain log)
    bool collect_fields = false;  // messages gather their fields (a structured form, a filter, the report)
    bool hold_notes = false;      // notes and alerts wait for their message instead of being written
    CodeMessage code_message = CodeMessage::none;  // the name of the next message made without a row
    MessageFields fields;         // the fields of the message being built
    HeldNotes notes;              // notes and alerts of the message being built
    std::int64_t offsets[OFFSET_RING_SIZE] = {};   // capture offset of record n at n % size
    char last_time[TIME_TEXT_SIZE] = {};           // the latest time stamp written; empty before the first
    std::uint8_t last_time_length = 0;             // its characters
    std::uint32_t time_record = 0;                 // its record number; 0 before the first
    std::uint32_t time_packed = 0;                 // it packed for the activity report; 0 before the first
    DecimalText line_record;                       // the record number of the latest structured line
    DecimalText line_offset;                       // and its offset
};

// A message as the activity report counts it: a part decoded ahead notes its
// messages, and the program's thread counts them in their order.
struct ActivityEvent {
    static constexpr std::uint8_t HOLDS_TALKGROUP = 1;
    static constexpr std::uint8_t HOLDS_RADIO = 2;
    static constexpr std::uint8_t HOLDS_CHANNEL = 4;
    std::uint32_t record;     // the record of its first word
    std::uint32_t time;       // the time stamp before it, packed; 0: none
    RowName row_name;         // none for a message no row names
    std::uint16_t talkgroup;  // each while held says so
    std::uint16_t radio;
    std::uint16_t channel;    // its channel, or else its output channel
    std::uint8_t held;
    bool emergency;           // the name begins with "emergency"
};
constexpr std::size_t ACTIVITY_EVENT_LIMIT = 4096;
struct ActivityEvents {
    ActivityEvent items[ACTIVITY_EVENT_LIMIT];
    std::size_t count = 0;
    bool overflow = false;  // more messages than fit: the events are incomplete
};

// The whole state of one decode pass, owned by decode_pass.
struct DecodeState : DecodeCarry {
    // ----- fixed for the pass
    const DecodeSetup& setup;
    SummaryFacts& facts;  // what the summary will report
    // Where the activity report's messages are noted instead of counted: a part's
    // decoder sets it. nullptr: counted at once.
    ActivityEvents* activity_events = nullptr;
    // ----- texts made once for the pass (each decoder has its own, and they are not
    // carried from one to another)
    StructuredNames names;        // made when fields are gathered
    CallOptionTexts call_options; // the texts the templates' 'o' modifier writes
    NoteLines note_lines;         // the fleet-map notes

    DecodeState(const DecodeSetup& setup_, SummaryFacts& facts_) : setup(setup_), facts(facts_) {
        prepare_call_options(call_options);
        prepare_note_lines(note_lines);
    }
};

// Sets facts to a fresh run's values.
void start_summary_facts(SummaryFacts& facts);
// The same for a pass with the setup: whether a fleet map was loaded is known.
void start_pass_facts(SummaryFacts& facts, const DecodeSetup& setup);
// ===== Parallel pass (parallel.cpp) =====
// Decodes the rewound capture as decode_pass does, with parts of it decoded ahead on
// worker threads; false, with nothing read or written, when the capture or the
// options do not allow it.
bool decode_in_parallel(InputReader& reader, const DecodeSetup& setup, SummaryFacts& facts);
// Notes that the ID disagreed with the fleet map: the summary warns, and the next
// message line is preceded by a note saying what disagreed. seen_letter is the size
// code the word carries, for a size_code disagreement.
void note_mismatch(DecodeState& state, std::uint16_t id, MismatchReason reason, char seen_letter = 0);

// Adds a field to the message being built (a full list keeps its first fields).
// plain says that a text is known to need no JSON escape (fixed words of the
// program), which spares the JSON form a look at it.
void add_field(MessageFields& fields, FieldName name, FieldForm form, std::int32_t value, const char* shown,
               std::size_t length, bool plain = false);
// The same for a shown text with FIELD_TEXT_SIZE bytes readable at it whatever its
// length (a text inside an expansion's room).
void add_roomy_field(MessageFields& fields, FieldName name, FieldForm form, std::int32_t value, const char* shown,
                     std::size_t length, bool plain = false);
// An ID field written with the digits of format (one %x directive), as the text does.
void add_id_field(MessageFields& fields, FieldName name, Text format, std::uint16_t value);
// The same for the format "%0Nx", N being min_digits (1 to 4).
void add_hex_field(MessageFields& fields, FieldName name, std::uint16_t value, unsigned min_digits);
void add_number_field(MessageFields& fields, FieldName name, std::int32_t value);
void add_text_field(MessageFields& fields, FieldName name, const char* text);
// A note or alert line: written now, or held for the next message when the run
// holds notes.
void emit_note(DecodeState& state, NoteKind kind, const char* line);
template <typename... Args>
void print_note(DecodeState& state, NoteKind kind, Text format, const Args&... args) {
    char line[NOTE_TEXT_SIZE];
    format_into(line, sizeof line, format, args...);
    emit_note(state, kind, line);
}

// ===== Decode loop (decode_loop.cpp) =====
// The state a pass starts from, before its first record.
void start_decode_state(DecodeState& state);
// Decodes record after record until the reader has read up to the file offset stop
// or past it (a part of the capture: false), or the input has ended and every word
// is out (true).
constexpr std::int64_t NO_STOP = INT64_MAX;
bool decode_records(DecodeState& state, InputReader& reader, std::int64_t stop);
void queue_word(DecodeState& state, const Osw& word);
void dispatch_word(DecodeState& state);
void shift_window(OswWindow& window);

// ===== Rule search (rule_search.cpp) =====
// A valid ID is one a radio or group can hold: 0, 0xFFFF and 0x1FC0..0x1FFF are
// reserved.
constexpr bool is_valid_id(std::uint16_t value) {
    return value != 0x0000 && value != 0xFFFF && (value < 0x1FC0 || value > 0x1FFF);
}

// The test of one window value against a row's test value and upper bound. The
// rule search runs it up to four times for each row it examines, so it is defined
// here, where the search can inline it.
inline bool field_matches(const DecodeSetup& setup, std::uint16_t value, std::uint16_t test, std::uint16_t high) {
    switch (test) {
    case KIND_ANY:
    case KIND_D:
        return true;
    case KIND_E:
        return value == 0;
    case KIND_F:
        return is_channel(value, setup.kind_mask);
    case KIND_G:
        return value <= CHANNEL_OUTPUT_LAST;
    case KIND_H:
        return value >= CHANNEL_INPUT_FIRST && value <= CHANNEL_INPUT_LAST;
    case KIND_I:
    case KIND_J:
    case KIND_K:
    case KIND_N:
    case KIND_O:
    case KIND_P:
    case KIND_Q:
    case KIND_R:
        return is_valid_id(value);
    case KIND_L:
        // Only asked for a valid ID, so the fleet map is searched no more than needed.
        return is_valid_id(value) && find_fleet_block(setup.fleet_map, value) == nullptr;
    case KIND_M:
        return value >= 0x1001 && value <= 0x1FBF;
    case KIND_308:
        return value == CMD_PAIR_FIRST || value == CMD_PAIR_FIRST_ALT;
    default:
        if (high == 0) return value == test;
        return value >= test && value <= high;
    }
}

// field_matches as the rule search runs it, from the range the index makes of the
// test; the two must always agree.
bool range_test_matches(const DecodeSetup& setup, std::uint16_t value, std::uint16_t test, std::uint16_t high);
// The first matching row of the table chosen for cur and next, or nullptr.
const RuleRow* find_rule(DecodeState& state);
constexpr std::uint16_t row_status_code(const RuleRow& row) { return row.flags & 0x7; }
constexpr std::uint16_t row_kind_mask(const RuleRow& row) { return (row.flags >> 3) & 0x1F; }
constexpr bool row_words_two(const RuleRow& row) { return row.next_cmd_test != 0; }

// ===== Templates (templates.cpp) =====
// The expanded message of a row, in state.template_buffer (valid until the next
// expansion). The row's special code takes effect first.
const char* expand_template(DecodeState& state, const RuleRow& row);
// What the row's special code records for the summary or the next note; every
// expansion does it first, and a quiet run, which expands nothing, does it alone.
void apply_template_special(DecodeState& state, const RuleRow& row);
// The expansion alone, written at out (EXPANSION_ROOM bytes; no terminator): its
// length, at most TEMPLATE_BUFFER_SIZE - 1.
constexpr std::size_t EXPANSION_ROOM = 160;
std::size_t expand_template_into(DecodeState& state, const RuleRow& row, char* out);
// Appends to line the call options of a talkgroup ID in words, " (emergency,
// encrypted)"; nothing for an individual word, a system that may be of the older
// kind, an ID inside a fleet block, or a normal clear call. cap is line's size.
void append_call_options(const DecodeState& state, std::uint16_t id, std::uint16_t status, char* line,
                         std::size_t cap);

// ===== System words (system_words.cpp) =====
void handle_system_word(DecodeState& state, const RuleRow& row);

// ===== Three-word message and alerts (alerts.cpp) =====
void handle_three_word(DecodeState& state);
void check_repeat(DecodeState& state);
void check_alert(DecodeState& state);

// ===== Output lines and queue (output.cpp) =====
// Prints a message of one or two words (row may be nullptr) and removes its entries.
void output_message(DecodeState& state, const RuleRow* row, int words, Text text);
// The same with the row's message: its special code takes effect, then its template
// is expanded straight into the line.
void output_row_message(DecodeState& state, const RuleRow& row, int words);
// Prints the idle words and markers at the head of the queue, up to its first word.
void flush_marker_lines(DecodeState& state);
// The same; inline, because it is asked after every record and a word at the head,
// which leaves nothing to print, is by far the most common answer.
inline void flush_markers(DecodeState& state) {
    const PendingQueue& queue = state.queue;
    if (queue.count <= 0) return;
    const std::uint16_t head = queue.entries[0].cmd;
    if (head != CMD_IDLE && head != CMD_GAP) return;
    flush_marker_lines(state);
}
void pop_word(PendingQueue& queue);
void print_time_stamp(DecodeState& state);
// The time-stamp line of the head entry, and its time in ISO form.
void format_time_stamp(const DecodeState& state, char* line, std::size_t cap, char (&iso)[TIME_TEXT_SIZE]);

// ===== Structured output (structured.cpp) =====
void prepare_structured_names(StructuredNames& names);
// The name of the message being built: its row's, or its code message's.
Text message_name(const DecodeState& state, const RuleRow* row);
// Whether the message just built passes the options' filters.
bool message_passes(DecodeState& state, const RuleRow* row);
// Whether its name passes --message (any name when it is not given): known before
// the message is built.
bool name_passes(DecodeState& state, const RuleRow* row);
// The message's object or row, its held notes and alerts before it (JSON) or in its
// note column (CSV); the head of the queue is its first word.
void write_structured_message(DecodeState& state, const RuleRow* row, int words, const MessageText& text);
// The object of a record at the head that is no message (idle word, marker, time
// stamp, record without a word), in JSON; nothing in CSV.
void write_structured_marker(DecodeState& state);
// Counts the message in the activity report, or notes it in the state's
// activity_events.
void count_activity(DecodeState& state, const RuleRow* row);
// Counts a noted message.
void count_activity_event(ActivityCounts& counts, const ActivityEvent& event);
// The same for events in their order.
void count_activity_events(ActivityCounts& counts, const ActivityEvent* events, std::size_t count);
// The name of month 1..12, "???" for any other value; names is the caller's work space.
const char* month_name(std::uint16_t month, char (&names)[MONTH_NAMES_SIZE]);
