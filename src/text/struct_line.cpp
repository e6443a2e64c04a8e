// Lines of JSON and CSV in a fixed buffer.
#include "text/text.h"

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

inline void put_char(StructLine& line, char c) {
    if (line.used + 1 < STRUCT_LINE_SIZE) {
        line.text[line.used++] = c;
        line.text[line.used] = 0;
    } else {
        line.cut = true;
    }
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
    for (std::size_t i = 0; i < n; ++i) line.text[line.used + i] = text[i];
    line.used += n;
    line.text[line.used] = 0;
}

void line_put(StructLine& line, Text text) {
    const char* plain = text.str();
    line_put(line, plain, text_length(Text(plain)));
}

void json_string(StructLine& line, const char* text, std::size_t n) {
    put_char(line, '"');
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            put_char(line, '\\');
            put_char(line, static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7F) {
            const char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xF]};
            line_put(line, escape, sizeof escape);
        } else {
            put_char(line, static_cast<char>(c));
        }
    }
    put_char(line, '"');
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

void json_number(StructLine& line, std::int64_t value) {
    char digits[24];
    wide_to_text(value, digits);
    line_put(line, Text(static_cast<const char*>(digits)));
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

void csv_field(StructLine& line, const char* text, std::size_t n) {
    put_separator(line);
    bool quote = n > 0 && (text[0] == ' ' || text[n - 1] == ' ');
    for (std::size_t i = 0; i < n && !quote; ++i)
        if (text[i] == ',' || text[i] == '"' || text[i] == '\r' || text[i] == '\n') quote = true;
    if (!quote) {
        line_put(line, text, n);
        return;
    }
    put_char(line, '"');
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] == '"') put_char(line, '"');
        put_char(line, text[i]);
    }
    put_char(line, '"');
}

void csv_field(StructLine& line, Text text) {
    const char* plain = text.str();
    csv_field(line, plain, text_length(Text(plain)));
}

void csv_number(StructLine& line, std::int64_t value) {
    put_separator(line);
    json_number(line, value);
}
