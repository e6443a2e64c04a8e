// Lines of JSON and CSV in a fixed buffer.
#include "text/text.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// The zero after the text is written by the callers that end a piece, not by each
// character: the lines of a structured run are many and long.
inline void put_char(StructLine& line, char c) {
    if (line.used + 1 < STRUCT_LINE_SIZE) {
        line.text[line.used++] = c;
    } else {
        line.cut = true;
    }
}

// The bytes that a JSON string cannot hold as they stand, or that are not ASCII.
struct EscapeTable {
    bool escape[256];
};
consteval EscapeTable build_escape_table() {
    EscapeTable table{};
    for (unsigned c = 0; c < 256; ++c) table.escape[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x7F;
    return table;
}
constexpr EscapeTable escape_table = build_escape_table();

inline bool needs_escape(unsigned char c) { return escape_table.escape[c]; }

// "00" to "99", for numbers written two digits at a time.
struct DigitPairs {
    char text[200];
};
consteval DigitPairs build_digit_pairs() {
    DigitPairs pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs.text[2 * i] = static_cast<char>('0' + i / 10);
        pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
constexpr DigitPairs digit_pairs = build_digit_pairs();

// The characters that make a CSV field need its quotes.
struct CsvTable {
    bool special[256];
};
consteval CsvTable build_csv_table() {
    CsvTable table{};
    table.special[static_cast<unsigned char>(',')] = true;
    table.special[static_cast<unsigned char>('"')] = true;
    table.special[static_cast<unsigned char>('\r')] = true;
    table.special[static_cast<unsigned char>('\n')] = true;
    return table;
}
constexpr CsvTable csv_table = build_csv_table();



// Whether any of eight bytes needs an escape: below 0x20, 0x7F or above, '"' or '\\'.
// Each test sets the top bit of a byte that meets it (a byte's own top bit is
// tested apart, so no borrow crosses into a byte that does not).
inline bool any_escape(std::uint64_t bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high = 0x8080808080808080;
    const std::uint64_t low7 = bytes & ~high;
    const std::uint64_t below_space = (low7 + ones * (0x80 - 0x20)) ^ high;  // top bit set: low7 < 0x20
    const std::uint64_t delete_up = low7 + ones * (0x80 - 0x7F);             // top bit set: low7 >= 0x7F
    const std::uint64_t quote = ((low7 ^ (ones * '"')) + ones * 0x7F) ^ high;   // top bit set: == '"'
    const std::uint64_t backslash = ((low7 ^ (ones * '\\')) + ones * 0x7F) ^ high;
    return ((bytes | below_space | delete_up | quote | backslash) & high) != 0;
}

// Whether any of eight bytes is ',', '"', CR or LF: a byte equal to c becomes zero
// in bytes ^ c, and the test for a zero byte is exact when only "any" is asked.
inline bool any_csv_special(std::uint64_t bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high = 0x8080808080808080;
    std::uint64_t found = 0;
    for (const char c : {',', '"', '\r', '\n'}) {
        const std::uint64_t x = bytes ^ (ones * static_cast<unsigned char>(c));
        found |= (x - ones) & ~x & high;
    }
    return found != 0;
}

// Whether any of eight bytes is c.
inline bool any_byte(std::uint64_t bytes, char c) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high = 0x8080808080808080;
    const std::uint64_t x = bytes ^ (ones * static_cast<unsigned char>(c));
    return ((x - ones) & ~x & high) != 0;
}

inline void put_separator(StructLine& line) {
    if (!line.first) put_char(line, ',');
    line.first = false;
}

}  // namespace

void line_reset(StructLine& line) {
    line.used = 0;
    line.text[0] = 0;
    line.cut = false;
    line.first = true;
}

void line_put(StructLine& line, const char* text, std::size_t n) {
    std::size_t room = STRUCT_LINE_SIZE - 1 - line.used;
    if (n > room) {
        n = room;
        line.cut = true;
    }
    std::memcpy(line.text + line.used, text, n);
    line.used += n;
    line.text[line.used] = 0;
}

void line_put(StructLine& line, Text text) {
    const char* plain = text.str();
    line_put(line, plain, text_length(Text(plain)));
}

std::size_t json_plain_length(const char* text, std::size_t n) {
    // Most strings need no escape: their bytes are tested eight at a time.
    std::size_t plain = 0;
    while (plain + 8 <= n) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text + plain, 8);
        if (any_escape(bytes)) break;
        plain += 8;
    }
    while (plain < n && !needs_escape(static_cast<unsigned char>(text[plain]))) ++plain;
    return plain;
}

char* json_string_at(char* out, const char* text, std::size_t n) {
    *out++ = '"';
    // The plain run before the first escape goes over in one piece.
    const std::size_t plain = json_plain_length(text, n);
    std::memcpy(out, text, plain);
    out += plain;
    for (std::size_t i = plain; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            const char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xF]};
            std::memcpy(out, escape, sizeof escape);
            out += sizeof escape;
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    *out++ = '"';
    return out;
}

void json_string(StructLine& line, const char* text, std::size_t n) {
    // Cut a string that could not fit even unescaped; the line is marked cut.
    const std::size_t room = STRUCT_LINE_SIZE - 1 - line.used;
    if (6 * n + 2 > room) {
        n = room > 2 ? (room - 2) / 6 : 0;
        line.cut = true;
    }
    line.used = static_cast<std::size_t>(json_string_at(line.text + line.used, text, n) - line.text);
    line.text[line.used] = 0;
}

void json_string(StructLine& line, Text text) {
    const char* plain = text.str();
    json_string(line, plain, text_length(Text(plain)));
}

void json_key(StructLine& line, Text key) {
    put_separator(line);
    json_string(line, key);
    put_char(line, ':');
}

void json_key_dec(StructLine& line, Text key) {
    put_separator(line);
    put_char(line, '"');
    line_put(line, key);
    line_put(line, "_dec\":", 6);
}

namespace {

inline char* put_pair(char* out, std::uint32_t pair) {
    std::memcpy(out, digit_pairs.text + 2 * pair, 2);
    return out + 2;
}

// 0 to 9999 without leading zeros.
inline char* put_up_to_4(char* out, std::uint32_t value) {
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100) return put_pair(out, value);
    const std::uint32_t high = value / 100;
    if (high < 10) {
        *out++ = static_cast<char>('0' + high);
    } else {
        out = put_pair(out, high);
    }
    return put_pair(out, value % 100);
}

// 0 to 9999 as four digits.
inline char* put_4(char* out, std::uint32_t value) { return put_pair(put_pair(out, value / 100), value % 100); }

}  // namespace

char* json_number_at(char* out, std::uint64_t value) {
    // Record numbers, offsets and IDs fit 32 bits, and most of them 8 digits: they
    // go in groups of four, two digits at a time, with no loop.
    if (value < 10000) return put_up_to_4(out, static_cast<std::uint32_t>(value));
    if (value < 100000000) {
        const auto small = static_cast<std::uint32_t>(value);
        return put_4(put_up_to_4(out, small / 10000), small % 10000);
    }
    if (value <= 0xFFFFFFFF) {
        const auto small = static_cast<std::uint32_t>(value);
        const std::uint32_t low8 = small % 100000000;
        out = put_up_to_4(out, small / 100000000);
        return put_4(put_4(out, low8 / 10000), low8 % 10000);
    }
    char digits[24];
    char* const end = digits + sizeof digits;
    char* start = end;
    do {
        *--start = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const auto n = static_cast<std::size_t>(end - start);
    std::memcpy(out, start, n);
    return out + n;
}

void json_number(StructLine& line, std::int64_t value) {
    if (line.used + 22 >= STRUCT_LINE_SIZE) {
        line.cut = true;
        return;
    }
    char* out = line.text + line.used;
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    line.used = static_cast<std::size_t>(json_number_at(out, magnitude) - line.text);
    line.text[line.used] = 0;
}

void json_hex(StructLine& line, std::uint16_t value, int digits) {
    constexpr char upper[] = "0123456789ABCDEF";
    char text[6];
    text[0] = '"';
    for (int i = 0; i < digits; ++i) text[1 + i] = upper[(value >> (4 * (digits - 1 - i))) & 0xF];
    text[1 + digits] = '"';
    line_put(line, text, static_cast<std::size_t>(digits) + 2);
}

void json_member(StructLine& line, const char* key, std::size_t n) {
    if (!line.first) put_char(line, ',');
    line.first = false;
    line_put(line, key, n);
}

void json_bool(StructLine& line, bool value) {
    if (value) {
        line_put(line, "true", 4);
    } else {
        line_put(line, "false", 5);
    }
}

void json_null(StructLine& line) { line_put(line, "null", 4); }

void json_open(StructLine& line, char bracket) {
    put_char(line, bracket);
    line.first = true;
}

void json_close(StructLine& line, char bracket) {
    put_char(line, bracket);
    line.first = false;
}

char* csv_quoted_at(char* out, const char* text, std::size_t n) {
    *out++ = '"';
    const char* start = text;
    const char* const end = text + n;
    while (const void* found = std::memchr(start, '"', static_cast<std::size_t>(end - start))) {
        const auto quote_mark = static_cast<const char*>(found);
        const auto run = static_cast<std::size_t>(quote_mark + 1 - start);
        std::memcpy(out, start, run);
        out += run;
        *out++ = '"';
        start = quote_mark + 1;
    }
    std::memcpy(out, start, static_cast<std::size_t>(end - start));
    out += end - start;
    *out++ = '"';
    return out;
}

char* csv_field_at(char* out, const char* text, std::size_t n) {
    bool quote = n > 0 && (text[0] == ' ' || text[n - 1] == ' ');
    std::size_t i = 0;
    while (!quote && i + 8 <= n) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text + i, 8);
        quote = any_csv_special(bytes);
        i += 8;
    }
    for (; i < n && !quote; ++i) quote = csv_table.special[static_cast<unsigned char>(text[i])];
    if (quote) return csv_quoted_at(out, text, n);
    return copy_run(out, text, n);
}

char* csv_plain_field_at(char* out, const char* text, std::size_t n) {
    bool quote = n > 0 && (text[0] == ' ' || text[n - 1] == ' ');
    std::size_t i = 0;
    while (!quote && i + 8 <= n) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text + i, 8);
        quote = any_byte(bytes, ',');
        i += 8;
    }
    for (; i < n && !quote; ++i) quote = text[i] == ',';
    if (quote) *out++ = '"';
    out = copy_run(out, text, n);
    if (quote) *out++ = '"';
    return out;
}

namespace {

// The field in its quotes, each '"' doubled: the runs between them copied whole.
void csv_quoted_rest(StructLine& line, const char* text, std::size_t n) {
    put_char(line, '"');
    const char* start = text;
    const char* search = text;
    const char* const end = text + n;
    while (const void* found = std::memchr(search, '"', static_cast<std::size_t>(end - search))) {
        const char* quote_mark = static_cast<const char*>(found);
        line_put(line, start, static_cast<std::size_t>(quote_mark + 1 - start));
        start = quote_mark;  // the mark goes out once more: doubled
        search = quote_mark + 1;
    }
    line_put(line, start, static_cast<std::size_t>(end - start));
    line_put(line, "\"", 1);
}

}  // namespace

void csv_field(StructLine& line, const char* text, std::size_t n) {
    put_separator(line);
    bool quote = n > 0 && (text[0] == ' ' || text[n - 1] == ' ');
    for (std::size_t i = 0; i < n && !quote; ++i) quote = csv_table.special[static_cast<unsigned char>(text[i])];
    if (!quote) {
        line_put(line, text, n);
        return;
    }
    csv_quoted_rest(line, text, n);
}

void csv_quoted(StructLine& line, const char* text, std::size_t n) {
    put_separator(line);
    csv_quoted_rest(line, text, n);
}

void csv_plain(StructLine& line, const char* text, std::size_t n) {
    put_separator(line);
    line_put(line, text, n);
}

void csv_field(StructLine& line, Text text) {
    const char* plain = text.str();
    csv_field(line, plain, text_length(Text(plain)));
}

void csv_number(StructLine& line, std::int64_t value) {
    put_separator(line);
    json_number(line, value);
}
