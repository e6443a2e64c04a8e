// The converters. Both read through a large buffer of their own and write through the
// capture writer, so a capture of millions of words costs a few hundred calls.
#include "convert.h"

#include <cstdint>

namespace {

constexpr std::size_t INPUT_BUFFER_SIZE = 1 << 20;
// Longer lines cannot be a word; they are read to their end and left out.
constexpr std::size_t LINE_BUFFER_SIZE = 128;

unsigned char input_buffer[INPUT_BUFFER_SIZE];

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// 0 and the value when every character of the token is a hexadecimal digit, else 1.
int parse_hex_token(const char* text, std::size_t length, std::uint16_t* value) {
    std::uint32_t result = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return 1;
        }
        result = result * 16 + digit;
    }
    *value = static_cast<std::uint16_t>(result);
    return 0;
}

// A word line holds exactly three tokens, one each of one, three and four characters,
// in any order, as the program reads them: the one-character token is the status
// ('G' for a group word, anything else individual), the three-character one the
// command, the four-character one the ID. 0 and the flag word and ID on success;
// 1 when the line is not a word the 4-byte form can carry.
int parse_word_line(const char* line, std::size_t length, std::uint16_t* flags, std::uint16_t* id) {
    const char* token[3];
    std::size_t token_length[3];
    int count = 0;
    std::size_t i = 0;
    while (i < length) {
        while (i < length && is_blank(line[i])) ++i;
        if (i == length) break;
        std::size_t start = i;
        while (i < length && !is_blank(line[i])) ++i;
        if (count == 3) return 1;
        token[count] = line + start;
        token_length[count] = i - start;
        ++count;
    }
    if (count != 3) return 1;
    int have_status = 0, have_cmd = 0, have_id = 0;
    int group = 0;
    std::uint16_t cmd = 0;
    for (int t = 0; t < 3; ++t) {
        switch (token_length[t]) {
            case 1: ++have_status; group = token[t][0] == 'G' ? 1 : 0; break;
            case 3: ++have_cmd; if (parse_hex_token(token[t], 3, &cmd) != 0) return 1; break;
            case 4: ++have_id; if (parse_hex_token(token[t], 4, id) != 0) return 1; break;
            default: return 1;
        }
    }
    // The command field of a 4-byte record has ten bits.
    if (have_status != 1 || have_cmd != 1 || have_id != 1 || cmd > 0x3FF) return 1;
    *flags = static_cast<std::uint16_t>((cmd << 6) | (group != 0 ? FLAG_GROUP : 0));
    return 0;
}

void put_le16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

}  // namespace

int convert_text_to_binary(std::FILE* in, OutputBuffer& out) {
    char line[LINE_BUFFER_SIZE];
    std::size_t length = 0;
    bool too_long = false;
    unsigned long long skipped = 0;
    auto finish_line = [&]() {
        std::uint16_t flags = 0, id = 0;
        bool empty = length == 0 && !too_long;
        if (!too_long && parse_word_line(line, length, &flags, &id) == 0) {
            unsigned char* at = output_reserve(out, 4);
            put_le16(at, flags);
            put_le16(at + 2, id);
            out.used += 4;
        } else if (!empty) {
            ++skipped;
        }
        length = 0;
        too_long = false;
    };
    for (;;) {
        std::size_t n = std::fread(input_buffer, 1, INPUT_BUFFER_SIZE, in);
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            char c = static_cast<char>(input_buffer[i]);
            if (c == '\n') {
                finish_line();
            } else if (length + 1 < LINE_BUFFER_SIZE) {
                line[length++] = c;
            } else {
                too_long = true;
            }
        }
    }
    // A last line without its LF still counts.
    if (length != 0 || too_long) finish_line();
    int failed = std::ferror(in) != 0 ? 1 : 0;
    if (skipped != 0) std::fprintf(stderr, "oswgen: left out %llu lines that are not a word\n", skipped);
    return output_flush(out) | failed;
}

int convert_binary_to_text(std::FILE* in, OutputBuffer& out) {
    unsigned long long stamps = 0, markers = 0, no_word = 0;
    std::size_t carried = 0;  // bytes of a record begun at the end of the previous read
    for (;;) {
        std::size_t n = std::fread(input_buffer + carried, 1, INPUT_BUFFER_SIZE - carried, in);
        if (n == 0) break;
        std::size_t end = carried + n;
        std::size_t whole = end - end % 4;
        for (std::size_t i = 0; i < whole; i += 4) {
            std::uint16_t flags = static_cast<std::uint16_t>(input_buffer[i] | (input_buffer[i + 1] << 8));
            std::uint16_t id = static_cast<std::uint16_t>(input_buffer[i + 2] | (input_buffer[i + 3] << 8));
            // The same order of precedence as the program's reading step.
            if ((flags & FLAG_TIME_STAMP) != 0) {
                ++stamps;
            } else if ((flags & FLAG_MARKER) != 0) {
                ++markers;
            } else if ((flags & (FLAG_NO_WORD_F | FLAG_NO_WORD_B)) != 0) {
                ++no_word;
            } else {
                char* at = reinterpret_cast<char*>(output_reserve(out, 11));
                out.used += format_text_word(at, static_cast<std::uint16_t>(flags >> 6), id, (flags & FLAG_GROUP) != 0);
            }
        }
        carried = end - whole;
        for (std::size_t k = 0; k < carried; ++k) input_buffer[k] = input_buffer[whole + k];
    }
    int failed = std::ferror(in) != 0 ? 1 : 0;
    if (stamps != 0 || markers != 0 || no_word != 0) {
        std::fprintf(stderr, "oswgen: left out");
        const char* separator = " ";
        const unsigned long long counts[] = {stamps, markers, no_word};
        const char* const names[] = {"time stamps", "marker records", "records without a word"};
        for (int i = 0; i < 3; ++i) {
            if (counts[i] == 0) continue;
            std::fprintf(stderr, "%s%llu %s", separator, counts[i], names[i]);
            separator = ", ";
        }
        std::fprintf(stderr, " (no three-token form)\n");
    }
    if (carried != 0) std::fprintf(stderr, "oswgen: ignored %zu bytes of a last record cut short\n", carried);
    return output_flush(out) | failed;
}
