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
#include <iterator>

#include "decode/decode_internal.h"

namespace {

STORED_TEXT auto fmt_message_line = scramble_text("%03x %s %04x  %s\n");
STORED_TEXT auto fmt_second_line = scramble_text("%03x %s %04x\n");
STORED_TEXT auto fmt_idle_line = scramble_text("%03x %s %04x  Idle\n");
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

// One line of the log, formatted before it is written.
struct Line {
    char text[PRINT_BUFFER_SIZE];
};

inline char status_letter(const Osw& word) { return word.status != 0 ? 'G' : 'I'; }

// The raw form of the head entry, then the line's own tail.
void format_head_line(Line& line, Text format, const Osw& head) {
    const FmtArg args[] = {arg_u16(head.cmd), arg_char(status_letter(head)), arg_u16(head.id)};
    format_text(line.text, sizeof line.text, format, args, std::size(args));
}

void write_line(std::uint16_t out, const Line& line) { write_text(out, Text(static_cast<const char*>(line.text))); }

void append_to(char* collector, std::size_t& used, const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n && text[i] != 0 && used + 1 < RAW_COLLECTOR_SIZE; ++i) collector[used++] = text[i];
    collector[used] = 0;
}

// A message text too long for the line buffer is cut there; the line still ends
// with its line feed, so the next line never joins it. used is what format_into
// wrote, the terminator included.
void keep_line_end(char* line, std::size_t cap, std::size_t used) {
    std::size_t n = used > 0 ? used - 1 : 0;
    if (n >= cap) n = cap - 1;
    if (n > 0 && line[n - 1] == '\n') return;
    if (n + 1 < cap) ++n;
    line[n - 1] = '\n';
    line[n] = 0;
}

// Kinds 'j' and 'o' expect an ID inside a block, 'k' and 'p' one outside every block.
MismatchReason expectation_of(std::uint16_t kind) {
    return kind == KIND_J || kind == KIND_O ? MismatchReason::expected_inside : MismatchReason::expected_outside;
}

void print_mismatch_note(DecodeState& state) {
    constexpr NoteKind note = NoteKind::fleet_map;
    const auto block = static_cast<std::uint16_t>(state.mismatch_block);
    const char map_letter = state.mismatch_map_letter;
    if (!state.setup.fleet_map_loaded) {
        print_note(state, note, fmt_note_no_map, arg_u16(state.mismatch_id));
        return;
    }
    switch (state.mismatch_reason) {
    case MismatchReason::expected_outside:
        print_note(state, note, fmt_note_outside, arg_u16(state.mismatch_id), arg_u16(block),
                   arg_char(map_letter != 0 ? map_letter : '?'));
        return;
    case MismatchReason::size_code:
        if (map_letter != 0) {
            print_note(state, note, fmt_note_size, arg_char(state.mismatch_seen_letter), arg_char(map_letter),
                       arg_u16(block));
        } else {
            print_note(state, note, fmt_note_size_none, arg_char(state.mismatch_seen_letter));
        }
        return;
    case MismatchReason::subfleet:
        if (map_letter != 0) {
            print_note(state, note, fmt_note_subfleet, arg_char(map_letter), arg_u16(block));
            return;
        }
        break;  // outside every block: that is what disagrees
    case MismatchReason::expected_inside:
        break;
    }
    print_note(state, note, fmt_note_inside, arg_u16(state.mismatch_id));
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
        state.time_record = state.record_count - static_cast<std::uint32_t>(state.queue.count) + 1;
        state.time_packed = static_cast<std::uint32_t>(head.id) << 16 | 0x8000u |
                            static_cast<std::uint32_t>((head.saved_cmd & 0x3FF) << 1 | (head.status & 1));
        if (options.form == OutputForm::text) write_text(state.setup.out, static_cast<const char*>(line));
    } else if (options.form == OutputForm::text) {
        const std::uint16_t out = state.setup.out;
        if (head.cmd == CMD_IDLE) {
            Line line;
            format_head_line(line, fmt_idle_line, head);
            write_line(out, line);
        } else if (head.gap_kind == GAP_OTHER) {
            write_text(out, msg_gap_marker);
        } else if (head.status == STATUS_F) {
            write_text(out, msg_status_f);
        } else {
            write_text(out, msg_status_b);
        }
    }
    if (options.form == OutputForm::json) write_structured_marker(state);
}

// Whether the message's own lines go into the log. With fields collected, the
// message is counted, tested against the filters and written in the run's form;
// only a text log that passes gets its lines (and the notes held for it) here.
bool lines_wanted(DecodeState& state, const RuleRow* row, int words, Text text) {
    if (!state.collect_fields) return true;
    const Options& options = state.setup.options;
    if (options.activity) count_activity(state, row);
    bool wanted = message_passes(state, row);
    if (wanted && options.form != OutputForm::text) {
        write_structured_message(state, row, words, text);
        wanted = false;
    } else if (wanted) {
        for (std::size_t i = 0; i < state.notes.count; ++i)
            write_text(state.setup.out, static_cast<const char*>(state.notes.lines[i]));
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
    for (std::int16_t i = 0; i < left; ++i) queue.entries[i] = queue.entries[i + 1];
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

void flush_markers(DecodeState& state) {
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
            Line line;
            format_head_line(line, fmt_idle_line, head);
            write_line(out, line);
        } else if (head.cmd == CMD_GAP) {
            if (head.status == STATUS_END) {
                // the end of the input has no line
            } else if (head.gap_kind == GAP_TIME_STAMP) {
                print_time_stamp(state);
            } else if (head.gap_kind == GAP_OTHER) {
                write_text(out, msg_gap_marker);
            } else if (head.status == STATUS_F) {
                write_text(out, msg_status_f);
            } else {
                write_text(out, msg_status_b);
            }
        } else {
            return;
        }
        pop_word(queue);
    }
}

void output_message(DecodeState& state, const RuleRow* row, int words, Text text) {
    // The IDs are checked against the map in a quiet run too: its summary warns as
    // that of a full run does.
    if (row != nullptr) {
        const FleetMap& map = state.setup.fleet_map;
        if (id_disagrees_with_map(map, state.window.cur.id, row->id_test)) {
            note_mismatch(state, state.window.cur.id, expectation_of(row->id_test));
        }
        if (words == 2 && id_disagrees_with_map(map, state.window.next.id, row->next_id_test)) {
            note_mismatch(state, state.window.next.id, expectation_of(row->next_id_test));
        }
    }
    // The one place that decides what a quiet run prints of the log: nothing. Its
    // queue is kept only for its length, which decides when the decode pass forces a
    // flush, so the message's entries leave it unprinted.
    const Options& options = state.setup.options;
    PendingQueue& queue = state.queue;
    if (options.quiet) {
        for (int i = 0; i < words; ++i) {
            flush_markers(state);
            if (queue.count > 0) pop_word(queue);
        }
        state.fields.count = 0;
        return;
    }
    const std::uint16_t out = state.setup.out;
    flush_markers(state);

    // The note goes just before the line whose word disagreed with the map.
    if (state.mismatch_block != -1) {
        print_mismatch_note(state);
        state.mismatch_block = -1;
    }

    // Checked before the line is formatted, so that no stale entry is ever printed.
    if (queue.count <= 0) queue_empty();
    if (!lines_wanted(state, row, words, text)) {
        pop_word(queue);
        if (words == 2) {
            flush_markers(state);
            pop_word(queue);
        }
        return;
    }
    const Osw& head = queue.entries[0];
    Line line;
    const FmtArg args[] = {arg_u16(head.cmd), arg_char(status_letter(head)), arg_u16(head.id), arg_text(text.str())};
    const std::size_t used = format_text(line.text, sizeof line.text, fmt_message_line, args, std::size(args));
    keep_line_end(line.text, sizeof line.text, used);
    write_line(out, line);

    char raw_collector[RAW_COLLECTOR_SIZE];
    std::size_t raw_used = 0;
    raw_collector[0] = 0;
    if (options.raw_repeat) {
        append_to(raw_collector, raw_used, line.text, RAW_FORM_LENGTH);
        append_to(raw_collector, raw_used, "\n", 1);
    }
    pop_word(queue);

    if (words == 2) {
        flush_markers(state);
        if (queue.count <= 0) queue_empty();
        format_head_line(line, fmt_second_line, queue.entries[0]);
        write_line(out, line);
        if (options.raw_repeat) append_to(raw_collector, raw_used, line.text, PRINT_BUFFER_SIZE);
        pop_word(queue);
    }

    if (options.raw_repeat) {
        for (int i = 0; i < RAW_REPEAT_TIMES; ++i) write_text(out, static_cast<const char*>(raw_collector));
    }
}
