// Output lines and the pending-word queue.
//
// A word is decoded only once the two words after it are read, yet the log must
// follow the input and show each word's raw form beside its message. So every
// record waits in the queue, as it was read, until its line is printed; idle words
// and markers are printed when they reach the head, which keeps their place.
//
// Line layout: a raw form of exactly ten characters, "CCC S IIII" (command, G or I,
// ID), then for a message two spaces and its text. Every other line starts "-- ".
#include <cassert>
#include <cstring>
#include <initializer_list>

#include "decode/decode_internal.h"

namespace {

STORED_TEXT auto txt_idle_tail = scramble_text("  Idle\n");
// The notes of a fleet-map disagreement, by what disagreed; a block is named as in
// the fleet-map file (B0..B7, by the top three bits of the ID).
STORED_TEXT auto fmt_note_inside =
    scramble_text("-- Note: the next line's ID %04x should lie in a fleet-map block but lies in none\n");
STORED_TEXT auto fmt_note_outside =
    scramble_text("-- Note: the next line's ID %04x should lie outside the fleet map but lies in block %u, size code %s\n");
STORED_TEXT auto fmt_note_size =
    scramble_text("-- Note: the next line's size code is %s, the fleet map gives %s for block %u\n");
STORED_TEXT auto fmt_note_size_none =
    scramble_text("-- Note: the next line's size code is %s, but the fleet map has no block for its ID\n");
// With no map loaded, every check that wants one disagrees: say so, not what the map
// would have said.
STORED_TEXT auto fmt_note_no_map =
    scramble_text("-- Note: the next line's ID %04x is checked against a fleet map, but none is loaded\n");
STORED_TEXT auto fmt_note_subfleet = scramble_text(
    "-- Note: the next line's subfleet number is unusual for this message, size code %s of block %u may be wrong\n");
STORED_TEXT auto fmt_time_stamp = scramble_text("-- Time stamp: %u %s %u %02u:%02u\n");
// The recorder's marker record; it need not mean that words were lost.
STORED_TEXT auto msg_gap_marker = scramble_text("-- Marker record in the capture\n");
// Records without a word: kind F keeps its ID, kind B has it cleared.
STORED_TEXT auto msg_status_f = scramble_text("-- Record without a word, its ID kept\n");
STORED_TEXT auto msg_status_b = scramble_text("-- Record without a word\n");
STORED_TEXT auto msg_queue_empty = scramble_text("Internal error: no pending word left to print\n");

// The name of month m starts at 4 * m once each '.' ends a name; month 0, and the
// months 13 to 15 that a damaged date can hold, show "???".
STORED_TEXT auto month_names = scramble_text("???.Jan.Feb.Mar.Apr.May.Jun.Jul.Aug.Sep.Oct.Nov.Dec");
static_assert(sizeof month_names.bytes == MONTH_NAMES_SIZE + 1);
constexpr std::uint16_t MONTH_LIMIT = 12;

constexpr std::size_t RAW_FORM_LENGTH = 10;
constexpr std::size_t RAW_COLLECTOR_SIZE = 256;
constexpr int RAW_REPEAT_TIMES = 10;
// A message line is cut where the line of the formatter's buffer ends: the raw form,
// two blanks, at most this much of the text, and the LF.
constexpr std::size_t MESSAGE_TEXT_LIMIT = PRINT_BUFFER_SIZE - 2 - RAW_FORM_LENGTH - 2 - 1;
static_assert(RAW_FORM_LENGTH + 2 + MESSAGE_TEXT_LIMIT + 1 <= DIRECT_LINE_LIMIT);

template <std::size_t N>
constexpr std::size_t stored_length(const StoredText<N>&) {
    return N - 1;
}

inline char* put_pair(char* out, unsigned byte) {
    out[0] = digit_pairs.pairs[byte][0];
    out[1] = digit_pairs.pairs[byte][1];
    return out + 2;
}

// The raw form "CCC S IIII" of a word at out; returns the byte after it. The
// command of a word has ten bits, three digits; a marker value, never at the head
// of a line, would show four, as the formatter's %03x does.
inline char* put_raw_form(char* out, const Osw& word) {
    const unsigned cmd = word.cmd;
    if (cmd > 0xFFF) {
        out = put_pair(out, cmd >> 8);
    } else {
        *out++ = digit_pairs.pairs[cmd >> 8][1];
    }
    out = put_pair(out, cmd & 0xFF);
    out[0] = ' ';
    out[1] = word.status != 0 ? 'G' : 'I';
    out[2] = ' ';
    out = put_pair(out + 3, word.id >> 8);
    return put_pair(out, word.id & 0xFF);
}

// Writes the head entry's raw form and tail straight into the output buffer; the
// tail ends with its LF.
void write_head_line(std::uint16_t out, const Osw& head, const char* tail, std::size_t tail_length) {
    char* p = put_raw_form(output_reserve(out), head);
    std::memcpy(p, tail, tail_length);
    output_commit_line(p + tail_length);
}

// The line of a marker record or of a record without a word at the head.
void write_nonword_line(std::uint16_t out, const Osw& head) {
    if (head.gap_kind == GAP_OTHER) {
        write_text(out, msg_gap_marker);
    } else if (head.status == STATUS_F) {
        write_text(out, msg_status_f);
    } else {
        write_text(out, msg_status_b);
    }
}

void append_to(char* collector, std::size_t& used, const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n && text[i] != 0 && used + 1 < RAW_COLLECTOR_SIZE; ++i) collector[used++] = text[i];
    collector[used] = 0;
}

// Kinds 'j' and 'o' expect an ID inside a block, 'k' and 'p' one outside every block.
MismatchReason expectation_of(std::uint16_t kind) {
    return kind == KIND_J || kind == KIND_O ? MismatchReason::expected_inside : MismatchReason::expected_outside;
}

}  // namespace

// The fleet-map notes stand before a fifth of a busy capture's lines, so each is
// made once per pass with its values left open: %04x an ID, %u a block number
// (0 to 7, one digit), %s a size-code letter. A note is then one copy and a few
// stores.
void prepare_note_line(NoteLine& note, Text format) {
    note = NoteLine{};
    for (const char* f = format.str(); *f != 0 && static_cast<std::size_t>(note.length) + 4 < sizeof note.text; ++f) {
        if (*f != '%') {
            note.text[note.length++] = *f;
            continue;
        }
        ++f;
        NoteSlot& slot = note.slots[note.slot_count++];
        slot.at = note.length;
        if (*f == 's' || *f == 'u') {
            slot.kind = *f;
            note.length += 1;
        } else {  // %04x
            slot.kind = 'x';
            note.length += 4;
            f += 2;
        }
        if (note.slot_count == NOTE_SLOT_LIMIT) {
            for (++f; *f != 0 && note.length < sizeof note.text; ++f) note.text[note.length++] = *f;
            break;
        }
    }
}

void prepare_note_lines(NoteLines& notes) {
    prepare_note_line(notes.inside, fmt_note_inside);
    prepare_note_line(notes.outside, fmt_note_outside);
    prepare_note_line(notes.size, fmt_note_size);
    prepare_note_line(notes.size_none, fmt_note_size_none);
    prepare_note_line(notes.no_map, fmt_note_no_map);
    prepare_note_line(notes.subfleet, fmt_note_subfleet);
}

namespace {

// The note at p, its LF last, with its values in their slots; returns its end. p
// has room for the whole prepared text.
char* put_note(char* p, const NoteLine& note, std::initializer_list<unsigned> args) {
    static_assert(sizeof note.text < DIRECT_LINE_LIMIT && sizeof note.text <= NOTE_TEXT_SIZE);
    std::memcpy(p, note.text, sizeof note.text);
    const unsigned* arg = args.begin();
    for (std::size_t i = 0; i < note.slot_count; ++i) {
        const unsigned value = arg != args.end() ? *arg++ : 0;
        char* const at = p + note.slots[i].at;
        switch (note.slots[i].kind) {
        case 's':
            *at = static_cast<char>(value);
            break;
        case 'u':
            assert(value <= 9);  // a block number
            *at = static_cast<char>('0' + value % 10);
            break;
        default:
            put_pair(put_pair(at, (value >> 8) & 0xFF), value & 0xFF);
            break;
        }
    }
    return p + note.length;
}

// The note of the fleet-map disagreement in state at p, its LF last; returns its end.
char* put_mismatch_note(const DecodeState& state, char* p) {
    const NoteLines& notes = state.note_lines;
    const auto block = static_cast<unsigned>(state.mismatch_block);
    const unsigned map_letter = static_cast<unsigned char>(state.mismatch_map_letter);
    const unsigned seen_letter = static_cast<unsigned char>(state.mismatch_seen_letter);
    if (!state.setup.fleet_map_loaded) return put_note(p, notes.no_map, {state.mismatch_id});
    switch (state.mismatch_reason) {
    case MismatchReason::expected_outside:
        return put_note(p, notes.outside, {state.mismatch_id, block, map_letter != 0 ? map_letter : '?'});
    case MismatchReason::size_code:
        if (map_letter != 0) return put_note(p, notes.size, {seen_letter, map_letter, block});
        return put_note(p, notes.size_none, {seen_letter});
    case MismatchReason::subfleet:
        if (map_letter != 0) return put_note(p, notes.subfleet, {map_letter, block});
        break;  // outside every block: that is what disagrees
    case MismatchReason::expected_inside:
        break;
    }
    return put_note(p, notes.inside, {state.mismatch_id});
}

void print_mismatch_note(const DecodeState& state) {
    output_commit_line(put_mismatch_note(state, output_reserve(state.setup.out)));
}

// The same note held for its message, for a run that holds notes. Its words need
// no escape in JSON and no quotes in CSV: a fixed text, digits and a letter.
void hold_mismatch_note(DecodeState& state) {
    HeldNotes& notes = state.notes;
    if (notes.count >= HELD_NOTE_LIMIT) return;
    char* const line = notes.lines[notes.count];
    char* const end = put_mismatch_note(state, line);
    *end = 0;
    notes.kinds[notes.count] = NoteKind::fleet_map;
    notes.lengths[notes.count] = static_cast<std::uint16_t>(end - line);
    notes.plain[notes.count] = true;
    ++notes.count;
}

[[noreturn]] void queue_empty() {
    show_message(msg_queue_empty);
    exit_program(1);
}

// The head record, which is no message, when the run collects fields: a time stamp
// becomes the time of the messages after it; the record is written in the run's
// form unless it is an idle word left out.
void flush_collected_marker(DecodeState& state) {
    const Osw& head = state.queue.entries[0];
    const Options& options = state.setup.options;
    if (head.cmd == CMD_IDLE && options.no_idle) return;
    if (head.cmd == CMD_GAP && head.status == STATUS_END) return;
    if (head.cmd == CMD_GAP && head.gap_kind == GAP_TIME_STAMP) {
        char line[PRINT_BUFFER_SIZE];
        format_time_stamp(state, line, sizeof line, state.last_time);
        state.last_time_length = static_cast<std::uint8_t>(text_length(Text(static_cast<const char*>(state.last_time))));
        state.time_record = state.record_count - static_cast<std::uint32_t>(state.queue.count) + 1;
        state.time_packed = static_cast<std::uint32_t>(head.id) << 16 | 0x8000u |
                            static_cast<std::uint32_t>((head.saved_cmd & 0x3FF) << 1 | (head.status & 1));
        if (options.form == OutputForm::text) write_text(state.setup.out, static_cast<const char*>(line));
    } else if (options.form == OutputForm::text) {
        const std::uint16_t out = state.setup.out;
        if (head.cmd == CMD_IDLE) {
            write_head_line(out, head, Text(txt_idle_tail).str(), stored_length(txt_idle_tail));
        } else {
            write_nonword_line(out, head);
        }
    }
    if (options.form == OutputForm::json) write_structured_marker(state);
}

// Whether the message's own lines go into the log. With fields collected, the
// message is counted, tested against the filters and written in the run's form;
// only a text log that passes gets its lines (and the notes held for it) here. The
// filter is decided from the fields alone, so a message left out costs no note and
// no line.
bool lines_wanted(DecodeState& state, const RuleRow* row, int words, const MessageText& text) {
    if (!state.collect_fields) return true;
    const Options& options = state.setup.options;
    if (options.activity) count_activity(state, row);
    bool wanted = message_passes(state, row);
    if (state.mismatch_block != -1) {
        if (wanted) hold_mismatch_note(state);
        state.mismatch_block = -1;
    }
    if (wanted && options.form != OutputForm::text) {
        write_structured_message(state, row, words, text);
        wanted = false;
    } else if (wanted) {
        for (std::size_t i = 0; i < state.notes.count; ++i) {
            char* const line = output_reserve(state.setup.out);
            std::memcpy(line, state.notes.lines[i], state.notes.lengths[i]);
            output_commit(line + state.notes.lengths[i]);
        }
    }
    state.notes.count = 0;
    state.fields.count = 0;
    state.code_message = CodeMessage::none;
    return wanted;
}

}  // namespace

void pop_word(PendingQueue& queue) {
    if (queue.count <= 0) queue_empty();
    const std::int16_t left = static_cast<std::int16_t>(queue.count - 1);
    assert(left < static_cast<std::int16_t>(QUEUE_LIMIT));
    // Entry by entry, in the widths an entry is stored with (its first four fields
    // at once, then saved_cmd): the entries were mostly queued a moment ago, and a
    // copy of the whole run in wider pieces, which the compiler makes of a plain
    // loop, waits for those stores to finish.
    Osw* const entries = queue.entries;
    for (std::int16_t i = 0; i < left; ++i) {
        std::uint64_t fields;
        std::memcpy(&fields, &entries[i + 1], sizeof fields);
        std::memcpy(&entries[i], &fields, sizeof fields);
        entries[i].saved_cmd = entries[i + 1].saved_cmd;
    }
    queue.count = left;
}

const char* month_name(std::uint16_t month, char (&names)[MONTH_NAMES_SIZE]) {
    text_copy(names, sizeof names, month_names);
    for (char& c : names)
        if (c == '.') c = 0;
    if (month > MONTH_LIMIT) month = 0;
    return names + 4 * month;
}

//   id: yyyyyyy mmmm ddddd (years from 1980)   saved_cmd: hhhhh mmmmm, status: the minute's low bit
void format_time_stamp(const DecodeState& state, char* line, std::size_t cap, char (&iso)[TIME_TEXT_SIZE]) {
    const Osw& head = state.queue.entries[0];
    char names[MONTH_NAMES_SIZE] = {};
    const auto day = static_cast<std::uint16_t>(head.id & 0x1F);
    const auto month = static_cast<std::uint16_t>((head.id >> 5) & 0x0F);
    const auto year = static_cast<std::uint16_t>((head.id >> 9) + 1980);
    const auto hour = static_cast<std::uint16_t>(head.saved_cmd >> 5);
    const auto minute = static_cast<std::uint16_t>((head.saved_cmd & 0x1F) * 2 + head.status);
    format_into(line, cap, fmt_time_stamp, arg_u16(day), arg_text(month_name(month, names)), arg_u16(year),
                arg_u16(hour), arg_u16(minute));
    format_into(iso, sizeof iso, Text("%04u-%02u-%02uT%02u:%02u"), arg_u16(year), arg_u16(month), arg_u16(day),
                arg_u16(hour), arg_u16(minute));
}

void print_time_stamp(DecodeState& state) {
    char line[PRINT_BUFFER_SIZE];
    char iso[TIME_TEXT_SIZE];
    format_time_stamp(state, line, sizeof line, iso);
    write_text(state.setup.out, static_cast<const char*>(line));
}

void flush_marker_lines(DecodeState& state) {
    PendingQueue& queue = state.queue;
    const std::uint16_t out = state.setup.out;
    const bool quiet = state.setup.options.quiet;
    while (queue.count > 0) {
        const Osw& head = queue.entries[0];
        if (quiet) {
            if (head.cmd != CMD_IDLE && head.cmd != CMD_GAP) return;
        } else if (state.collect_fields && (head.cmd == CMD_IDLE || head.cmd == CMD_GAP)) {
            flush_collected_marker(state);
        } else if (head.cmd == CMD_IDLE) {
            write_head_line(out, head, Text(txt_idle_tail).str(), stored_length(txt_idle_tail));
        } else if (head.cmd == CMD_GAP) {
            if (head.status == STATUS_END) {
                // the end of the input has no line
            } else if (head.gap_kind == GAP_TIME_STAMP) {
                print_time_stamp(state);
            } else {
                write_nonword_line(out, head);
            }
        } else {
            return;
        }
        pop_word(queue);
    }
}

namespace {

// The IDs are checked against the map in a quiet run too: its summary warns as that
// of a full run does. Inline, as most words ask it and most answers are a test or two.
[[gnu::always_inline]] inline void check_row_ids(DecodeState& state, const RuleRow& row, int words) {
    const FleetMap& map = state.setup.fleet_map;
    if (id_disagrees_with_map(map, state.window.cur.id, row.id_test)) {
        note_mismatch(state, state.window.cur.id, expectation_of(row.id_test));
    }
    if (words == 2 && id_disagrees_with_map(map, state.window.next.id, row.next_id_test)) {
        note_mismatch(state, state.window.next.id, expectation_of(row.next_id_test));
    }
}

void check_ids(DecodeState& state, const RuleRow* row, int words) {
    if (row != nullptr) check_row_ids(state, *row, words);
}

// What a quiet run prints of the log: nothing. Its queue is kept only for its
// length, which decides when the decode pass forces a flush, so the message's
// entries leave it unprinted.
void drop_quietly(DecodeState& state, int words) {
    PendingQueue& queue = state.queue;
    for (int i = 0; i < words; ++i) {
        flush_markers(state);
        if (queue.count > 0) pop_word(queue);
    }
}

// Prints a message line (and the second word's line) with the given text of length
// characters, or with the row's template expanded straight into the line when text
// is nullptr.
void print_message(DecodeState& state, const RuleRow* row, int words, const char* text, std::size_t length = 0) {
    const Options& options = state.setup.options;
    const std::uint16_t out = state.setup.out;
    PendingQueue& queue = state.queue;
    flush_markers(state);

    // The note goes just before the line whose word disagreed with the map.
    if (state.mismatch_block != -1) {
        print_mismatch_note(state);
        state.mismatch_block = -1;
    }

    // Checked before the line is formatted, so that no stale entry is ever printed.
    if (queue.count <= 0) queue_empty();
    const Osw& head = queue.entries[0];
    char* const line = output_reserve(out);
    char* p = put_raw_form(line, head);
    p[0] = ' ';
    p[1] = ' ';
    p += 2;
    if (text == nullptr) {
        static_assert(EXPANSION_ROOM + RAW_FORM_LENGTH + 3 <= DIRECT_LINE_LIMIT);
        static_assert(TEMPLATE_BUFFER_SIZE - 1 <= MESSAGE_TEXT_LIMIT);
        p += expand_template_into(state, *row, p);
    } else {
        if (length > MESSAGE_TEXT_LIMIT) length = MESSAGE_TEXT_LIMIT;
        std::memcpy(p, text, length);
        p += length;
    }
    *p++ = '\n';

    char raw_collector[RAW_COLLECTOR_SIZE];
    std::size_t raw_used = 0;
    raw_collector[0] = 0;
    if (options.raw_repeat) {
        append_to(raw_collector, raw_used, line, RAW_FORM_LENGTH);
        append_to(raw_collector, raw_used, "\n", 1);
    }
    // A template holds no LF, so an expanded line has one, its last byte.
    if (text == nullptr) {
        output_commit_line(p);
    } else {
        output_commit(p);
    }
    pop_word(queue);

    if (words == 2) {
        flush_markers(state);
        if (queue.count <= 0) queue_empty();
        char* const second = output_reserve(out);
        char* const second_end = put_raw_form(second, queue.entries[0]);
        *second_end = '\n';
        if (options.raw_repeat) append_to(raw_collector, raw_used, second, RAW_FORM_LENGTH + 1);
        output_commit_line(second_end + 1);
        pop_word(queue);
    }

    if (options.raw_repeat) {
        for (int i = 0; i < RAW_REPEAT_TIMES; ++i) write_text(out, static_cast<const char*>(raw_collector));
    }
}

// The message's words leave the queue without a line.
void pop_unprinted(DecodeState& state, int words) {
    pop_word(state.queue);
    if (words == 2) {
        flush_markers(state);
        pop_word(state.queue);
    }
}

// A message when the run gathers fields: its notes held for it, the filters, the
// structured forms; a text log that keeps it gets its lines as ever.
void print_collected(DecodeState& state, const RuleRow* row, int words, const MessageText& text) {
    PendingQueue& queue = state.queue;
    flush_markers(state);
    if (state.mismatch_block != -1 && !state.hold_notes) {
        print_mismatch_note(state);
        state.mismatch_block = -1;
    }
    if (queue.count <= 0) queue_empty();
    if (lines_wanted(state, row, words, text)) {
        print_message(state, row, words, text.text, text.length);
        return;
    }
    pop_unprinted(state, words);
}

// A row's message that --message leaves out, in a run that counts no activity:
// nothing of it is written or kept, so its text is not even made.
void drop_unwanted(DecodeState& state, int words) {
    flush_markers(state);
    if (state.mismatch_block != -1) {
        if (!state.hold_notes) print_mismatch_note(state);
        state.mismatch_block = -1;
    }
    if (state.queue.count <= 0) queue_empty();
    state.notes.count = 0;
    state.fields.count = 0;
    state.code_message = CodeMessage::none;
    pop_unprinted(state, words);
}

}  // namespace

// The two below are the one place that decides what a quiet run prints of the log.
void output_message(DecodeState& state, const RuleRow* row, int words, Text text) {
    check_ids(state, row, words);
    if (state.setup.options.quiet) {
        drop_quietly(state, words);
        state.fields.count = 0;
        return;
    }
    if (state.collect_fields) {
        const char* plain = text.str();
        print_collected(state, row, words, MessageText{plain, text_length(Text(plain)), false});
        return;
    }
    const char* const plain = text.str();
    print_message(state, row, words, plain, text_length(Text(plain)));
}

void output_row_message(DecodeState& state, const RuleRow& row, int words) {
    apply_template_special(state, row);
    check_row_ids(state, row, words);
    // A quiet run never reads the text, so it is not expanded at all.
    if (state.setup.options.quiet) {
        drop_quietly(state, words);
        return;
    }
    if (state.collect_fields) {
        const Options& options = state.setup.options;
        if (!options.activity && options.message_names[0] != 0 && !name_passes(state, &row)) {
            drop_unwanted(state, words);
            return;
        }
        char text[EXPANSION_ROOM + 1];
        const std::size_t length = expand_template_into(state, row, text);
        text[length] = 0;
        print_collected(state, &row, words, MessageText{text, length, template_is_plain(state.names, row)});
        return;
    }
    print_message(state, &row, words, nullptr);
}
