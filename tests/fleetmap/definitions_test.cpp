// Fleet-map definitions: the masks of every size letter, the block and range
// tokens with their bounds, the presets, the 99-character cut, and every error
// with the token number it names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fleetmap/fleetmap.h"
#include "platform/platform.h"
#include "support/temp_fd.h"

namespace {

struct Parsed {
    int code;         // parse_fleet_map's result: 0, or 1 after an error
    std::string out;  // the error as "token N: reason", or what went to standard output
};

// What the latest parse defined, and its definition text afterwards.
FleetMap fleet_map;
// Kept outside parse because the parser edits its text in place, and a test can then look at what
// it left behind.
char fleet_line[FLEET_LINE_SIZE];

// Parses one definition into a fresh map, its output caught in a file.
Parsed parse(const std::string& definition) {
    // Fresh descriptors for each call, so one definition's output cannot show up in the result of
    // the next.
    const int in = temp_fd_holding("");
    const int out = temp_fd_holding("");
    const int err = temp_fd_holding("");
    platform_bind_for_test(in, out, err, "", "/nonexistent/");
    platform_reset_state();
    // Blocks are added behind those already counted, so a map left from an earlier call would
    // spoil count and the block positions.
    fleet_map = FleetMap{};
    std::snprintf(fleet_line, sizeof fleet_line, "%s", definition.c_str());
    Parsed parsed{0, ""};
    FleetMapError error;
    parsed.code = parse_fleet_map(fleet_line, fleet_map, error);
    // Output still held in the buffer has to reach the file before the file is read back.
    output_flush();
    parsed.out = temp_fd_contents(out);
    // The error is appended to the captured output, so a test that compares the whole string also
    // proves that nothing was printed besides.
    if (parsed.code != 0) parsed.out += "token " + std::to_string(error.token) + ": " + error.reason.str();
    close(in);
    close(out);
    close(err);
    return parsed;
}

struct Expected {
    std::uint16_t low_id, high_id;
    char letter;
    std::uint16_t fleet_subfleet_mask, fleet_member_mask, subfleet_mask, subfleet_shift;
};

// Leaves size_kind out; the test of the size letters checks that field itself. The letter is cast
// because the block stores it as a 16-bit number.
void expect_block(const FleetBlock& block, const Expected& e) {
    EXPECT_EQ(block.low_id, e.low_id);
    EXPECT_EQ(block.high_id, e.high_id);
    EXPECT_EQ(block.size_letter, static_cast<std::uint16_t>(e.letter));
    EXPECT_EQ(block.fleet_subfleet_mask, e.fleet_subfleet_mask);
    EXPECT_EQ(block.fleet_member_mask, e.fleet_member_mask);
    EXPECT_EQ(block.subfleet_mask, e.subfleet_mask);
    EXPECT_EQ(block.subfleet_shift, e.subfleet_shift);
}

// The masks of every usable letter, as the size-code table gives them.
constexpr Expected letter_masks[] = {
    {0, 0xFFFF, 'A', 0xFFF0, 0xFFCF, 0x0030, 4},  {0, 0xFFFF, 'B', 0xFFC0, 0xFE3F, 0x01C0, 6},
    {0, 0xFFFF, 'C', 0xFF80, 0xFC7F, 0x0380, 7},  {0, 0xFFFF, 'D', 0xFE00, 0xE1FF, 0x1E00, 9},
    {0, 0xFFFF, 'E', 0xFFE0, 0xFF9F, 0x0060, 5},  {0, 0xFFFF, 'F', 0xFFE0, 0xFF1F, 0x00E0, 5},
    {0, 0xFFFF, 'G', 0xFFC0, 0xFF3F, 0x00C0, 6},  {0, 0xFFFF, 'H', 0xFF80, 0xFE7F, 0x0180, 7},
    {0, 0xFFFF, 'I', 0xFF00, 0xFCFF, 0x0300, 8},  {0, 0xFFFF, 'J', 0xFF00, 0xF8FF, 0x0700, 8},
    {0, 0xFFFF, 'K', 0xFF00, 0xF0FF, 0x0F00, 8},  {0, 0xFFFF, 'M', 0xFC00, 0xC3FF, 0x3C00, 10},
    {0, 0xFFFF, 'O', 0xF800, 0x87FF, 0x7800, 11}, {0, 0xFFFF, 'Q', 0xF000, 0x0FFF, 0xF000, 12},
};

// In each row the three masks follow from one bit field. For D the subfleet bits are 0x1E00 from
// bit 9 up: 0xFE00 keeps bit 9 and everything above it, and 0xE1FF is the complement of 0x1E00.
TEST(FleetDefinition, EveryUsableLetterGivesTheMasksOfItsRow) {
    for (const Expected& e : letter_masks) {
        SCOPED_TRACE(e.letter);
        // A written-out range gives every letter the same span. A block token would not do, as its
        // end depends on the letter.
        const std::string definition = std::string("0-FFFF=") + e.letter;
        const Parsed parsed = parse(definition);
        ASSERT_EQ(parsed.code, 0) << parsed.out;
        ASSERT_EQ(fleet_map.count, 1);
        // The kind is the power of two by which a block token's span grows from 0x2000: M covers
        // 0x4000 IDs, O 0x8000 and Q 0x10000.
        EXPECT_EQ(fleet_map.blocks[0].size_kind, e.letter == 'M' ? 1 : e.letter == 'O' ? 2 : e.letter == 'Q' ? 3 : 0);
        expect_block(fleet_map.blocks[0], e);
    }
}

TEST(FleetDefinition, AcceptedDefinitionsDefineTheirRanges) {
    // For a block token the last ID is the start plus the span less one: B6=M gives 0xC000 +
    // 0x4000 - 1 = 0xFFFF. An explicit range is not widened or aligned to its letter, as
    // 1234-1234=D shows.
    const struct {
        const char* definition;
        std::uint16_t low_id, high_id;
        char letter;
    } cases[] = {
        {"b0=a", 0x0000, 0x1FFF, 'A'},               // upper-cased first
        {"B0=Q", 0x0000, 0xFFFF, 'Q'},               // the 16-bit span of Q wraps to 0
        {"B6=M", 0xC000, 0xFFFF, 'M'},               // ends exactly at FFFF
        {"B4=O", 0x8000, 0xFFFF, 'O'},
        {"B7=K", 0xE000, 0xFFFF, 'K'},
        {"2000-2FFF=A", 0x2000, 0x2FFF, 'A'},        // a range is taken as given
        {"00002000-00002FFF=A", 0x2000, 0x2FFF, 'A'}, // leading zeros are not significant
        {"1234-1234=D", 0x1234, 0x1234, 'D'},        // first equal to last
        {"  ,, B3=D ,", 0x6000, 0x7FFF, 'D'},        // commas count as blanks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        const Parsed parsed = parse(c.definition);
        ASSERT_EQ(parsed.code, 0) << parsed.out;
        // An accepted definition prints nothing.
        EXPECT_EQ(parsed.out, "");
        ASSERT_EQ(fleet_map.count, 1);
        EXPECT_EQ(fleet_map.blocks[0].low_id, c.low_id);
        EXPECT_EQ(fleet_map.blocks[0].high_id, c.high_id);
        EXPECT_EQ(fleet_map.blocks[0].size_letter, static_cast<std::uint16_t>(c.letter));
    }
}

TEST(FleetDefinition, CommasAndBlanksSeparateTheSameTokens) {
    for (const char* definition : {"B0=A,B1=D", "B0=A B1=D", "B0=A\tB1=D", " B0=A , B1=D "}) {
        SCOPED_TRACE(definition);
        // Also pins that blocks are stored in the order of their tokens, which matters because a
        // later block wins where two overlap.
        ASSERT_EQ(parse(definition).code, 0);
        ASSERT_EQ(fleet_map.count, 2);
        expect_block(fleet_map.blocks[0], {0x0000, 0x1FFF, 'A', 0xFFF0, 0xFFCF, 0x0030, 4});
        expect_block(fleet_map.blocks[1], {0x2000, 0x3FFF, 'D', 0xFE00, 0xE1FF, 0x1E00, 9});
    }
}

// A line without tokens is a success with an empty map, not an error.
TEST(FleetDefinition, BlanksAndCommasAloneDefineNoBlock) {
    const Parsed parsed = parse(" , ,, ");
    EXPECT_EQ(parsed.code, 0);
    EXPECT_EQ(fleet_map.count, 0);
}

TEST(FleetDefinition, EightTokensAreTheLimit) {
    const Parsed parsed = parse("B0=A B1=A B2=A B3=A B4=A B5=A B6=A B7=A");
    ASSERT_EQ(parsed.code, 0) << parsed.out;
    EXPECT_EQ(fleet_map.count, 8);
    // Block n starts at n << 13, so the eighth token begins at 7 << 13 = 0xE000.
    EXPECT_EQ(fleet_map.blocks[7].low_id, 0xE000);
}

TEST(FleetDefinition, ErrorsNameTheirTokenAndReason) {
    // Several cases fix the order of the checks. B7=M fails since 0xE000 + 0x4000 passes the end
    // of the ID space. XXXX as ninth token is reported as one too many and not as a bad block, so
    // the count is checked before the content. A range bound with five significant digits is
    // refused and not truncated. A preset has to stand alone: a block token after its number makes
    // the number bad.
    const struct {
        const char* definition;
        int token;
        const char* reason;
    } cases[] = {
        {"B1=Q", 1, "block runs past ID FFFF"},
        {"B7=M", 1, "block runs past ID FFFF"},
        {"B5=O", 1, "block runs past ID FFFF"},
        {"B1=QX", 1, "block runs past ID FFFF"},  // the span is checked before the tail
        {"3000-2FFF=A", 1, "bad ID range"},
        {"12345-2FFF=A", 1, "bad ID range"},
        {"2000-12345=A", 1, "bad ID range"},
        {"-2FFF=A", 1, "bad ID range"},
        {"2000-=A", 1, "bad ID range"},
        {"B8=A", 1, "bad block (B0 to B7)"},
        {"X0=A", 1, "bad block (B0 to B7)"},
        {"B", 1, "bad block (B0 to B7)"},
        {"B0=A \x80\xFF", 2, "bad block (B0 to B7)"},  // binary junk is just a bad token
        {"B0A", 1, "missing '=' after the range"},
        {"2000-2FFF", 1, "missing '=' after the range"},
        {"2000-2FFFX=A", 1, "missing '=' after the range"},
        {"B0=L", 1, "bad size code"},
        {"B0=N", 1, "bad size code"},
        {"B0=P", 1, "bad size code"},
        {"B0=R", 1, "bad size code"},
        {"B0=", 1, "bad size code"},
        {"B0=@", 1, "bad size code"},
        {"B0=AX", 1, "text after the size code"},
        {"B0=A B1=D 2000-2FFF=AB", 3, "text after the size code"},
        {"B0=A B1=A B2=A B3=A B4=A B5=A B6=A B7=A B0=A", 9, "more than 8 tokens"},
        {"B0=A B1=A B2=A B3=A B4=A B5=A B6=A B7=A XXXX", 9, "more than 8 tokens"},
        {"PRE 0", 1, "bad preset number"},
        {"PRE 17", 1, "bad preset number"},
        {"PRE", 1, "bad preset number"},
        {"PRE X", 1, "bad preset number"},
        {"PRE 8 B0=A", 1, "bad preset number"},
        {"PRE 8X", 1, "bad preset number"},
        {"PRE 65536", 1, "bad preset number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        const Parsed parsed = parse(c.definition);
        EXPECT_EQ(parsed.code, 1);
        // Compares the whole text, so the token number, the reason and the absence of other output
        // are checked together.
        EXPECT_EQ(parsed.out, "token " + std::to_string(c.token) + ": " + c.reason);
    }
}

// Presets 1 to 16, one letter per block B0..B7, '-' for an undefined block.
constexpr const char* preset_rows[] = {
    "KKKKKKKK", "DDDDDDDD", "DDDDDDM-", "M-DDDDDD", "DDM-DDDD", "CJDDM-M-", "JJKDDDDD", "AABBCCDD",
    "DD------", "------DD", "D-------", "-------D", "CCKDD---", "DCJDDDM-", "DDDKK-M-", "CJJK--M-",
};

TEST(FleetDefinition, PresetsDefineTheirBlocksFromB7DownToB0) {
    for (int number = 1; number <= 16; ++number) {
        SCOPED_TRACE(number);
        const Parsed parsed = parse("pre " + std::to_string(number));
        ASSERT_EQ(parsed.code, 0) << parsed.out;
        const char* row = preset_rows[number - 1];
        // Counts the blocks defined so far and moves on only past a letter, since a dash takes no
        // place in the map. Preset 3 has a dash for B7, so its first block is B6=M at 0xC000. That
        // M spans two blocks and thereby covers B7 as well.
        std::size_t k = 0;
        for (int block = 7; block >= 0; --block) {
            if (row[block] == '-') continue;
            // Stops the test before a block beyond count is looked at.
            ASSERT_LT(k, fleet_map.count);
            EXPECT_EQ(fleet_map.blocks[k].low_id, block << 13);
            EXPECT_EQ(fleet_map.blocks[k].size_letter, static_cast<std::uint16_t>(row[block]));
            ++k;
        }
        // Catches blocks defined in excess of the row's letters.
        EXPECT_EQ(fleet_map.count, k);
    }
}

TEST(FleetDefinition, PresetEightListsItsBlocksInOrder) {
    ASSERT_EQ(parse("PRE 8").code, 0);
    // Preset 8 reads AABBCCDD from B0 up, so from B7 down the letters come reversed; the first
    // block starts at 7 << 13 = 0xE000.
    const char order[] = "DDCCBBAA";
    ASSERT_EQ(fleet_map.count, 8);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(fleet_map.blocks[k].low_id, (7 - k) << 13);
        EXPECT_EQ(fleet_map.blocks[k].size_letter, static_cast<std::uint16_t>(order[k]));
    }
}

TEST(FleetDefinition, PresetNumberMayStandCloseOrAmongBlanks) {
    // The blank after PRE is optional, tabs and commas count as blanks, and 08 is read as decimal
    // 8.
    for (const char* definition : {"PRE8", "PRE 8 ", "  PRE\t8", "PRE 08", ",PRE 8,"}) {
        SCOPED_TRACE(definition);
        const Parsed parsed = parse(definition);
        EXPECT_EQ(parsed.code, 0) << parsed.out;
        EXPECT_EQ(fleet_map.count, 8);
    }
}

TEST(FleetDefinition, ExpandPresetWritesBlockTokens) {
    // The expansion overwrites the text in its own buffer, so the array has to be larger than the
    // preset text: a preset with eight blocks takes 40 characters at five per token.
    char copy[100] = "PRE 12";
    ASSERT_EQ(expand_preset(copy, sizeof copy), 0);
    // The blank after the last token stays; the parser skips it like any other.
    EXPECT_STREQ(copy, "B7=D ");
    char malformed[100] = "PRE 17";
    EXPECT_EQ(expand_preset(malformed, sizeof malformed), 1);
    char short_text[100] = "PR";  // shorter than the prefix: refused, nothing read past it
    EXPECT_EQ(expand_preset(short_text, sizeof short_text), 1);
}

TEST(FleetDefinition, OnlyTheFirst99CharactersAreRead) {
    // B1=A ends exactly at the 99th character: kept; the 100th character is cut.
    const std::string kept = "B0=A" + std::string(91, ' ') + "B1=A" + "X B2=Q";
    // 4 + 91 + 4 = 99 characters come before the X. Were the X read, the second token would be
    // B1=AX and fail for text after the size code.
    Parsed parsed = parse(kept);
    ASSERT_EQ(parsed.code, 0) << parsed.out;
    EXPECT_EQ(fleet_map.count, 2);

    // One place further right, the cut falls inside the token.
    const std::string cut = "B0=A" + std::string(92, ' ') + "B1=A";
    // With 92 blanks the letter A becomes the 100th character, which leaves "B1=" and so a missing
    // size code in token 2.
    parsed = parse(cut);
    EXPECT_EQ(parsed.code, 1);
    EXPECT_EQ(parsed.out, "token 2: bad size code");

    // Tokens beyond the cut, even bad ones, are never seen.
    parsed = parse("B0=A" + std::string(200, ' ') + "B9=Z junk");
    EXPECT_EQ(parsed.code, 0) << parsed.out;
    EXPECT_EQ(fleet_map.count, 1);
}

TEST(FleetDefinition, ParsingUpperCasesTheLineInPlace) {
    ASSERT_EQ(parse("b0=a,b1=d").code, 0);
    // The comma is still there: separators are skipped, not overwritten, and the change of case is
    // the one edit to this text.
    EXPECT_STREQ(fleet_line, "B0=A,B1=D");
}

}  // namespace
