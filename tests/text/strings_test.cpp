// Character classes and string routines: the boundaries of every writer's room,
// character arguments, and the parsers' overflow and no-digit reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/text.h"

namespace {

// Checks the text.h routines against literal results, mostly in small stack buffers. Where a
// routine is given less room than the buffer has, Guarded supplies the buffer and the bytes past
// that room are examined after the call. The two number parsers run table rows through
// check_parse, which presets both outputs so that one left unwritten can be told from one written.
// The tests pass nothing to each other; txt_tail is used by two of them, and both must see "tail"
// whichever runs first.
STORED_TEXT auto txt_tail = scramble_text("tail");

TEST(CharClass, EveryByteHasTheClassOfItsRange) {
    constexpr struct {
        int first, last;
        std::uint8_t bits;
    } ranges[] = {
        {0x00, 0x08, 0x20}, {0x09, 0x0D, 0x28}, {0x0E, 0x1F, 0x20}, {0x20, 0x20, 0x48},
        {0x21, 0x2F, 0x10}, {0x30, 0x39, 0x84}, {0x3A, 0x40, 0x10}, {0x41, 0x46, 0x81},
        {0x47, 0x5A, 0x01}, {0x5B, 0x60, 0x10}, {0x61, 0x66, 0x82}, {0x67, 0x7A, 0x02},
        {0x7B, 0x7E, 0x10}, {0x7F, 0x7F, 0x20}, {0x80, 0xFF, 0x00},
    };
    // The ranges are inclusive and follow on from each other. A total other than 256 means a gap
    // or an overlap in the table, so some byte was missed or checked twice.
    int covered = 0;
    for (const auto& r : ranges) {
        for (int c = r.first; c <= r.last; ++c, ++covered) {
            EXPECT_EQ(char_class[c], r.bits) << "byte " << std::hex << c;
        }
    }
    EXPECT_EQ(covered, 256);
}

// A buffer with a guard after the room a routine is given, to catch writes past it.
struct Guarded {
    char bytes[32];
    explicit Guarded(const char* start = "") {
        // The fill has to come before the copy: strcpy then replaces only the start text and its
        // zero, and the bytes behind them keep 0x7E. The start text may hold at most 31
        // characters.
        std::memset(bytes, 0x7E, sizeof bytes);
        std::strcpy(bytes, start);
    }
    // from is the first byte the routine must not touch. The start text and its zero have to lie
    // before it, or they would count as damage.
    bool guard_intact(std::size_t from) const {
        for (std::size_t i = from; i < sizeof bytes; ++i) {
            if (bytes[i] != 0x7E) return false;
        }
        return true;
    }
};

TEST(TextCopy, CharacterArgumentsAndCut) {
    char out[8];
    text_copy(out, sizeof out, '\n');
    EXPECT_STREQ(out, "\n");
    text_copy(out, sizeof out, '\0');
    EXPECT_STREQ(out, "");
    text_copy(out, sizeof out, txt_tail);
    EXPECT_STREQ(out, "tail");

    Guarded g;
    text_copy(g.bytes, 4, "abcdef");  // room for three and the zero
    EXPECT_STREQ(g.bytes, "abc");
    EXPECT_TRUE(g.guard_intact(4));

    Guarded exact;
    // The exact fit: three characters and the zero fill all four bytes, so nothing may be cut.
    text_copy(exact.bytes, 4, "abc");
    EXPECT_STREQ(exact.bytes, "abc");
    EXPECT_TRUE(exact.guard_intact(4));

    Guarded none;
    text_copy(none.bytes, 0, "abc");
    // The check begins at byte 1 because the constructor's own zero stands at byte 0.
    EXPECT_TRUE(none.guard_intact(1));
}

TEST(TextAppend, AppendsUpToTheCapacity) {
    Guarded g("ab");
    text_append(g.bytes, 6, "cd");
    EXPECT_STREQ(g.bytes, "abcd");
    // The capacity counts the whole buffer, text already there included: four characters are held,
    // so of "efgh" only 'e' fits before the zero.
    text_append(g.bytes, 6, "efgh");
    EXPECT_STREQ(g.bytes, "abcde");
    EXPECT_TRUE(g.guard_intact(6));
    text_append(g.bytes, 6, '!');  // already full
    EXPECT_STREQ(g.bytes, "abcde");

    char out[16] = "end: ";
    text_append(out, sizeof out, txt_tail);
    EXPECT_STREQ(out, "end: tail");
}

TEST(TextCopyN, StopsAtNOrTheSourceEnd) {
    char out[8];
    // n counts characters and the zero comes on top, so a count of 3 fills four bytes.
    text_copy_n(out, "abcdef", 3);
    EXPECT_STREQ(out, "abc");
    text_copy_n(out, "ab", 5);
    EXPECT_STREQ(out, "ab");
    text_copy_n(out, "ab", 0);
    EXPECT_STREQ(out, "");
}

TEST(TextCompareN, ComparesExactlyNBytesUnsigned) {
    // The zero at index 2 is data here. A comparison that stopped at it, as strncmp does, would
    // call the arrays equal for n = 4 and never reach 'x' and 'y'.
    const char a[] = "ab\0x";
    const char b[] = "ab\0y";
    EXPECT_EQ(text_compare_n(a, b, 3), 0);
    // Equal up to the terminators, different after them.
    EXPECT_EQ(text_compare_n(a, b, 4), -1);
    EXPECT_EQ(text_compare_n(b, a, 4), 1);
    // Where char is signed, "\x80" is negative and would sort below 'a'; compared as unsigned it
    // is 128 against 97.
    EXPECT_EQ(text_compare_n("\x80", "a", 1), 1);
    EXPECT_EQ(text_compare_n("abc", "abd", 0), 0);
}

TEST(TextFind, CharactersAndTexts) {
    const char text[] = "aab, c";
    EXPECT_EQ(text_find(text, ','), text + 3);
    EXPECT_EQ(text_find("a b", ','), nullptr);
    // Searching for the zero character succeeds at the end of the text, while the empty text
    // further down is not found at all.
    EXPECT_EQ(text_find(text, '\0'), text + 6);  // the terminator
    EXPECT_EQ(text_find(text, "ab"), text + 1);
    // After the first 'a' fails to start "aab", the scan resumes one character on.
    const char triple[] = "aaab";
    EXPECT_EQ(text_find(triple, "aab"), triple + 1);
    EXPECT_EQ(text_find(text, ""), nullptr);
    // The match starts on the last character and then meets the terminator, where the search has
    // to give up.
    EXPECT_EQ(text_find(text, "c!"), nullptr);
    EXPECT_EQ(text_find("", "a"), nullptr);
}

TEST(TextInsert, InsertsAndCutsAtTheRoom) {
    Guarded g("ad");
    // The room is counted from the insertion point, not from the start of the buffer.
    text_insert(g.bytes + 1, 8, "bc");
    EXPECT_STREQ(g.bytes, "abcd");
    text_insert(g.bytes, 8, '>');
    EXPECT_STREQ(g.bytes, ">abcd");
    text_insert(g.bytes, 8, "");
    EXPECT_STREQ(g.bytes, ">abcd");

    // Room 6 from the start: the end of the old text gives way.
    Guarded cut("abcd");
    text_insert(cut.bytes, 6, "XY");
    EXPECT_STREQ(cut.bytes, "XYabc");
    EXPECT_TRUE(cut.guard_intact(6));

    Guarded over("ab");
    // The inserted text alone exceeds the room: three of its characters and the zero fill the four
    // bytes, and nothing of "ab" remains.
    text_insert(over.bytes, 4, "WXYZ");
    EXPECT_STREQ(over.bytes, "WXY");
    EXPECT_TRUE(over.guard_intact(4));
}

TEST(TextReplaceAll, CountsAndResumesAfterEachReplacement) {
    constexpr struct {
        const char* text;
        const char* sought;
        const char* replacement;
        int count;
        const char* result;
    } cases[] = {
        {"a-b-c", "-", "+", 2, "a+b+c"},          // in place
        {"x,y,z", ",", ", ", 2, "x, y, z"},       // grows
        {"aaa", "a", "aa", 3, "aaaaaa"},          // never looks inside a replacement
        {"a, b, c", ", ", ",", 2, "a,b,c"},       // shrinks
        {"abcabc", "abc", "", 2, ""},             // empty replacement
        {"abc", "", "x", 0, "abc"},               // empty sought: never found
        {"abc", "d", "x", 0, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char buf[32];
        // The routine edits in place, so each row works on a fresh copy.
        std::strcpy(buf, c.text);
        EXPECT_EQ(text_replace_all(buf, sizeof buf, c.sought, c.replacement), c.count);
        EXPECT_STREQ(buf, c.result);
    }

    char text[16] = "1;2";
    EXPECT_EQ(text_replace_all(text, sizeof text, ';', '\n'), 1);
    EXPECT_STREQ(text, "1\n2");
}

TEST(TextReplaceAll, GrowingTextIsCutAtCapacity) {
    Guarded g("aaa");
    // Four characters fit. The first replacement gives "aaaa"; the second, at index 2, writes "aa"
    // over the last two places and pushes the remaining 'a' out. The scan then stands at the end,
    // so the count is 2 and not 3.
    EXPECT_EQ(text_replace_all(g.bytes, 5, "a", "aa"), 2);
    EXPECT_STREQ(g.bytes, "aaaa");
    EXPECT_TRUE(g.guard_intact(5));

    // The replacement itself does not fit after the occurrence.
    Guarded h("ab");
    // A replacement that is itself cut still counts: after 'a' there is room for 'x' and the zero
    // only.
    EXPECT_EQ(text_replace_all(h.bytes, 3, "b", "xyz"), 1);
    EXPECT_STREQ(h.bytes, "ax");
    EXPECT_TRUE(h.guard_intact(3));
}

TEST(TextUpper, OnlyLowerCaseLettersChange) {
    // The characters '`' and '{' are the direct neighbours of 'a' and 'z', so a range wrong by one
    // shows up here. The byte E4h lies outside ASCII and must stay.
    char text[] = "abc xyz-Z{`\xE4";
    text_upper(text);
    EXPECT_STREQ(text, "ABC XYZ-Z{`\xE4");
}

TEST(Blanks, SkipAndStrip) {
    EXPECT_STREQ(skip_blanks(" \t\r\nx "), "x ");
    EXPECT_STREQ(skip_blanks("  "), "");

    char lead[] = " \t\v\f a b \r\n";
    strip_leading_blanks(lead);
    EXPECT_STREQ(lead, "a b \r\n");
    strip_trailing_blanks(lead);
    EXPECT_STREQ(lead, "a b");

    char only_lead[] = " \t \n";
    strip_leading_blanks(only_lead);
    EXPECT_STREQ(only_lead, "");
    // With nothing but blanks, stripping from the end has to stop at the start of the buffer.
    char only_trail[] = " \t \n";
    strip_trailing_blanks(only_trail);
    EXPECT_STREQ(only_trail, "");
}

TEST(Words, StartEndAndCount) {
    const char text[] = "  one\ttwo  ";
    EXPECT_EQ(word_start(text), text + 2);
    // word_end gives the last character of the word, not the position after it: "one" occupies
    // offsets 2 to 4.
    EXPECT_EQ(word_end(text + 2), text + 4);
    EXPECT_EQ(word_end(text + 6), text + 8);
    EXPECT_EQ(word_start(text + 9), nullptr);

    EXPECT_EQ(word_count(""), 0);
    EXPECT_EQ(word_count(" \t\r\n"), 0);
    EXPECT_EQ(word_count("one"), 1);
    EXPECT_EQ(word_count(" one  two\tthree\n"), 3);
}

TEST(Words, CopyTheNthWord) {
    char out[16];
    // Words are numbered from 1, and 0 is the success result.
    EXPECT_EQ(word_copy(" one two ", 2, out, sizeof out), 0);
    EXPECT_STREQ(out, "two");
    EXPECT_EQ(word_copy(" one two ", 1, out, sizeof out), 0);
    EXPECT_STREQ(out, "one");

    std::strcpy(out, "keep");
    EXPECT_EQ(word_copy("one two", 3, out, sizeof out), 1);
    EXPECT_STREQ(out, "keep");  // untouched

    // A number below 1 succeeds and empties the output, unlike a number past the last word, which
    // returns 1 and leaves the output alone.
    EXPECT_EQ(word_copy("one two", 0, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "keep");
    EXPECT_EQ(word_copy("one two", -1, out, sizeof out), 0);
    EXPECT_STREQ(out, "");

    Guarded g;
    // Cutting the word to the room is not reported as a failure.
    EXPECT_EQ(word_copy("x abcdef", 2, g.bytes, 4), 0);
    EXPECT_STREQ(g.bytes, "abc");
    EXPECT_TRUE(g.guard_intact(4));
}

// One parser row. The result is 0 for a number, 1 for overflow and 2 when no digit was found.
struct ParseCase {
    const char* text;
    int result;
    std::uint16_t value;
    int end;  // offset of the end position; -1 when it must stay unwritten
};

template <typename Parser>
void check_parse(const ParseCase& c, Parser parse) {
    SCOPED_TRACE(c.text);
    // This pointer lies outside the parsed text, so it cannot equal a real end position.
    const char* const unset = "unset";
    const char* end = unset;
    // No row expects 0xABCD, so a parser that fails to store its value is caught. After an
    // overflow the value is not compared, since it then depends on the digits already read.
    std::uint16_t value = 0xABCD;
    EXPECT_EQ(parse(c.text, &end, &value), c.result);
    if (c.result != 1) {
        EXPECT_EQ(value, c.value);
    }
    if (c.end < 0) {
        EXPECT_EQ(end, unset);
    } else {
        EXPECT_EQ(end, c.text + c.end);
    }
}

TEST(ParseHex, FourSignificantDigitsAtMost) {
    constexpr ParseCase cases[] = {
        {"FFFF", 0, 0xFFFF, 4},
        {"ffff", 0, 0xFFFF, 4},
        {" 1aG", 0, 0x1A, 3},
        {"0000BEEF", 0, 0xBEEF, 8},  // leading zeros are not significant
        {"10000", 1, 0, -1},
        {"FFFFF", 1, 0, -1},
        {"  xyz", 2, 0, 2},  // end at the non-digit
        {"", 2, 0, 0},
    };
    for (const auto& c : cases) check_parse(c, parse_hex);
}

TEST(ParseHex, OverflowKeepsTheDigitsReadSoFar) {
    std::uint16_t value = 0;
    const char* end = nullptr;
    // The fifth digit would need more than 16 bits, so the value stays at the first four and end
    // keeps its preset null.
    EXPECT_EQ(parse_hex("12345", &end, &value), 1);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(end, nullptr);
}

TEST(ParseDecimal, ReportsEveryOverflow) {
    constexpr ParseCase cases[] = {
        {"65535", 0, 65535, 5},
        {"0065535", 0, 65535, 7},
        {" \t42x", 0, 42, 4},
        {"0", 0, 0, 1},
        {"65536", 1, 0, -1},
        // Wraps to 34463, above the 9999 before it: a wrap test against the old value
        // would take it.
        {"99999", 1, 0, -1},
        {"70000", 1, 0, -1},
        {"123456789012", 1, 0, -1},
        {"  -5", 2, 0, 2},
        {"", 2, 0, 0},
    };
    for (const auto& c : cases) check_parse(c, parse_decimal);
}

// Text from a capture must never reach the terminal as a control character.
TEST(ShowChar, ControlCharactersAreShownVisibly) {
    // The caret forms flip bit 40h of the byte: 01h becomes 'A' (41h) and 7Fh becomes '?' (3Fh).
    // Tab passes as it is, 80h to 9Fh become a backslash, 'x' and two hex digits, and A0h upward
    // is unchanged.
    const struct {
        unsigned byte;
        const char* shown;
    } cases[] = {
        {0x01, "^A"},  {0x07, "^G"},   {0x08, "^H"},  {0x09, "\t"},   {0x0A, "^J"},   {0x0D, "^M"},
        {0x1B, "^["},  {0x1F, "^_"},   {0x20, " "},   {0x7E, "~"},    {0x7F, "^?"},   {0x80, "\\x80"},
        {0x9B, "\\x9B"}, {0x9F, "\\x9F"}, {0xA0, "\xA0"}, {0xE9, "\xE9"}, {0xFF, "\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        char form[SHOWN_CHAR_LIMIT];
        const std::size_t length = show_char(static_cast<char>(c.byte), form);
        EXPECT_EQ(std::string(form, length), c.shown);
    }
}

TEST(ShowChar, NoFormHoldsAControlCharacter) {
    // The counter is wider than a byte; an unsigned char would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        char form[SHOWN_CHAR_LIMIT];
        const std::size_t length = show_char(static_cast<char>(byte), form);
        ASSERT_GE(length, 1u);
        // These are ASSERTs because the length bounds the loop below, which would otherwise read
        // past form.
        ASSERT_LE(length, SHOWN_CHAR_LIMIT);
        for (std::size_t i = 0; i < length; ++i) {
            const auto shown = static_cast<unsigned char>(form[i]);
            EXPECT_TRUE(shown == '\t' || (shown >= 0x20 && shown != 0x7F && (shown < 0x80 || shown > 0x9F)));
        }
    }
}

}  // namespace
