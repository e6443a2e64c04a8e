// The two text forms: which lines are taken and what each field receives, the
// marker line, lines cut short, and the echo that applies outside the pre-scan.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "input/input.h"
#include "support/temp_fd.h"

namespace {

struct TextReadersTest : ::testing::Test {
    InputReader reader{};
    Options options;
    std::unique_ptr<BoundHandles> handles;

    void SetUp() override { options.text = true; }
    // Where the lines go: standard output with the echo option, else nowhere.
    int echo() const { return options.echo ? HANDLE_STDOUT : NO_ECHO; }
    int read_text(Osw& slot) { return read_text_osw(reader, options, echo(), slot); }
    int read_alt_text(Osw& slot) { return read_alt_text_osw(reader, echo(), slot); }
    void open_input(const std::string& text) {
        handles.reset();  // its end unbinds the handles: before the new binding
        handles = std::make_unique<BoundHandles>(text);
        reader_init(reader, HANDLE_STDIN);
    }
};

struct LineCase {
    const char* line;
    int result;  // 0 taken, -1 skipped (the end follows)
    std::uint16_t cmd, id, status;
};

// The slot starts as the previous word left it: fields without a token keep that.
constexpr Osw previous_word{0x111, 0x2222, STATUS_GROUP, 0, 0};

template <typename Read>
void expect_line(const LineCase& c, Read read) {
    SCOPED_TRACE(c.line);
    Osw slot = previous_word;
    ASSERT_EQ(read(slot), c.result);
    if (c.result != 0) return;
    EXPECT_EQ(slot.cmd, c.cmd);
    EXPECT_EQ(slot.id, c.id);
    EXPECT_EQ(slot.status, c.status);
    EXPECT_EQ(read(slot), -1);
}

TEST_F(TextReadersTest, ThreeTokenForm) {
    const LineCase cases[] = {
        {"G 308 2A5C", 0, 0x308, 0x2A5C, STATUS_GROUP},
        {"2A5C 308 G", 0, 0x308, 0x2A5C, STATUS_GROUP},
        {"  I\t308   2a5c  ", 0, 0x308, 0x2A5C, STATUS_INDIVIDUAL},
        {"g 308 2A5C", 0, 0x308, 0x2A5C, STATUS_INDIVIDUAL},       // only upper-case G is a group
        {"308 30B 2A5C", 0, 0x308, 0x2A5C, STATUS_GROUP},          // first of the two wins; status kept
        {"I 3ZZ 2A5C", 0, 0x003, 0x2A5C, STATUS_INDIVIDUAL},       // the digits before the parse stopped
        {"I ZZZ 2A5C", 0, 0x000, 0x2A5C, STATUS_INDIVIDUAL},       // no digit at all
        {"I 308 TOOLONG", 0, 0x308, 0x2222, STATUS_INDIVIDUAL},    // a length that sets nothing
        {"G FFF FFFF", 0, 0xFFF, 0xFFFF, STATUS_GROUP},
        {"G 308", -1, 0, 0, 0},                                    // two tokens
        {"308 2A5C G X", -1, 0, 0, 0},                             // four tokens
        {"", -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        open_input(std::string(c.line) + "\n");
        expect_line(c, [this](Osw& slot) { return read_text(slot); });
    }
}

TEST_F(TextReadersTest, FixedColumnForm) {
    options.alt_text = true;
    const LineCase cases[] = {
        {"2A5C G 308", 0, 0x308, 0x2A5C, STATUS_GROUP},
        {"   2A5C I 308 extra", 0, 0x308, 0x2A5C, STATUS_INDIVIDUAL},  // columns count from the first non-blank
        {"5C   G    308", 0, 0x308, 0x005C, STATUS_GROUP},             // short ID; blanks before the command
        {"0A5C1G 308 X", 0, 0x308, 0xA5C1, STATUS_GROUP},              // a leading zero is not significant
        {"2A5C G 1000", 0, 0x1000, 0x2A5C, STATUS_GROUP},              // four-digit command: a marker value
        {"2A5C GX308 Y", 0, 0x308, 0x2A5C, STATUS_GROUP},              // column 7 may hold anything
        {"2A5C g 308", -1, 0, 0, 0},                                   // lower-case letter
        {"1A5C1G 308 X", -1, 0, 0, 0},                                 // five significant ID digits
        {"2A5C X 308", -1, 0, 0, 0},                                   // neither G nor I in column 6
        {"2A5C G", -1, 0, 0, 0},                                       // two tokens
        {"ZZZZ G 308", -1, 0, 0, 0},                                   // no ID digit
        {"2A5C G ZZZ", -1, 0, 0, 0},                                   // no command digit
        {"2A5C G 12345", -1, 0, 0, 0},                                 // five command digits
        // Three tokens and a group letter, but the line ends before column 8.
        {"2A 5 G", -1, 0, 0, 0},
        {"2A 5 IX", -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        open_input(std::string(c.line) + "\n");
        expect_line(c, [this](Osw& slot) { return read_alt_text(slot); });
        // read_text_osw hands the call over when the fixed-column option is set.
        open_input(std::string(c.line) + "\n");
        expect_line(c, [this](Osw& slot) { return read_text(slot); });
    }
}

// A line passed over leaves the slot as it was, but for one whose command does not
// parse: its ID is written by then. The marker line after each shows what is left.
TEST_F(TextReadersTest, SkippedFixedColumnLinesLeaveTheSlot) {
    options.alt_text = true;
    const struct {
        const char* line;
        std::uint16_t id;
    } cases[] = {
        {"2A 5 IX", previous_word.id},       // ends before the command column
        {"2A5C g 308", previous_word.id},    // no group letter
        {"1A5C1G 308 X", previous_word.id},  // five ID digits
        {"2A5C G ZZZ", 0x2A5C},              // the ID taken before the command failed
        {"2A5C G 12345", 0x2A5C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        open_input(std::string(c.line) + "\nNO-WORD\n");
        Osw slot = previous_word;
        ASSERT_EQ(read_alt_text(slot), 0);
        EXPECT_EQ(slot.status, STATUS_B);
        EXPECT_EQ(slot.id, c.id);
        EXPECT_EQ(slot.cmd, previous_word.cmd);
    }
}

TEST_F(TextReadersTest, FixedColumnMarkerLine) {
    options.alt_text = true;
    open_input("  NO-WORD seen here\nNO-WOR\nno-word x y\nNO-WORD\n");
    Osw slot = previous_word;
    ASSERT_EQ(read_alt_text(slot), 0);
    EXPECT_EQ(slot.status, STATUS_B);
    EXPECT_EQ(slot.cmd, previous_word.cmd);  // not written
    EXPECT_EQ(slot.id, previous_word.id);
    // "NO-WOR" is too short and "no-word" is in the wrong case: skipped. The last
    // line is the prefix alone.
    slot = previous_word;
    ASSERT_EQ(read_alt_text(slot), 0);
    EXPECT_EQ(slot.status, STATUS_B);
    EXPECT_EQ(reader.record_pos, 39);
    EXPECT_EQ(read_alt_text(slot), -1);
}

// A short line after a long one must not match the stale bytes behind its end.
TEST_F(TextReadersTest, ShortLineAfterALongOneReadsNothingStale) {
    options.alt_text = true;
    open_input("NO-WORD\nNO-W\n2A5C G 308 more text\n2A 5 G\n");
    Osw slot{};
    ASSERT_EQ(read_alt_text(slot), 0);
    EXPECT_EQ(slot.status, STATUS_B);
    slot = Osw{};
    ASSERT_EQ(read_alt_text(slot), 0);  // NO-W is skipped
    EXPECT_EQ(slot.cmd, 0x308);
    EXPECT_EQ(slot.status, STATUS_GROUP);
    // "2A 5 G" ends before the command column, where the line before had "308".
    EXPECT_EQ(read_alt_text(slot), -1);
}

TEST_F(TextReadersTest, SkippedLinesAreReadPastToTheNextWord) {
    open_input("header line of the capture\nG 308\r\n\r\nI 30B 0010\r\nlast line without LF");
    Osw slot{};
    ASSERT_EQ(read_text(slot), 0);
    EXPECT_EQ(slot.cmd, 0x30B);
    EXPECT_EQ(slot.id, 0x0010);
    EXPECT_EQ(slot.status, STATUS_INDIVIDUAL);
    EXPECT_EQ(reader.record_pos, 36);
    EXPECT_EQ(read_text(slot), -1);
}

// A line longer than 127 characters is cut, and the rest counts as a line of its own.
TEST_F(TextReadersTest, LongLineComesInPieces) {
    open_input(std::string(127, 'x') + " G 308 2A5C\n");
    Osw slot{};
    ASSERT_EQ(read_text(slot), 0);
    EXPECT_EQ(slot.cmd, 0x308);
    EXPECT_EQ(slot.id, 0x2A5C);
    EXPECT_EQ(reader.record_pos, 127);
}

TEST_F(TextReadersTest, EchoOnlyOutsideThePrescan) {
    options.echo = true;
    const std::string input = "comment\r\nG 308 2A5C\n";
    Osw slot{};

    // The pre-scan's reading step.
    open_input(input);
    ASSERT_EQ(read_record_prescan(reader, options, slot), 0);
    EXPECT_EQ(handles->output(), "");

    // The decode pass's.
    open_input(input);
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), -1);
    EXPECT_EQ(handles->output(), "comment\r\nG 308 2A5C\r\n");  // the skipped line too

    options.echo = false;
    open_input(input);
    ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    EXPECT_EQ(handles->output(), "");
}

// An echoed line is outside text: a first byte that looks like a stored text's
// header is written as it stands, never descrambled.
// Bytes from A0h up stand for themselves; a C1 control would drive some terminals.
TEST_F(TextReadersTest, EchoWritesTheLineAsReadWithControlsShown) {
    options.echo = true;
    options.alt_text = true;
    open_input("   \x85\x41\x42\xE9 odd\tline\x1B[2J\n");
    Osw slot{};
    EXPECT_EQ(read_alt_text(slot), -1);
    EXPECT_EQ(handles->output(), "   \\x85AB\xE9 odd\tline^[[2J\r\n");
}

}  // namespace
