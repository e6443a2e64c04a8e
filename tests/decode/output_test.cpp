// Output lines and the pending-word queue, called directly on a queue built by hand.
#include <cstdio>
#include <string>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"
#include "fleetmap/fleetmap.h"

namespace {

using decode_test::BoundFixture;

// Checks which lines come out of the pending-word queue, in what order, and which entries remain
// afterwards. Tests place entries with push, which writes to the queue directly instead of through
// queue_word, then call flush_markers, output_message or pop_word and compare out() and
// state.queue. The helpers word and marker build the two sorts of entry; a marker has the command
// CMD_GAP and is told apart by its status and gap_kind. Since out() returns all output since the
// test began, a test that prints several times must compare the whole or cut off what it has
// already seen.
class OutputTest : public BoundFixture {
protected:
    void push(const Osw& word) {
        ASSERT_LT(state.queue.count, static_cast<std::int16_t>(QUEUE_LIMIT));
        state.queue.entries[state.queue.count++] = word;
    }
    static Osw word(std::uint16_t cmd, std::uint16_t id, std::uint16_t status) { return Osw{cmd, id, status, GAP_NONE, 0}; }
    // The arguments are not in the order of Osw's fields: the ID comes last here but second in the
    // entry. With GAP_NONE the status tells which sort of record without a word it was.
    static Osw marker(std::uint16_t status, std::uint16_t gap_kind, std::uint16_t saved_cmd = 0, std::uint16_t id = 0) {
        return Osw{CMD_GAP, id, status, gap_kind, saved_cmd};
    }
};

TEST_F(OutputTest, TimeStampLine) {
    // Flag word 0xA284 holds 20:20 (saved_cmd 0x28A, minute's low bit in status 0);
    // ID 0x2B6F is 15 November 2001.
    push(marker(STATUS_INDIVIDUAL, GAP_TIME_STAMP, 0x28A, 0x2B6F));
    flush_markers(state);
    EXPECT_EQ(out(), "-- Time stamp: 15 Nov 2001 20:20\n");
    EXPECT_EQ(state.queue.count, 0);
}

TEST_F(OutputTest, TimeStampMonthsOutsideTheCalendarShowQuestionMarks) {
    // The month has four bits, so it can hold 0 and 13 to 15, which name no month. These cases
    // take both sides of each end of the calendar.
    const struct {
        std::uint16_t month;
        const char* name;
    } cases[] = {{0, "???"}, {1, "Jan"}, {12, "Dec"}, {13, "???"}, {15, "???"}};
    std::string expected;
    for (const auto& c : cases) {
        // Day 1, year 1980 + 0, 00:01 (the minute's low bit in status).
        push(marker(STATUS_GROUP, GAP_TIME_STAMP, 0, static_cast<std::uint16_t>((c.month << 5) | 1)));
        expected += std::string("-- Time stamp: 1 ") + c.name + " 1980 00:01\n";
    }
    flush_markers(state);
    EXPECT_EQ(out(), expected);
}

TEST_F(OutputTest, FlushMarkersPrintsIdleAndMarkersUpToTheFirstWord) {
    push(word(CMD_IDLE, 0x02F8, STATUS_GROUP));
    // The STATUS_END marker leaves the queue without printing a line, which is why six entries go
    // but five lines appear.
    push(marker(STATUS_END, GAP_NONE));
    push(marker(STATUS_B, GAP_NONE));
    push(marker(STATUS_F, GAP_NONE, 0, 0x1234));
    push(marker(STATUS_INDIVIDUAL, GAP_OTHER, 0x123));
    push(marker(2, GAP_NONE));  // any other no-word code reads as B
    push(word(0x3B0, 0x0001, STATUS_INDIVIDUAL));
    push(word(CMD_IDLE, 0x02F8, STATUS_INDIVIDUAL));
    flush_markers(state);
    EXPECT_EQ(out(),
              "2F8 G 02F8  Idle\n"
              "-- Record without a word\n"
              "-- Record without a word, its ID kept\n"
              "-- Marker record in the capture\n"
              "-- Record without a word\n");
    // The flush stops at the 3B0 word. The idle word behind it stays queued too, since printing it
    // now would put it ahead of a word that came earlier.
    ASSERT_EQ(state.queue.count, 2);
    EXPECT_EQ(state.queue.entries[0].cmd, 0x3B0);
    EXPECT_EQ(state.queue.entries[1].cmd, CMD_IDLE);
}

TEST_F(OutputTest, TwoWordMessageWithAnIdleWordBetweenItsLines) {
    push(word(CMD_IDLE, 0x02F8, STATUS_INDIVIDUAL));
    push(word(0x308, 0x2A5C, STATUS_GROUP));
    push(word(CMD_IDLE, 0x02F8, STATUS_INDIVIDUAL));
    push(word(0x31D, 0x0007, STATUS_INDIVIDUAL));
    push(word(0x3B0, 0x0001, STATUS_INDIVIDUAL));
    // The 2 counts message words, not queue entries: four entries are taken here, two of them
    // idle. The text goes on the first word's line, the second word is printed bare, and the 3B0
    // word after them is left for the next message.
    output_message(state, nullptr, 2, Text("Two words"));
    EXPECT_EQ(out(),
              "2F8 I 02F8  Idle\n"
              "308 G 2A5C  Two words\n"
              "2F8 I 02F8  Idle\n"
              "31D I 0007\n");
    ASSERT_EQ(state.queue.count, 1);
    EXPECT_EQ(state.queue.entries[0].cmd, 0x3B0);
}

// Each note says what disagreed: the ID and where the map puts it, or the size code
// seen and the one the map gives.
TEST_F(OutputTest, MismatchNoteSaysWhatDisagrees) {
    fleet_map.count = 1;
    // The block covers 0x6000 to 0x7FFF, which is block 3 when IDs are divided into steps of
    // 0x2000. So the IDs starting with 6A lie inside it and those starting with 2A lie in no
    // block.
    fleet_map.blocks[0] = FleetBlock{0x6000, 0x7FFF, 'D', 0, 0xFFE0, 0xFF1F, 0x00E0, 5};
    const struct {
        const char* name;
        std::uint16_t id;
        MismatchReason reason;
        char seen;
        const char* note;  // then the line of the word
    } cases[] = {
        {"expected inside", 0x2A5C, MismatchReason::expected_inside, 0,
         "-- Note: the next line's ID 2A5C should lie in a fleet-map block but lies in none\n"},
        {"expected outside", 0x6A5C, MismatchReason::expected_outside, 0,
         "-- Note: the next line's ID 6A5C should lie outside the fleet map but lies in block 3, size code D\n"},
        {"size code against the block's", 0x6A51, MismatchReason::size_code, 'B',
         "-- Note: the next line's size code is B, the fleet map gives D for block 3\n"},
        {"size code without a block", 0x2A51, MismatchReason::size_code, 'B',
         "-- Note: the next line's size code is B, but the fleet map has no block for its ID\n"},
        {"subfleet number", 0x6A51, MismatchReason::subfleet, 0,
         "-- Note: the next line's subfleet number is unusual for this message, size code D of block 3 may be "
         "wrong\n"},
        {"subfleet number outside every block", 0x2A51, MismatchReason::subfleet, 0,
         "-- Note: the next line's ID 2A51 should lie in a fleet-map block but lies in none\n"},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        push(word(0x3B0, c.id, STATUS_GROUP));
        // Prints nothing yet: the note is held in the state until output_message writes it ahead
        // of the word's line. The size code seen matters for the size_code reason, and the other
        // cases pass 0.
        note_mismatch(state, c.id, c.reason, c.seen);
        output_message(state, nullptr, 1, Text("line"));
        char line[32];
        std::snprintf(line, sizeof line, "3B0 G %04X  line\n", c.id);
        const std::string all = out();
        // The output grows from case to case, so the comparison starts where the previous case
        // ended.
        EXPECT_EQ(all.substr(seen), std::string(c.note) + line);
        seen = all.size();
        // A value of -1 means no note is waiting, so the next message will not repeat this one.
        EXPECT_EQ(state.mismatch_block, -1);
        EXPECT_TRUE(facts.fleet_mismatch_seen);
    }
}

TEST_F(OutputTest, MismatchNoteComesJustBeforeTheLineAndOnlyOnce) {
    fleet_map.count = 1;
    fleet_map.blocks[0] = FleetBlock{0x6000, 0x7FFF, 'B', 0, 0xFFE0, 0xFF1F, 0x00E0, 5};
    RuleRow row{};
    row.cmd_test = 0x3B0;
    row.id_test = KIND_K;  // expects an ID outside every block
    // The row's expectation is tested against the word in the window, while the printed line comes
    // from the queue, so the same word is put in both.
    state.window.cur = word(0x3B0, 0x6A5C, STATUS_GROUP);
    push(word(0x3B0, 0x6A5C, STATUS_GROUP));
    push(word(0x3B0, 0x6A5D, STATUS_GROUP));
    output_message(state, &row, 1, Text("first"));
    // The window still holds 6A5C, which lies inside block 3 as KIND_I expects, so the second
    // message raises no note of its own and must not show the first one's again.
    row.id_test = KIND_I;
    output_message(state, &row, 1, Text("second"));
    EXPECT_EQ(out(),
              "-- Note: the next line's ID 6A5C should lie outside the fleet map but lies in block 3, size code B\n"
              "3B0 G 6A5C  first\n"
              "3B0 G 6A5D  second\n");
    EXPECT_EQ(facts.fleet_mismatch_seen, 1);
}

TEST_F(OutputTest, RawRepeatOfAOneWordMessage) {
    options.raw_repeat = 1;
    push(word(0x3B0, 0x00A5, STATUS_GROUP));
    output_message(state, nullptr, 1, Text("One word"));
    std::string expected = "3B0 G 00A5  One word\n";
    // The ten repeats are bare words: the message text appears on the first line alone.
    for (int i = 0; i < 10; ++i) expected += "3B0 G 00A5\n";
    EXPECT_EQ(out(), expected);
}

TEST_F(OutputTest, RawRepeatOfATwoWordMessageLeavesOutTheIdleLine) {
    options.raw_repeat = 1;
    push(word(0x308, 0x2A5C, STATUS_GROUP));
    push(word(CMD_IDLE, 0x02F8, STATUS_INDIVIDUAL));
    push(word(0x31D, 0x0007, STATUS_INDIVIDUAL));
    output_message(state, nullptr, 2, Text("Two words"));
    std::string expected = "308 G 2A5C  Two words\n2F8 I 02F8  Idle\n31D I 0007\n";
    // Each repeat consists of the message's two words side by side. The idle word that stood
    // between them is printed once, in its place in the log, and is not part of the message.
    for (int i = 0; i < 10; ++i) expected += "308 G 2A5C\n31D I 0007\n";
    EXPECT_EQ(out(), expected);
}

TEST_F(OutputTest, LongMessageTextIsCutAtTheLineBuffer) {
    const std::string text(400, 'z');
    push(word(0x3B0, 0x0001, STATUS_INDIVIDUAL));
    output_message(state, nullptr, 1, Text(text.c_str()));
    const std::string shown = out();
    // The command, the flag, the four ID digits and the spaces take 12 characters, and the cut
    // must leave them whole.
    EXPECT_EQ(shown.compare(0, 12, "3B0 I 0001  "), 0);
    EXPECT_LT(shown.size(), PRINT_BUFFER_SIZE);
    // Cut, but still one whole line.
    EXPECT_EQ(shown.back(), '\n');
    EXPECT_EQ(shown.find('\n'), shown.size() - 1);
}

// The queue's length decides when the decode pass forces a flush, so a quiet run
// takes the entries off the queue just as a full run does.
TEST_F(OutputTest, QuietModePrintsNothingAndEmptiesTheQueueAsAFullRunDoes) {
    options.quiet = 1;
    push(word(CMD_IDLE, 0x1F7F, STATUS_GROUP));
    push(word(0x3B0, 0x0001, STATUS_INDIVIDUAL));
    push(word(0x3B0, 0x0002, STATUS_INDIVIDUAL));
    output_message(state, nullptr, 1, Text("hidden"));
    EXPECT_EQ(out(), "");
    // Both the leading idle word and the one message word are gone, though neither was printed.
    ASSERT_EQ(state.queue.count, 1);
    EXPECT_EQ(state.queue.entries[0].id, 0x0002);
}

TEST_F(OutputTest, RemovingFromAnEmptyQueueIsFatal) {
    // Caught by hand rather than with EXPECT_THROW, so that the exit code can be checked as well.
    try {
        pop_word(state.queue);
        ADD_FAILURE() << "pop_word returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    // The count must not drop to -1, which would make later indexing start before the first entry.
    EXPECT_EQ(state.queue.count, 0);
    // A message with no queued word prints no line made of stale entries.
    state.queue.entries[0] = word(0x3B0, 0x0001, STATUS_INDIVIDUAL);
    try {
        output_message(state, nullptr, 1, Text("stale"));
        ADD_FAILURE() << "output_message returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    EXPECT_EQ(out().find("stale"), std::string::npos);
}

TEST_F(OutputTest, FullQueueTakesNoEleventhEntry) {
    // The forced flush keeps the queue below its limit; should the decoder ever fail
    // at that, the run ends rather than write past the last entry.
    for (std::size_t i = 0; i < QUEUE_LIMIT; ++i) push(word(0x3B0, static_cast<std::uint16_t>(i), STATUS_INDIVIDUAL));
    const Osw extra = word(0x3B0, 0x00FF, STATUS_INDIVIDUAL);
#ifdef NDEBUG
    // With NDEBUG assert does nothing, so the refusal must come from a check that ends the run
    // through exit_program, and the count must stay at the limit.
    EXPECT_THROW(queue_word(state, extra), ProgramExit);
    EXPECT_EQ(state.queue.count, static_cast<std::int16_t>(QUEUE_LIMIT));
#else
    // With assert active the process aborts, so the call runs in a child process and its error
    // text must name QUEUE_LIMIT. The child's queue is its own, so there is no count to check
    // here.
    EXPECT_DEATH(queue_word(state, extra), "QUEUE_LIMIT");
#endif
}

}  // namespace
