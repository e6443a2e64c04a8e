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
#include "fleetmap/fleetmap.h"
#include "run/run.h"

PendingQueue pending_queue;

namespace {

STORED_TEXT auto fmt_message_line = scramble_text("%03x %s %04x  %s\n");
STORED_TEXT auto fmt_second_line = scramble_text("%03x %s %04x\n");
STORED_TEXT auto fmt_idle_line = scramble_text("%03x %s %04x  Idle\n");
STORED_TEXT auto fmt_mismatch_note = scramble_text("-- Note: the next line's ID disagrees with the fleet map (block %u)\n");
STORED_TEXT auto fmt_time_stamp = scramble_text("-- Time stamp: %u %s %u %02u:%02u\n");
STORED_TEXT auto msg_gap_marker = scramble_text("-- Gap in the capture\n");
STORED_TEXT auto msg_status_f = scramble_text("-- Record without a word (F)\n");
STORED_TEXT auto msg_status_b = scramble_text("-- Record without a word (B)\n");
STORED_TEXT auto msg_queue_empty = scramble_text("Internal error: no pending word left to print\n");

// The name of month m starts at 4 * m once each '.' ends a name; month 0, and the
// months 13 to 15 that a damaged date can hold, show "???".
STORED_TEXT auto month_names = scramble_text("???.Jan.Feb.Mar.Apr.May.Jun.Jul.Aug.Sep.Oct.Nov.Dec");
constexpr std::size_t MONTH_NAMES_SIZE = 52;  // 51 characters and the zero
static_assert(sizeof month_names.bytes == MONTH_NAMES_SIZE + 1);
constexpr std::uint16_t MONTH_LIMIT = 12;

constexpr std::size_t RAW_FORM_LENGTH = 10;
constexpr std::size_t RAW_COLLECTOR_SIZE = 256;
constexpr int RAW_REPEAT_TIMES = 10;

// Every line of the log is formatted into line_buffer and written from it. A Text
// goes to a routine by value, through memory, and one built afresh for each line
// is stored field by field just before it is copied whole: the processor cannot
// forward such stores to the copy and waits for them. So the formats and the line
// buffer are passed as Texts built once, and the format arguments are built in
// place in their list rather than copied into it.
char line_buffer[PRINT_BUFFER_SIZE];
constinit const Text line_text = Text(static_cast<const char*>(line_buffer));
constinit const Text message_line_format = fmt_message_line;
constinit const Text second_line_format = fmt_second_line;
constinit const Text idle_line_format = fmt_idle_line;

inline char status_letter(const Osw& word) { return word.status != 0 ? 'G' : 'I'; }

// The raw form of the head entry, then the line's own tail, into line_buffer.
void format_head_line(const Text& format, const Osw& head) {
    const FmtArg args[] = {arg_u16(head.cmd), arg_char(status_letter(head)), arg_u16(head.id)};
    format_text(line_buffer, sizeof line_buffer, format, args, std::size(args));
}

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

[[noreturn]] void queue_empty() {
    show_message(msg_queue_empty);
    exit_program(1);
}

}  // namespace

void pop_word() {
    if (pending_queue.count <= 0) queue_empty();
    const std::int16_t left = static_cast<std::int16_t>(pending_queue.count - 1);
    assert(left < static_cast<std::int16_t>(QUEUE_LIMIT));
    for (std::int16_t i = 0; i < left; ++i) pending_queue.entries[i] = pending_queue.entries[i + 1];
    pending_queue.count = left;
}

void print_time_stamp() {
    const Osw& head = pending_queue.entries[0];
    char names[MONTH_NAMES_SIZE] = {};
    text_copy(names, sizeof names, month_names);
    for (char& c : names)
        if (c == '.') c = 0;
    std::uint16_t month = (head.id >> 5) & 0x0F;
    if (month > MONTH_LIMIT) month = 0;
    print_to(HANDLE_STDOUT, fmt_time_stamp, arg_u16(head.id & 0x1F),
             arg_text(static_cast<const char*>(names + 4 * month)),
             arg_u16(static_cast<std::uint16_t>((head.id >> 9) + 1980)), arg_u16(head.saved_cmd >> 5),
             arg_u16(static_cast<std::uint16_t>((head.saved_cmd & 0x1F) * 2 + head.status)));
}

void flush_markers() {
    while (pending_queue.count > 0) {
        const Osw& head = pending_queue.entries[0];
        if (head.cmd == CMD_IDLE) {
            format_head_line(idle_line_format, head);
            write_text(HANDLE_STDOUT, line_text);
        } else if (head.cmd == CMD_GAP) {
            if (head.status == STATUS_END) {
                // the end of the input has no line
            } else if (head.gap_kind == GAP_TIME_STAMP) {
                print_time_stamp();
            } else if (head.gap_kind == GAP_OTHER) {
                write_text(HANDLE_STDOUT, msg_gap_marker);
            } else if (head.status == STATUS_F) {
                write_text(HANDLE_STDOUT, msg_status_f);
            } else {
                write_text(HANDLE_STDOUT, msg_status_b);
            }
        } else {
            return;
        }
        pop_word();
    }
}

void output_message(const RuleRow* row, int words, Text text) {
    if (opt_quiet != 0) return;
    flush_markers();

    if (row != nullptr) {
        check_id_kind(window.cur.id, row->id_test);
        if (words == 2) check_id_kind(window.next.id, row->next_id_test);
    }
    // The note goes just before the line whose word disagreed with the map.
    if (mismatch_block != -1) {
        print_to(HANDLE_STDOUT, fmt_mismatch_note, arg_u16(static_cast<std::uint16_t>(mismatch_block)));
        mismatch_block = -1;
    }

    // Checked before the line is formatted, so that no stale entry is ever printed.
    if (pending_queue.count <= 0) queue_empty();
    const Osw& head = pending_queue.entries[0];
    const FmtArg args[] = {arg_u16(head.cmd), arg_char(status_letter(head)), arg_u16(head.id),
                           arg_text(text.str())};
    const std::size_t used = format_text(line_buffer, sizeof line_buffer, message_line_format, args, std::size(args));
    keep_line_end(line_buffer, sizeof line_buffer, used);
    write_text(HANDLE_STDOUT, line_text);

    char raw_collector[RAW_COLLECTOR_SIZE];
    std::size_t raw_used = 0;
    raw_collector[0] = 0;
    if (opt_raw_repeat != 0) {
        append_to(raw_collector, raw_used, line_buffer, RAW_FORM_LENGTH);
        append_to(raw_collector, raw_used, "\n", 1);
    }
    pop_word();

    if (words == 2) {
        flush_markers();
        if (pending_queue.count <= 0) queue_empty();
        format_head_line(second_line_format, pending_queue.entries[0]);
        write_text(HANDLE_STDOUT, line_text);
        if (opt_raw_repeat != 0) append_to(raw_collector, raw_used, line_buffer, PRINT_BUFFER_SIZE);
        pop_word();
    }

    if (opt_raw_repeat != 0) {
        for (int i = 0; i < RAW_REPEAT_TIMES; ++i) write_text(HANDLE_STDOUT, static_cast<const char*>(raw_collector));
    }
}

void output_reset_state() {
    pending_queue.count = 0;
}
