// The reading steps of both passes over binary records: unpacking the 4-byte flag
// word, the 6-byte status values, records without a word, and the end.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "input/input.h"
#include "support/temp_fd.h"

namespace {

// Feeds hand-built input through standard input and checks what the two reading steps,
// read_record_decode and read_record_prescan, leave in an Osw slot. The byte helpers build the
// records, the fixture binds them and starts the reader, and the test then calls the steps until
// the result it needs: 0 for a record taken, -1 for the end. The slot belongs to the caller and
// keeps what a step does not write, so many tests load it with odd values first to tell "written"
// from "left alone". To run the second pass over the same bytes, a test seeks the reader back to
// 0.
std::string le16(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Each record is the flag word and then the id, both low byte first: {0xA284, 0x2B6F} becomes 84
// A2 6F 2B. Anything above 16 bits is dropped by le16.
std::string four_byte(std::initializer_list<std::pair<unsigned, unsigned>> records) {
    std::string bytes;
    for (const auto& [flags, id] : records) bytes += le16(flags) + le16(id);
    return bytes;
}

// The test framework builds a new fixture for each test, so an option set in one does not reach
// the next. Without any option set, the reader takes the 4-byte form.
struct RecordsTest : ::testing::Test {
    InputReader reader{};
    Options options;
    std::unique_ptr<BoundHandles> handles;

    // Table tests call this once per row. The reader is initialised after the binding, so a row
    // starts at the beginning of its own input and not where the row before stopped.
    void open_input(const std::string& bytes) {
        handles.reset();  // its end unbinds the handles: before the new binding
        handles = std::make_unique<BoundHandles>(bytes);
        reader_init(reader, HANDLE_STDIN);
    }
};

// Flag word: command in bits 15-6, then G B F T O and an unused bit.
constexpr unsigned flag_word(unsigned cmd, unsigned low_bits) {
    // The command must fit ten bits and low_bits six, since the two are simply ORed:
    // flag_word(0x308, 0x20) is 0xC200 | 0x20 = 0xC220, with G set.
    return (cmd << 6) | low_bits;
}

// The rows fix the order in which the decode pass tests the bits: T (0x04), then O (0x02), then F
// (0x08), then B (0x10). For T and O the command moves to saved_cmd and G still sets the status;
// for F and B the command is dropped.
TEST_F(RecordsTest, FourByteDecodeUnpacking) {
    const struct {
        const char* name;
        unsigned flags;
        unsigned id;
        Osw expected;  // cmd, id, status, gap_kind, saved_cmd
    } cases[] = {
        {"individual word", flag_word(0x308, 0x00), 0x2A5C, {0x308, 0x2A5C, STATUS_INDIVIDUAL, GAP_NONE, 0x777}},
        {"group word", flag_word(0x308, 0x20), 0x2A5C, {0x308, 0x2A5C, STATUS_GROUP, GAP_NONE, 0x777}},
        {"bit 0 is not examined", flag_word(0x3FF, 0x01), 0xFFFF, {0x3FF, 0xFFFF, STATUS_INDIVIDUAL, GAP_NONE, 0x777}},
        {"time stamp", flag_word(0x123, 0x04), 0x4444, {CMD_GAP, 0x4444, STATUS_INDIVIDUAL, GAP_TIME_STAMP, 0x123}},
        {"time stamp wins over F", flag_word(0x123, 0x0C), 0x4444, {CMD_GAP, 0x4444, STATUS_INDIVIDUAL, GAP_TIME_STAMP, 0x123}},
        {"time stamp wins over B and O", flag_word(0x123, 0x16), 0x4444, {CMD_GAP, 0x4444, STATUS_INDIVIDUAL, GAP_TIME_STAMP, 0x123}},
        {"other marker", flag_word(0x0AB, 0x22), 0x5555, {CMD_GAP, 0x5555, STATUS_GROUP, GAP_OTHER, 0x0AB}},
        {"other marker wins over F", flag_word(0x0AB, 0x0A), 0x5555, {CMD_GAP, 0x5555, STATUS_INDIVIDUAL, GAP_OTHER, 0x0AB}},
        {"F keeps the id", flag_word(0x308, 0x08), 0x1234, {CMD_GAP, 0x1234, STATUS_F, GAP_NONE, 0x777}},
        {"F wins over B", flag_word(0x308, 0x18), 0x1234, {CMD_GAP, 0x1234, STATUS_F, GAP_NONE, 0x777}},
        {"B clears the id", flag_word(0x308, 0x30), 0x1234, {CMD_GAP, 0, STATUS_B, GAP_NONE, 0x777}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_input(four_byte({{c.flags, c.id}}));
        // GAP_OTHER is loaded so that a row expecting GAP_NONE proves the field is written. The
        // 0x777 works the other way: it must survive wherever no command is saved.
        Osw slot{0, 0, 0, GAP_OTHER, 0x777};
        ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
        EXPECT_EQ(slot.cmd, c.expected.cmd);
        EXPECT_EQ(slot.id, c.expected.id);
        EXPECT_EQ(slot.status, c.expected.status);
        EXPECT_EQ(slot.gap_kind, c.expected.gap_kind);
        EXPECT_EQ(slot.saved_cmd, c.expected.saved_cmd);
    }
}

// The pre-scan looks at F and B first and takes T and O for ordinary words. Flags 0x0C (T and F)
// therefore give a non-word here, but a time stamp in the decode pass.
TEST_F(RecordsTest, FourBytePrescanUnpacking) {
    const struct {
        const char* name;
        unsigned flags;
        unsigned id;
        std::uint16_t cmd;
        // For a non-word the pre-scan puts CMD_GAP into the id as well, where the decode pass
        // keeps the id under F and clears it under B.
        std::uint16_t slot_id;
        std::uint16_t status;
    } cases[] = {
        {"group word", flag_word(0x308, 0x20), 0x2A5C, 0x308, 0x2A5C, STATUS_GROUP},
        {"time stamp and F: a non-word here", flag_word(0x123, 0x0C), 0x4444, CMD_GAP, CMD_GAP, STATUS_F},
        {"B is taken for F", flag_word(0x308, 0x10), 0x1234, CMD_GAP, CMD_GAP, STATUS_F},
        {"a time stamp enters as a word", flag_word(0x123, 0x24), 0x4444, 0x123, 0x4444, STATUS_GROUP},
        {"an other marker enters as a word", flag_word(0x0AB, 0x02), 0x5555, 0x0AB, 0x5555, STATUS_INDIVIDUAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_input(four_byte({{c.flags, c.id}}));
        // Two different values, so that a write to either field, or a swap of the two, would show.
        Osw slot{0, 0, 0, 0x99, 0x98};
        ASSERT_EQ(read_record_prescan(reader, options, slot), 0);
        EXPECT_EQ(slot.cmd, c.cmd);
        EXPECT_EQ(slot.id, c.slot_id);
        EXPECT_EQ(slot.status, c.status);
        EXPECT_EQ(slot.gap_kind, 0x99);  // never written here
        EXPECT_EQ(slot.saved_cmd, 0x98);
    }
}

// 0xA284 0x2B6F: hour 20, minute 20, 15 November 2001.
TEST_F(RecordsTest, TimeStampFields) {
    // The flag word splits into command 0x28A and low bits 0x04, which is T alone. The command
    // lands in saved_cmd, and the checks below take the time from there and the date from the id.
    open_input(four_byte({{0xA284, 0x2B6F}}));
    Osw slot{};
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    ASSERT_EQ(slot.gap_kind, GAP_TIME_STAMP);
    EXPECT_EQ(slot.saved_cmd >> 5, 20);                          // hour
    // Minutes are held in steps of two, with the status as the odd minute: 0x28A & 0x1F is 10, and
    // G is clear, so 10 * 2 + 0 = 20.
    EXPECT_EQ((slot.saved_cmd & 0x1F) * 2 + slot.status, 20);   // minute
    // 0x2B6F >> 9 is 21, counted from 1980. The next four bits give month 11 and the low five give
    // day 15.
    EXPECT_EQ((slot.id >> 9) + 1980, 2001);
    EXPECT_EQ((slot.id >> 5) & 0x0F, 11);
    EXPECT_EQ(slot.id & 0x1F, 15);
}

TEST_F(RecordsTest, PartialLastRecordIsTheEnd) {
    open_input(four_byte({{flag_word(0x308, 0x20), 0x2A5C}}) + "\x01\x02");
    Osw slot{};
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    // Two bytes are left, too few for a record. The step reports the end and writes the end marker
    // over command and status, while the id still comes from the record before.
    EXPECT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), -1);
    EXPECT_EQ(slot.status, STATUS_END);
    EXPECT_EQ(slot.cmd, CMD_GAP);
    EXPECT_EQ(slot.id, 0x2A5C);  // the dropped bytes reach no field
    // Reading on after the end is allowed and gives the end again.
    EXPECT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), -1);

    reader_seek(reader, 0);
    ASSERT_EQ(read_record_prescan(reader, options, slot), 0);
    // At the end the pre-scan leaves the slot alone, so its caller has to go by the return value:
    // the slot still looks like a valid word.
    Osw before = slot;
    EXPECT_EQ(read_record_prescan(reader, options, slot), -1);
    EXPECT_EQ(slot.cmd, before.cmd);  // no end marker in the pre-scan
    EXPECT_EQ(slot.status, before.status);
}

TEST_F(RecordsTest, EmptyCapture) {
    open_input("");
    // Starts as a plausible word, so the end marker found below must have been written by the
    // decode step.
    Osw slot{0x308, 1, 1, 0, 0};
    EXPECT_EQ(read_record_prescan(reader, options, slot), -1);
    EXPECT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), -1);
    EXPECT_EQ(slot.status, STATUS_END);
    EXPECT_EQ(slot.cmd, CMD_GAP);
}

// Both passes accept a word for status 0 or 1 and make a gap of the other values tried. They
// differ on the command: decode also turns 0x1000 and 0xFFFF into a gap, while 0x7FF passes in
// both.
TEST_F(RecordsTest, SixByteRecords) {
    options.six_byte = true;
    const struct {
        const char* name;
        unsigned cmd, id, status;
        std::uint16_t decode_cmd;
        std::uint16_t prescan_cmd, prescan_id;
    } cases[] = {
        {"individual", 0x308, 0x2A5C, 0, 0x308, 0x308, 0x2A5C},
        {"group", 0x3FF, 0xFFFF, 1, 0x3FF, 0x3FF, 0xFFFF},
        {"status 2 carries no word", 0x308, 0x2A5C, 2, CMD_GAP, CMD_GAP, CMD_GAP},
        {"status B", 0x308, 0x2A5C, 'B', CMD_GAP, CMD_GAP, CMD_GAP},
        {"status E", 0x308, 0x2A5C, 'E', CMD_GAP, CMD_GAP, CMD_GAP},
        {"status 0xFFFF", 0x308, 0x2A5C, 0xFFFF, CMD_GAP, CMD_GAP, CMD_GAP},
        {"the command is not masked", 0x7FF, 0x2A5C, 1, 0x7FF, 0x7FF, 0x2A5C},
        // A marker value as command is no word: left in place it would never leave
        // the output queue. The pre-scan keeps it as it stands.
        {"command 0x1000", 0x1000, 0x2A5C, 0, CMD_GAP, 0x1000, 0x2A5C},
        {"command 0xFFFF", 0xFFFF, 0x2A5C, 1, CMD_GAP, 0xFFFF, 0x2A5C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_input(le16(c.cmd) + le16(c.id) + le16(c.status));
        Osw slot{0, 0, 0, 0x99, 0x98};
        ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
        EXPECT_EQ(slot.cmd, c.decode_cmd);
        EXPECT_EQ(slot.id, c.id);  // left as stored, also without a word
        EXPECT_EQ(slot.status, c.status);
        // In this form the decode step leaves gap_kind and saved_cmd alone, unlike the 4-byte
        // form, which sets gap_kind for each record.
        EXPECT_EQ(slot.gap_kind, 0x99);
        EXPECT_EQ(slot.saved_cmd, 0x98);

        // The slot still holds the decode result, so for a status such as 2 the id must change
        // from 0x2A5C to CMD_GAP.
        reader_seek(reader, 0);
        ASSERT_EQ(read_record_prescan(reader, options, slot), 0);
        EXPECT_EQ(slot.cmd, c.prescan_cmd);
        EXPECT_EQ(slot.id, c.prescan_id);
    }
}

TEST_F(RecordsTest, SixByteRecordsAcrossTheBlockBoundary) {
    options.six_byte = true;
    std::string bytes;
    // The 200 records take 1200 bytes, and 6 divides no power of two, so a block end of that kind
    // falls inside a record: offset 1024 would be 4 bytes into record 170.
    for (unsigned i = 0; i < 200; ++i) bytes += le16(i) + le16(0x1000 + i) + le16(i & 1);
    open_input(bytes + "\x05\x00\x06\x00");  // and 4 bytes of a cut record
    Osw slot{};
    for (unsigned i = 0; i < 200; ++i) {
        ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
        ASSERT_EQ(slot.cmd, i);
        ASSERT_EQ(slot.id, 0x1000 + i);
        ASSERT_EQ(slot.status, i & 1);
        // record_pos is where the record just read begins, not where the next one does: after
        // record 3 it is 18.
        ASSERT_EQ(reader.record_pos, i * 6);
    }
    EXPECT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), -1);
    EXPECT_EQ(slot.status, STATUS_END);
}

// The text option decides the form even when the 6-byte option is given too.
TEST_F(RecordsTest, TextOptionTakesPrecedence) {
    options.text = true;
    options.six_byte = true;
    // Read as a 6-byte record, "G 308 " would give the raw command 0x2047, so the values below can
    // come from the text form alone.
    open_input("G 308 2A5C\n");
    Osw slot{};
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    EXPECT_EQ(slot.cmd, 0x308);
    EXPECT_EQ(slot.id, 0x2A5C);
    EXPECT_EQ(slot.status, STATUS_GROUP);
    EXPECT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), -1);
    EXPECT_EQ(slot.status, STATUS_END);
    EXPECT_EQ(slot.cmd, CMD_GAP);
}

// The fixed-column form can give a command of 0x1000 or more, and its marker line
// carries no word.
TEST_F(RecordsTest, FixedColumnMarkerValuesBecomeGaps) {
    options.text = true;
    options.alt_text = true;
    open_input("2A5C G 1234\nNO-WORD\n2A5C I 3FF\n");
    Osw slot{};
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    // The oversized command becomes a gap but the status stays STATUS_GROUP; the marker line gives
    // STATUS_B. The status is what tells these two gaps apart.
    EXPECT_EQ(slot.cmd, CMD_GAP);
    EXPECT_EQ(slot.status, STATUS_GROUP);
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    EXPECT_EQ(slot.cmd, CMD_GAP);
    EXPECT_EQ(slot.status, STATUS_B);
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    EXPECT_EQ(slot.cmd, 0x3FF);
    EXPECT_EQ(slot.status, STATUS_INDIVIDUAL);

    reader_seek(reader, 0);
    ASSERT_EQ(read_record_prescan(reader, options, slot), 0);
    EXPECT_EQ(slot.cmd, 0x1234);  // the pre-scan's step keeps it
    ASSERT_EQ(read_record_prescan(reader, options, slot), 0);
    // The marker line itself sets just the status; the pre-scan's step then fills command and id
    // with CMD_GAP, as it does for binary non-words.
    EXPECT_EQ(slot.cmd, CMD_GAP);
    EXPECT_EQ(slot.id, CMD_GAP);
}

}  // namespace
