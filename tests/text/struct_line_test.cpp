// Lines of JSON and CSV: escapes that keep any byte valid UTF-8 JSON, CSV quoting,
// numbers at the ends of their ranges, and a line too long for the buffer.
#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace {

std::string json_of(const std::string& text) {
    StructLine line;
    line_reset(line);
    json_string(line, text.data(), text.size());
    return std::string(line.text, line.used);
}

std::string csv_of(const std::string& text) {
    StructLine line;
    line_reset(line);
    csv_field(line, text.data(), text.size());
    return std::string(line.text, line.used);
}

TEST(StructLine, JsonStrings) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", "\"\""},
        {"talkgroup 234", "\"talkgroup 234\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {std::string("\x00", 1), "\"\\u0000\""},
        {"\x1F", "\"\\u001f\""},
        {" ~", "\" ~\""},
        {"\x7F", "\"\\u007f\""},
        {"\x80\xFF", "\"\\u0080\\u00ff\""},
        // The eight-byte scan: an escape in each place of a block, and after it.
        {"12345678\"", "\"12345678\\\"\""},
        {"1234567\"", "\"1234567\\\"\""},
        {"\"2345678", "\"\\\"2345678\""},
        {"12345678123456\xE9", "\"12345678123456\\u00e9\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(json_of(c.text), c.json);
    }
}

TEST(StructLine, EveryByteOfAnEightByteBlockIsChecked) {
    for (int place = 0; place < 8; ++place) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string text(16, 'a');
            text[static_cast<std::size_t>(place)] = static_cast<char>(byte);
            const bool escaped = byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\';
            const std::string json = json_of(text);
            EXPECT_EQ(json.size() != text.size() + 2, escaped) << "place " << place << " byte " << byte;
        }
    }
}

TEST(StructLine, PlainLengthStopsAtTheFirstByteToEscape) {
    const struct {
        std::string text;
        std::size_t plain;
    } cases[] = {
        {"", 0},
        {"abcdefg", 7},
        {"abcdefgh", 8},
        {"abcdefghi", 9},
        {"abcdefgh\"", 8},
        {"abcdefg\\h", 7},
        {"\n2345678abcdefgh", 0},
        {"12345678abcdefgh\x7F", 16},
        {"12345678abcd\x80" "fgh", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_plain_length(c.text.data(), c.text.size()), c.plain);
    }
}

// The CSV test for quotes looks at eight bytes at a time: each special byte in each
// place of a block, and in the tail after the blocks.
TEST(StructLine, EveryByteOfACsvFieldIsCheckedForQuotes) {
    for (std::size_t length : {std::size_t{8}, std::size_t{19}}) {
        for (std::size_t place = 1; place + 1 < length; ++place) {
            for (int byte = 1; byte < 256; ++byte) {
                std::string text(length, 'a');
                text[place] = static_cast<char>(byte);
                const bool quoted = byte == ',' || byte == '"' || byte == '\r' || byte == '\n';
                char out[64];
                const std::string csv(out, csv_field_at(out, text.data(), text.size()));
                EXPECT_EQ(csv.front() == '"', quoted) << "length " << length << " place " << place << " byte " << byte;
                EXPECT_EQ(csv.size(), text.size() + (quoted ? 2 + (byte == '"') : 0));
            }
        }
    }
}

TEST(StructLine, CsvFields) {
    const struct {
        std::string text;
        std::string csv;
    } cases[] = {
        {"", ""},
        {"group_voice_grant", "group_voice_grant"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\r", "\"cr\r\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"emergency, encrypted", "\"emergency, encrypted\""},
        {"the next line's ID 1B43 is checked, at the end,", "\"the next line's ID 1B43 is checked, at the end,\""},
        {",", "\",\""},
        {" ", "\" \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv_of(c.text), c.csv);
        // A text without quote, CR or LF takes the short way, to the same field.
        if (c.text.find_first_of("\"\r\n") == std::string::npos) {
            char out[64];
            EXPECT_EQ(std::string(out, csv_plain_field_at(out, c.text.data(), c.text.size())), c.csv);
        }
    }
    StructLine line;
    line_reset(line);
    csv_field(line, Text("a"));
    csv_number(line, 12);
    csv_field(line, Text(""));
    EXPECT_EQ(std::string(line.text, line.used), "a,12,");
}

TEST(StructLine, Numbers) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},          {9, "9"},   {10, "10"},         {99, "99"},           {100, "100"},
        {-1, "-1"},        {65535, "65535"}, {4294967295LL, "4294967295"}, {4294967296LL, "4294967296"},
        {INT64_MIN, "-9223372036854775808"}, {INT64_MAX, "9223372036854775807"},
        // Each end of the groups of four digits, and zeros inside a group that must
        // not be dropped.
        {999, "999"},      {1000, "1000"},   {9999, "9999"},     {10000, "10000"},     {10203, "10203"},
        {99999999, "99999999"},   {100000000, "100000000"},   {100000009, "100000009"},
        {1000010000, "1000010000"}, {3000000001LL, "3000000001"}, {20000000, "20000000"}, {80000004, "80000004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StructLine line;
        line_reset(line);
        json_number(line, c.value);
        EXPECT_EQ(std::string(line.text, line.used), c.text);
    }
}

TEST(StructLine, MembersAndALineTooLong) {
    StructLine line;
    line_reset(line);
    json_open(line, '{');
    json_member(line, "\"a\":");
    json_number(line, 1);
    json_key(line, Text("b"));
    json_bool(line, true);
    json_close(line, '}');
    line_put(line, "", 0);
    EXPECT_STREQ(line.text, "{\"a\":1,\"b\":true}");
    EXPECT_FALSE(line.cut);

    // A string that cannot fit is cut and the line says so; nothing is written past it.
    line_reset(line);
    const std::string huge(STRUCT_LINE_SIZE, '\x01');
    json_string(line, huge.data(), huge.size());
    EXPECT_TRUE(line.cut);
    EXPECT_LT(line.used, STRUCT_LINE_SIZE);
    EXPECT_EQ(line.text[line.used], 0);
}

}  // namespace
