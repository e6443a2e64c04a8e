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

namespace {

// A long idle run counts as a gap (the forced flush puts one in the window), so the
// texts name it; the ends of the capture and a word already reported unreliable
// count as gaps too, which the manual page says.
STORED_TEXT auto msg_after_gap = scramble_text("Unreliable word after a gap or a long idle run");
STORED_TEXT auto msg_unmatched_near_gap = scramble_text("Unknown word near a gap or a long idle run");
STORED_TEXT auto msg_unmatched = scramble_text("Unknown word");
STORED_TEXT auto msg_queue_full = scramble_text("Internal error: too many words waiting to be printed\n");

// Enough idle words and markers behind two waiting words to decode those words at
// once, so the queue stays within its ten entries.
constexpr std::int16_t FORCED_FLUSH_COUNT = 8;

// Kinds 1 to 4 know the three-word message; kind 0 does not.
constexpr std::uint16_t THREE_WORD_KINDS = 0x1E;

// Eight spaces: a run without identifying-text words prints no identifier line.
STORED_TEXT auto ident_initial = scramble_text("        ");

inline bool is_gap_or_broken(std::uint16_t cmd) { return cmd == CMD_GAP || cmd == CMD_BROKEN; }

}  // namespace

void start_summary_facts(SummaryFacts& facts) {
    facts = SummaryFacts{};
    text_copy(facts.ident_text, sizeof facts.ident_text, ident_initial);
}

void start_pass_facts(SummaryFacts& facts, const DecodeSetup& setup) {
    start_summary_facts(facts);
    facts.fleet_map_missing = !setup.fleet_map_loaded;
}

void note_mismatch(DecodeState& state, std::uint16_t id, MismatchReason reason, char seen_letter) {
    state.facts.fleet_mismatch_seen = true;
    state.mismatch_block = mismatch_block_of(id);
    state.mismatch_reason = reason;
    state.mismatch_id = id;
    state.mismatch_seen_letter = seen_letter;
    const FleetBlock* block = find_fleet_block(state.setup.fleet_map, id);
    state.mismatch_map_letter = block != nullptr ? static_cast<char>(block->size_letter) : 0;
}

void shift_window(OswWindow& window) {
    window.prev = window.cur;
    window.cur = window.next;
    window.next = window.incoming;
}

void queue_word(DecodeState& state, const Osw& word) {
    // A quiet run prints no line, yet it queues every record as a full run does: the
    // forced flush below changes the window, and with it the decoding and the summary.
    PendingQueue& queue = state.queue;
    // The forced flush keeps the queue below its limit; a full queue here would be
    // a fault of the decoder, never of the capture.
    assert(queue.count >= 0 && queue.count < static_cast<std::int16_t>(QUEUE_LIMIT));
    if (queue.count < 0 || queue.count >= static_cast<std::int16_t>(QUEUE_LIMIT)) {
        show_message(msg_queue_full);
        exit_program(1);
    }
    queue.entries[queue.count] = word;
    ++queue.count;

    // Only an idle word or a marker forces the flush: its window copy may become a
    // gap, because its queued copy is printed by flush_markers. An ordinary word
    // that fills the queue is left to the normal dispatch, which prints the oldest
    // waiting word; a gap in its place would leave its entry in the queue forever.
    const bool idle_or_marker = word.cmd == CMD_IDLE || word.cmd == CMD_GAP;
    if (queue.count >= FORCED_FLUSH_COUNT && idle_or_marker) {
        // incoming now reads as a gap, so decode_pass dispatches and shifts once
        // more: both waiting words are decoded.
        osw_set_cmd(state.window.incoming, CMD_GAP);
        dispatch_word(state);
        shift_window(state.window);
        flush_markers(state);
    }
    flush_markers(state);
}

void dispatch_word(DecodeState& state) {
    OswWindow& window = state.window;
    Osw& cur = window.cur;
    if (cur.cmd >= CMD_GAP) return;  // a gap, or a word already reported

    // The window tests go first: they settle almost every word without the call
    // of is_channel.
    if (window.next.cmd == CMD_SITE_FEATURES && window.incoming.cmd == CMD_PAIR_SECOND &&
        (state.setup.kind_mask & THREE_WORD_KINDS) != 0 &&
        (cur.cmd == CMD_PAIR_FIRST || is_channel(cur.cmd, state.setup.kind_mask))) {
        handle_three_word(state);
        osw_set_cmd(window.incoming, CMD_TAKEN);
        osw_set_cmd(window.next, CMD_TAKEN);
        return;
    }

    const RuleRow* row = find_rule(state);
    if (row == nullptr) {
        // Next to a gap the word is likely damaged; marking it broken lets the
        // word after it be judged the same way.
        if (is_gap_or_broken(window.prev.cmd) || window.next.cmd == CMD_GAP || window.incoming.cmd == CMD_GAP) {
            state.code_message = CodeMessage::unknown_near_gap;
            output_message(state, nullptr, 1, msg_unmatched_near_gap);
            osw_set_cmd(cur, CMD_BROKEN);
        } else {
            state.code_message = CodeMessage::unknown;
            output_message(state, nullptr, 1, msg_unmatched);
        }
        return;
    }

    if (window.prev.cmd == CMD_GAP && (row->flags & FLAG_AFTER_GAP) != 0) {
        state.code_message = CodeMessage::unreliable_after_gap;
        output_message(state, nullptr, 1, msg_after_gap);
        osw_set_cmd(cur, CMD_BROKEN);
        return;
    }

    const int words = row_words_two(*row) ? 2 : 1;
    // Alerts are written ahead of the word's own line.
    if ((row->flags & FLAG_REPEAT) != 0) check_repeat(state);
    if (row->cmd_test == KIND_F && row->id_test == KIND_Q) check_alert(state);
    if (row->handler != RowHandler::none) {
        handle_system_word(state, *row);
    } else {
        output_row_message(state, *row, words);
    }
    if (words == 2) osw_set_cmd(window.next, CMD_TAKEN);
}

void start_decode_state(DecodeState& state) {
    OswWindow& window = state.window;
    window.prev.cmd = CMD_GAP;
    window.cur.cmd = CMD_GAP;
    window.next.cmd = CMD_GAP;
    const Options& options = state.setup.options;
    const bool structured = options.form != OutputForm::text;
    state.collect_fields = structured || options.filtering() || options.activity || options.no_idle;
    state.hold_notes = !options.quiet && (structured || options.filtering());
    if (state.collect_fields) prepare_structured_names(state.names);
}

bool decode_records(DecodeState& state, InputReader& reader, std::int64_t stop) {
    const DecodeSetup& setup = state.setup;
    OswWindow& window = state.window;
    while (reader_offset(reader) < stop) {
        if (read_record_decode(reader, setup.options, setup.out, window.incoming) != 0) {
            // A quiet run ends at the first failed read: the words still in cur and
            // next are not decoded.
            if (setup.options.quiet) return true;
            window.incoming.status = STATUS_END;
            window.incoming.cmd = CMD_GAP;
        }
        if (window.incoming.status > STATUS_GROUP) state.last_nonword_position = state.record_count;
        ++state.record_count;
        if (state.collect_fields) {
            state.offsets[state.record_count % OFFSET_RING_SIZE] = reader.record_pos - reader.start_pos;
        }
        queue_word(state, window.incoming);
        if (window.incoming.cmd != CMD_IDLE) {
            dispatch_word(state);
            shift_window(window);
        }
        if (window.incoming.status == STATUS_END && state.queue.count == 0) return true;
    }
    return false;
}

void decode_pass(InputReader& reader, const DecodeSetup& setup, SummaryFacts& facts) {
    // An alert's bell is heard as it comes only where the capture is followed live.
    const HeldErrors held(!setup.options.follow && reader.follow == nullptr);
    if (decode_in_parallel(reader, setup, facts)) return;
    start_pass_facts(facts, setup);
    DecodeState state(setup, facts);
    start_decode_state(state);
    decode_records(state, reader, NO_STOP);
}
