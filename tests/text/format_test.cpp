// The formatter and the number conversions: every directive and flag, the 64-bit
// path, the cut at the buffer's capacity, and formats that make no sense.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text/text.h"

namespace {

// One stored argument and one stored format, so that the tests cover both ways a stored text can
// enter the formatter.
STORED_TEXT auto txt_unit = scramble_text("unit");
STORED_TEXT auto fmt_stored = scramble_text("%u %s%3p");

class Format : public ::testing::Test {
protected:
    // Stored texts are used by several tests here, so the store is made ready before each one and
    // no test depends on another having run.
    void SetUp() override { text_store_prepare(); }
};

// The count is kept apart from the array so that a case can pass fewer arguments than its format
// asks for.
struct Case {
    const char* format;
    FmtArg args[3];
    std::size_t count;
    const char* expected;
};

void check(const Case& c) {
    SCOPED_TRACE(c.format);
    char out[256];
    const std::size_t written = format_text(out, sizeof out, c.format, c.args, c.count);
    EXPECT_STREQ(out, c.expected);
    // The returned length includes the terminator: "ab" reports 3.
    EXPECT_EQ(written, std::strlen(c.expected) + 1);
}

TEST_F(Format, NumbersWithGroupingPrecisionAndWidth) {
    // A precision on l does not round, it places the point inside a whole number: 523 with .2 is
    // 5.23, and 5 is filled up to 0.05. Grouping applies to the digits before the point only. A
    // capital letter moves the fill to the right. Zero fill goes before the sign, so -5 in width 5
    // is 000-5.
    const Case cases[] = {
        {"%,l", {arg_i32(1234567)}, 1, "1,234,567"},
        {"%,l", {arg_i32(123)}, 1, "123"},
        {"%,l", {arg_i32(-1234)}, 1, "-1,234"},
        {"%,l", {arg_i32(123456)}, 1, "123,456"},
        {"%.2l", {arg_i32(523)}, 1, "5.23"},
        {"%.2l", {arg_i32(5)}, 1, "0.05"},
        {"%.2l", {arg_i32(-5)}, 1, "-0.05"},
        {"%.3l", {arg_i32(0)}, 1, "0.000"},
        {"%,.2l", {arg_i32(123456)}, 1, "1,234.56"},
        {"%,.2l", {arg_i32(-12345678)}, 1, "-123,456.78"},
        {"%6.2l", {arg_i32(523)}, 1, "  5.23"},
        {"%6.2L", {arg_i32(523)}, 1, "5.23  "},
        {"%5.l", {arg_i32(7)}, 1, "0.00007"},  // width 5 and precision 5
        {"%5u", {arg_u16(42)}, 1, "   42"},
        {"%5U", {arg_u16(42)}, 1, "42   "},
        {"%05u", {arg_u16(42)}, 1, "00042"},
        {"%05i", {arg_u16(static_cast<std::uint16_t>(-5))}, 1, "000-5"},
        {"%1u", {arg_u16(12345)}, 1, "12345"},
        {"%*u", {arg_u16(4), arg_u16(7)}, 2, "   7"},
        {"%i", {arg_u16(0xFFFF)}, 1, "-1"},
        {"%i", {arg_u16(0x8000)}, 1, "-32768"},
        {"%u", {arg_u16(65535)}, 1, "65535"},
        {"%x", {arg_u16(0xBEEF)}, 1, "BEEF"},
        {"%03x", {arg_u16(0xA)}, 1, "00A"},
        {"%x", {arg_u16(0)}, 1, "0"},
        {"%b", {arg_u16(5)}, 1, "101"},
        {"%,b", {arg_u16(0xFFFF)}, 1, "1,111,111,111,111,111"},
        {"%l", {arg_u16(65535)}, 1, "65535"},  // a 16-bit word to l is unsigned
        {"%l", {arg_i32(std::numeric_limits<std::int32_t>::min())}, 1, "-2147483648"},
        // Numbers for b i u x take the low 16 bits of a wider argument.
        {"%u %x", {arg_i32(0x12345), arg_i64(0x1FFFF)}, 2, "9029 FFFF"},
    };
    for (const auto& c : cases) check(c);
}

TEST_F(Format, WideNumbersPrintLikeTheirThirtyTwoBitForm) {
    // These values need more than 32 bits, apart from 8300, which shows that a small number in a
    // wide argument gets its point in the same place.
    const Case cases[] = {
        {"%,l", {arg_i64(2490000000)}, 1, "2,490,000,000"},
        {"%.2l", {arg_i64(8300)}, 1, "83.00"},
        {"%,.2l", {arg_i64(-987654321012)}, 1, "-9,876,543,210.12"},
        {"%l", {arg_i64(std::numeric_limits<std::int64_t>::min())}, 1, "-9223372036854775808"},
        {"%,l", {arg_i64(std::numeric_limits<std::int64_t>::max())}, 1, "9,223,372,036,854,775,807"},
    };
    for (const auto& c : cases) check(c);

    // Each value goes through the same format as a 32-bit and as a 64-bit argument, and the texts
    // must agree. This holds for %u too, which takes the low 16 bits of either: -123456 gives 7616
    // both ways.
    const char* formats[] = {"%l", "%,l", "%.2l", "%,.2l", "%012,l", "%9.3L", "%u%3p"};
    // The smallest value is written as a difference because 2147483648 does not fit an int before
    // the minus is applied.
    const std::int32_t values[] = {0, 1, -1, 5, -5, 999, 1000, 8300, -123456, 2147483647, -2147483647 - 1};
    for (const char* f : formats) {
        for (std::int32_t v : values) {
            SCOPED_TRACE(std::string(f) + " " + std::to_string(v));
            char narrow[64];
            char wide[64];
            format_into(narrow, sizeof narrow, f, arg_i32(v));
            format_into(wide, sizeof wide, f, arg_i64(v));
            EXPECT_STREQ(narrow, wide);
        }
    }
}

TEST_F(Format, TextsCharactersAndOtherDirectives) {
    // Sized by the stored format, whose text is longer than the one copied in below. A longer text
    // there would need a larger buffer.
    char scrambled_copy[sizeof fmt_stored.bytes];
    // A directive that meets the wrong kind of argument prints an empty text, while an unknown
    // letter prints a question mark and leaves the argument for the next directive: in "%q%u" the
    // 5 still reaches %u. Width applies to that question mark as well.
    const Case cases[] = {
        {"%s", {arg_char('\a')}, 1, "\a"},
        {"[%s]", {arg_char('\0')}, 1, "[]"},
        {"%3s", {arg_char('A')}, 1, "  A"},
        {"%3S|", {arg_char('A')}, 1, "A  |"},
        {"%s!", {arg_text("plain")}, 1, "plain!"},
        {"%6s", {arg_text(txt_unit)}, 1, "  unit"},
        {"[%s]", {arg_u16(65)}, 1, "[]"},  // a number to s prints nothing
        {"%q%u", {arg_u16(5)}, 1, "?5"},   // takes no argument
        {"%3q", {}, 0, "  ?"},
        {"100%%", {}, 0, "100%"},
        {"%%u", {arg_u16(1)}, 1, "%u"},
        {"plain text", {}, 0, "plain text"},
        {"", {}, 0, ""},
        {"%f", {arg_far("far\x85")}, 1, "far\x85"},
        {"[%f]", {arg_far(nullptr)}, 1, "[]"},
        {"[%f]", {arg_text("x")}, 1, "[]"},
    };
    for (const auto& c : cases) check(c);

    // A far text is copied as it stands, even when it holds scrambled bytes.
    auto stored = scramble_text("hidden");
    // The expected bytes are copied before the formatter sees the source, so a change made in
    // place would show up in the comparison.
    std::memcpy(scrambled_copy, stored.bytes, sizeof stored.bytes);
    char out[32];
    format_into(out, sizeof out, "%f", arg_far(stored.bytes));
    // Compared as bytes, with the terminator included, since the content is not meant to be
    // readable text.
    EXPECT_EQ(std::memcmp(out, scrambled_copy, std::strlen(scrambled_copy) + 1), 0);
}

TEST_F(Format, StoredFormatIsMadePlain) {
    char out[64];
    format_into(out, sizeof out, fmt_stored, arg_u16(2), arg_text(txt_unit));
    // The 2 comes from %u, "unit" from %s and "ies" from %3p. The text in between does not disturb
    // the number that the suffix follows.
    EXPECT_STREQ(out, "2 unities");
}

TEST_F(Format, PluralFollowsTheLatestNumber) {
    // The digit before p picks a suffix and is not a width: 1 and 5 give "s", 2, 4 and 6 give
    // "es", 3 gives "y" or "ies". Only a number whose text is exactly "1" is singular, so -1 and 0
    // take the plural, whereas 1 printed as 0.01 stays singular because its digits were "1" before
    // the point was placed.
    const Case cases[] = {
        {"%u%3p", {arg_u16(1)}, 1, "1y"},
        {"%u%3p", {arg_u16(2)}, 1, "2ies"},
        {"%u%5p", {arg_u16(1)}, 1, "1"},
        {"%u%5p", {arg_u16(3)}, 1, "3s"},
        {"%u%1p", {arg_u16(2)}, 1, "2s"},
        {"%u%2p", {arg_u16(2)}, 1, "2es"},
        {"%u%4p", {arg_u16(2)}, 1, "2es"},
        {"%u%6p", {arg_u16(2)}, 1, "2es"},
        {"%u%4p", {arg_u16(1)}, 1, "1"},
        {"%u%p", {arg_u16(2)}, 1, "2"},
        {"%u%7p|", {arg_u16(2)}, 1, "2|"},      // no suffix that wide
        {"%u%6P|", {arg_u16(2)}, 1, "2es|"},    // no fill after a suffix
        {"%u%3p", {arg_u16(0)}, 1, "0ies"},
        {"%i%3p", {arg_u16(0xFFFF)}, 1, "-1ies"},
        {"%x%3p", {arg_u16(1)}, 1, "1y"},
        {"%03u%3p", {arg_u16(1)}, 1, "001y"},   // the text before the fill counts
        {"%.2l%3p", {arg_i32(1)}, 1, "0.01y"},  // and before the point
        {"%3p", {}, 0, "ies"},                   // no number yet: plural
        {"%u %s%3p", {arg_u16(1), arg_text("x")}, 2, "1 xy"},  // s leaves it
    };
    for (const auto& c : cases) check(c);
}

TEST_F(Format, MissingAndMismatchedArgumentsAreSafe) {
    // A number without a fitting argument prints as 0 and a text as nothing. An argument of the
    // wrong kind is still used up: in "%*u" the text "x" takes the place of the width, gives none,
    // and the 9 is printed by u.
    const Case cases[] = {
        {"%u %l %x %b %i [%s] [%f]", {}, 0, "0 0 0 0 0 [] []"},
        {"%u", {arg_text("12")}, 1, "0"},
        {"%l", {arg_far("12")}, 1, "0"},
        {"%*u", {arg_text("x"), arg_u16(9)}, 2, "9"},
        {"%u %u", {arg_u16(1)}, 1, "1 0"},
    };
    for (const auto& c : cases) check(c);
}

TEST_F(Format, FormatsThatEndInsideADirectiveOrOverflowAWidth) {
    // An unfinished directive prints nothing, and the text before it is kept. Width and precision
    // are signed 16-bit numbers, so 0xFFFB counts as -5 and 0xFFFE as -2, and both are treated as
    // if not given.
    const Case cases[] = {
        {"ab%", {}, 0, "ab"},
        {"ab%05", {}, 0, "ab"},
        {"ab%,.", {}, 0, "ab"},
        {"ab%*", {arg_u16(3)}, 1, "ab"},
        {"%40000u|", {arg_u16(7)}, 1, "7|"},  // a width beyond 16 bits signed is none
        {"%*u", {arg_u16(0xFFFB), arg_u16(7)}, 2, "7"},  // a negative width fills nothing
        {"%.*l", {arg_u16(0xFFFE), arg_i32(123)}, 2, "123"},  // nor does a negative precision
    };
    for (const auto& c : cases) check(c);
}

// The output of a format that needs exactly cap - 1 characters, and one more.
TEST_F(Format, OutputIsCutAtTheCapacity) {
    char out[32];
    // The buffer is filled with a known byte, so the byte just past the capacity shows whether
    // anything was written there.
    std::memset(out, 0x7E, sizeof out);
    // Seven characters and the terminator fill a capacity of 8 exactly.
    EXPECT_EQ(format_into(out, 8, "%u-%s", arg_u16(123), arg_text("abc")), 8u);
    EXPECT_STREQ(out, "123-abc");
    EXPECT_EQ(out[8], 0x7E);

    std::memset(out, 0x7E, sizeof out);
    // One character more gives the same text and the same 8, so the returned length does not tell
    // a cut text from one that just fits.
    EXPECT_EQ(format_into(out, 8, "%u-%s!", arg_u16(123), arg_text("abc")), 8u);
    EXPECT_STREQ(out, "123-abc");
    EXPECT_EQ(out[8], 0x7E);

    std::memset(out, 0x7E, sizeof out);
    // Grouping is done before the cut: what remains is the front of "1,234,567", not a regrouped
    // shorter number.
    EXPECT_EQ(format_into(out, 6, "%,l", arg_i32(1234567)), 6u);
    EXPECT_STREQ(out, "1,234");
    EXPECT_EQ(out[6], 0x7E);

    std::memset(out, 0x7E, sizeof out);
    // A capacity of 1 has room for the terminator alone.
    EXPECT_EQ(format_into(out, 1, "abc"), 1u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(out[1], 0x7E);

    std::memset(out, 0x7E, sizeof out);
    // With a capacity of 0 not even a terminator is written, so the buffer must not be read as a
    // text afterwards.
    EXPECT_EQ(format_into(out, 0, "abc"), 0u);
    EXPECT_EQ(out[0], 0x7E);
}

TEST_F(Format, ShownTextsHaveTheirControlCharactersEscaped) {
    // A control character is shown as ^ and the character 0x40 above it, so 0x1B becomes ^[ and
    // 0x07 becomes ^G; 0x9B is written out as \x9B, and a tab is kept. Width counts the shown
    // form: ^[ is two characters, so width 6 adds four blanks. The literal is split after \x07
    // because the b would otherwise be read as a further hexadecimal digit.
    const Case cases[] = {
        {"[%s]", {arg_shown("a\x1B]0;title\x07" "b")}, 1, "[a^[]0;title^Gb]"},
        {"[%s]", {arg_shown("\x1B[2J\x1B[6n")}, 1, "[^[[2J^[[6n]"},
        {"[%s]", {arg_shown("tab\there\x9B")}, 1, "[tab\there\\x9B]"},
        {"[%6s]", {arg_shown("\x1B")}, 1, "[    ^[]"},
        {"[%6S]", {arg_shown("\x1B")}, 1, "[^[    ]"},
        {"[%s]", {arg_shown("")}, 1, "[]"},
        {"[%s]", {arg_text("\x1B")}, 1, "[\x1B]"},  // the program's own texts stay as written
    };
    for (const auto& c : cases) check(c);

    // Cut at the capacity like any text: the cut form is printable.
    char out[8];
    // The shown form is "ab^[!", five characters, and room for three cuts the escape in half. Its
    // first half is still an ordinary character.
    EXPECT_EQ(format_into(out, 4, "%s!", arg_shown("ab\x1B")), 4u);
    EXPECT_STREQ(out, "ab^");
}

// A number's digits go straight into the output when they all fit and through the
// work area when they are cut: both sides of that edge, after a fill, a sign and
// in every radix.
TEST_F(Format, NumberCutInsideItsDigits) {
    // The smallest 64-bit number has 20 characters with its sign, so a capacity of 21 holds it
    // whole and 20 loses the last digit.
    const struct {
        const char* format;
        FmtArg arg;
        std::size_t cap;
        const char* expected;
    } cases[] = {
        {"%04x", arg_u16(0x2A5C), 5, "2A5C"},  // exactly full
        {"%04x", arg_u16(0x2A5C), 4, "2A5"},
        {"%06x", arg_u16(0x2A5C), 5, "002A"},  // the fill fits, the digits not all
        {"%u", arg_u16(12345), 6, "12345"},
        {"%u", arg_u16(12345), 3, "12"},
        {"%i", arg_u16(0xFF85), 3, "-1"},  // -123: the sign, then one digit
        {"%l", arg_i64(std::numeric_limits<std::int64_t>::min()), 21, "-9223372036854775808"},
        {"%l", arg_i64(std::numeric_limits<std::int64_t>::min()), 20, "-922337203685477580"},
        {"%b", arg_u16(0x8001), 17, "1000000000000001"},
        {"%b", arg_u16(0x8001), 16, "100000000000000"},
        {"%3U|", arg_u16(7), 3, "7 "},  // the right fill of %U, cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " cap " + std::to_string(c.cap));
        char out[32];
        std::memset(out, 0x7E, sizeof out);
        // The expected text is already the cut one, so its length plus the terminator is the
        // length to be reported.
        EXPECT_EQ(format_text(out, c.cap, c.format, &c.arg, 1), std::strlen(c.expected) + 1);
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(out[c.cap], 0x7E);
    }
}

TEST_F(Format, HugeWidthsAndPrecisionsAreCut) {
    // Each format asks for far more characters than the buffer holds, whether as left fill, right
    // fill or zeros after the point. Even %s, which prints nothing for a number, still has its
    // width to fill.
    constexpr const char* formats[] = {"%30000u", "%30000U", "%.30000l", "%32767.32767l", "%32767s"};
    for (const char* f : formats) {
        SCOPED_TRACE(f);
        char out[40];
        std::memset(out, 0x7E, sizeof out);
        EXPECT_EQ(format_into(out, 16, f, arg_u16(1)), 16u);
        // The output must be full, not merely short enough: 15 characters and the terminator use
        // up all 16.
        EXPECT_EQ(std::strlen(out), 15u);
        EXPECT_EQ(out[16], 0x7E);
    }
    char out[40];
    format_into(out, 16, "%.30000l", arg_i32(7));
    // The 7 belongs at the 30000th decimal place, so the part that fits is "0." and thirteen
    // zeros.
    EXPECT_STREQ(out, "0.0000000000000");
}

// Arbitrary formats and arguments never write past the capacity, always leave a
// terminated text and report its length.
TEST_F(Format, ArbitraryFormatsStayInsideTheBuffer) {
    // The fixed seed repeats the same sequence in each run, so a failing round can be reproduced.
    std::mt19937 random(12345);
    // The percent sign is repeated to make directives frequent. This is a set of characters to
    // draw from, not a format.
    const char alphabet[] = "%%%%0123456789*,.-bfilpsuxBFILPSUXq %";
    for (int round = 0; round < 20000; ++round) {
        char format[24];
        // At most 23, which leaves the last place for the terminator.
        const std::size_t length = random() % (sizeof format);
        for (std::size_t i = 0; i < length; ++i) format[i] = alphabet[random() % (sizeof alphabet - 1)];
        format[length] = 0;

        FmtArg args[4];
        // The number of arguments is drawn without regard to the format, so missing, spare and
        // mismatched ones all occur.
        const std::size_t count = random() % 5;
        for (std::size_t i = 0; i < count; ++i) {
            switch (random() % 5) {
            case 0: args[i] = arg_u16(static_cast<std::uint16_t>(random())); break;
            case 1: args[i] = arg_i32(static_cast<std::int32_t>(random())); break;
            // The shift takes most values beyond 32 bits, and none becomes negative, since a
            // 32-bit number moved up by 31 stays below 2^63.
            case 2: args[i] = arg_i64(static_cast<std::int64_t>(random()) << 31); break;
            case 3: args[i] = arg_char(static_cast<char>(random())); break;
            default: args[i] = arg_text("text"); break;
            }
        }
        char out[80];
        std::memset(out, 0x7E, sizeof out);
        // At most 47, so at least 33 filled bytes follow the capacity and can reveal a stray
        // write.
        const std::size_t cap = random() % 48;
        const std::size_t written = format_text(out, cap, format, args, count);
        SCOPED_TRACE(format);
        ASSERT_LE(written, cap);
        // With no capacity there is no terminator, and strlen would run through the filled bytes
        // and out of the array.
        if (cap > 0) {
            ASSERT_EQ(written, std::strlen(out) + 1);
        }
        // The whole rest is checked, because a write could skip the first byte past the capacity
        // and land further on.
        for (std::size_t i = cap; i < sizeof out; ++i) ASSERT_EQ(out[i], 0x7E);
    }
}

TEST(Conversions, EveryConversionAtItsEnds) {
    // This test does not use the fixture, so it prepares the store itself.
    text_store_prepare();
    char out[32];
    constexpr struct {
        std::int16_t value;
        const char* text;
    } ints[] = {{0, "0"}, {-1, "-1"}, {32767, "32767"}, {-32768, "-32768"}};
    for (const auto& c : ints) {
        int_to_text(c.value, out);
        EXPECT_STREQ(out, c.text);
    }
    unsigned_to_text(0, out);
    EXPECT_STREQ(out, "0");
    unsigned_to_text(65535, out);
    EXPECT_STREQ(out, "65535");
    // The smallest value has no positive counterpart in its own type: 2147483648 is one past the
    // largest 32-bit number, so the digits cannot come from a plain negation.
    long_to_text(std::numeric_limits<std::int32_t>::min(), out);
    EXPECT_STREQ(out, "-2147483648");
    long_to_text(std::numeric_limits<std::int32_t>::max(), out);
    EXPECT_STREQ(out, "2147483647");
    wide_to_text(std::numeric_limits<std::int64_t>::min(), out);
    EXPECT_STREQ(out, "-9223372036854775808");
    wide_to_text(0, out);
    EXPECT_STREQ(out, "0");
    // Binary and hexadecimal forms have no leading zeros, yet 0 itself must still give one digit.
    bin_to_text(5, out);
    EXPECT_STREQ(out, "101");
    bin_to_text(0, out);
    EXPECT_STREQ(out, "0");
    bin_to_text(0xFFFF, out);
    EXPECT_STREQ(out, "1111111111111111");
    constexpr struct {
        std::uint16_t value;
        const char* text;
    } hexes[] = {{0, "0"}, {0xF, "F"}, {0x10, "10"}, {0xABCD, "ABCD"}, {0xFFFF, "FFFF"}};
    for (const auto& c : hexes) {
        hex_to_text(c.value, out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(Conversions, ParseSigned) {
    // The result is 0 for a number, 1 for one outside 16 bits and 2 when no digit is found. Blanks
    // are accepted before the sign and also between sign and digits, so "- 5" is -5.
    constexpr struct {
        const char* text;
        int result;
        std::int16_t value;
    } cases[] = {
        {"  -32768", 0, -32768}, {"32767", 0, 32767}, {"32768", 1, 0}, {"-32769", 1, 0},
        {"99999", 1, 0},          {"- 5", 0, -5},     {"x", 2, 0},     {"-", 2, 0},
        {"0", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        // Starting from 123 shows that a failed parse sets the value to 0 instead of leaving it
        // alone.
        std::int16_t value = 123;
        EXPECT_EQ(parse_signed(c.text, &end, &value), c.result);
        EXPECT_EQ(value, c.value);
    }
    const char text[] = " -12,";
    const char* end = nullptr;
    std::int16_t value = 0;
    EXPECT_EQ(parse_signed(text, &end, &value), 0);
    // The end points at the first character not used, here the comma at index 4, so a caller can
    // go on from there.
    EXPECT_EQ(end, text + 4);
}

}  // namespace
