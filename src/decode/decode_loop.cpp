// The decode pass: the window of words and the per-word decision.
//
// A word is judged with the word before it and the two after it: many messages
// span two or three words, and a word next to a gap in the capture is less
// trustworthy. So a word is decoded when it reaches cur, after the next two
// non-idle records have been read:
//
//   read -> incoming -> next -> cur (decoded) -> prev
//
// Idle words are queued for their own lines but never enter the window, so that
// a message split by idle words is still seen whole.
#include <cassert>

#include "decode/decode_internal.h"
#include "run/run.h"

OswWindow window;
std::uint32_t record_count;           // records taken in this pass, end iterations included
std::uint32_t last_nonword_position;  // record_count before the latest no-word record

namespace {

STORED_TEXT auto msg_after_gap = scramble_text("Unreliable word after a gap");
STORED_TEXT auto msg_unmatched_near_gap = scramble_text("Unknown word near a gap");
STORED_TEXT auto msg_unmatched = scramble_text("Unknown word");
STORED_TEXT auto msg_queue_full = scramble_text("Internal error: too many words waiting to be printed\n");

// Enough idle words and markers behind two waiting words to decode those words at
// once, so the queue stays within its ten entries.
constexpr std::int16_t FORCED_FLUSH_COUNT = 8;

constexpr std::uint16_t CMD_FIRST_OF_PAIR = 0x308;
constexpr std::uint16_t CMD_THREE_MIDDLE = 0x320;
constexpr std::uint16_t CMD_PAIR_SECOND = 0x30B;
// Kinds 1 to 4 know the three-word message; kind 0 does not.
constexpr std::uint16_t THREE_WORD_KINDS = 0x1E;

inline bool is_gap_or_broken(std::uint16_t cmd) { return cmd == CMD_GAP || cmd == CMD_BROKEN; }

}  // namespace

void shift_window() {
    window.prev = window.cur;
    window.cur = window.next;
    window.next = window.incoming;
}

void queue_word(const Osw& word) {
    if (opt_quiet != 0) return;
    // The forced flush keeps the queue below its limit; a full queue here would be
    // a fault of the decoder, never of the capture.
    assert(pending_queue.count >= 0 && pending_queue.count < static_cast<std::int16_t>(QUEUE_LIMIT));
    if (pending_queue.count < 0 || pending_queue.count >= static_cast<std::int16_t>(QUEUE_LIMIT)) {
        show_message(msg_queue_full);
        exit_program(1);
    }
    pending_queue.entries[pending_queue.count] = word;
    ++pending_queue.count;

    // Only an idle word or a marker forces the flush: its window copy may become a
    // gap, because its queued copy is printed by flush_markers. An ordinary word
    // that fills the queue is left to the normal dispatch, which prints the oldest
    // waiting word; a gap in its place would leave its entry in the queue forever.
    const bool idle_or_marker = word.cmd == CMD_IDLE || word.cmd == CMD_GAP;
    if (pending_queue.count >= FORCED_FLUSH_COUNT && idle_or_marker) {
        // incoming now reads as a gap, so decode_pass dispatches and shifts once
        // more: both waiting words are decoded.
        window.incoming.cmd = CMD_GAP;
        dispatch_word();
        shift_window();
        flush_markers();
    }
    flush_markers();
}

void dispatch_word() {
    Osw& cur = window.cur;
    if (cur.cmd >= CMD_GAP) return;  // a gap, or a word already reported

    // The window tests go first: they settle almost every word without the call
    // of is_channel, which has no effect of its own.
    if (window.next.cmd == CMD_THREE_MIDDLE && window.incoming.cmd == CMD_PAIR_SECOND &&
        (system_kind_mask & THREE_WORD_KINDS) != 0 && (cur.cmd == CMD_FIRST_OF_PAIR || is_channel(cur.cmd))) {
        handle_three_word();
        window.incoming.cmd = CMD_TAKEN;
        window.next.cmd = CMD_TAKEN;
        return;
    }

    const RuleRow* row = find_rule();
    if (row == nullptr) {
        // Next to a gap the word is likely damaged; marking it broken lets the
        // word after it be judged the same way.
        if (is_gap_or_broken(window.prev.cmd) || window.next.cmd == CMD_GAP || window.incoming.cmd == CMD_GAP) {
            output_message(nullptr, 1, msg_unmatched_near_gap);
            cur.cmd = CMD_BROKEN;
        } else {
            output_message(nullptr, 1, msg_unmatched);
        }
        return;
    }

    if (window.prev.cmd == CMD_GAP && (row->flags & FLAG_AFTER_GAP) != 0) {
        output_message(nullptr, 1, msg_after_gap);
        cur.cmd = CMD_BROKEN;
        return;
    }

    const int words = row_words_two(*row) ? 2 : 1;
    // Alerts are written ahead of the word's own line.
    if ((row->flags & FLAG_REPEAT) != 0) check_repeat();
    if (row->cmd_test == KIND_F && row->id_test == KIND_Q) check_alert();
    if ((row->flags & FLAG_HANDLER) != 0) {
        handle_system_word(*row);
    } else {
        const char* text = expand_template(*row);
        output_message(row, words, text);
    }
    if (words == 2) window.next.cmd = CMD_TAKEN;
}

void decode_pass() {
    window.prev.cmd = CMD_GAP;
    window.cur.cmd = CMD_GAP;
    window.next.cmd = CMD_GAP;
    // The text readers write only cmd, id and status; a slot cleared as it was when
    // the pre-scan began gives the same word in both passes for a line that lacks
    // a field.
    window.incoming = Osw{};

    do {
        if (read_record_decode(capture_reader, window.incoming) != 0) {
            if (opt_quiet != 0) return;
            window.incoming.status = STATUS_END;
            window.incoming.cmd = CMD_GAP;
        }
        if (window.incoming.status > STATUS_GROUP) last_nonword_position = record_count;
        ++record_count;
        queue_word(window.incoming);
        if (window.incoming.cmd != CMD_IDLE) {
            dispatch_word();
            shift_window();
        }
    } while (window.incoming.status != STATUS_END || pending_queue.count != 0);
}

void decode_reset_state() {
    window = OswWindow{};
    record_count = 0;
    last_nonword_position = 0;
    search_reset_state();
    templates_reset_state();
    system_words_reset_state();
    alerts_reset_state();
    output_reset_state();
}
