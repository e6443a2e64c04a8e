// The two text forms of a capture, one word per line. Lines that do not fit the
// form are passed over without a message; with the echo option every line read in
// the decode pass is written back out, the skipped ones too, so a user can see what
// was taken and what was not.
//
// Three-token form: exactly three tokens, each taken by its length wherever it
// stands:  1 character 'G' group (anything else individual), 3 hex digits command,
// 4 hex digits ID.                       G 308 2A5C    2A5C 308 G
//
// Fixed-column form, columns counted from the first non-blank character:
//   columns 1-5  ID, 1 to 4 significant hex digits
//   column  6    'G' group or 'I' individual
//   column  7    any character
//   columns 8-   command, 1 to 4 significant hex digits
//                                        2A5C G 308    0A5C1G 308 X
// A line that starts with alt_marker_prefix stands for a record without a word.
#include "input/input.h"

namespace {

constexpr std::size_t MARKER_PREFIX_LENGTH = 7;

// Columns of the fixed-column form, as indexes from the first non-blank character.
constexpr std::size_t GROUP_COLUMN = 5;
constexpr std::size_t COMMAND_COLUMN = 7;

STORED_TEXT auto alt_marker_prefix = scramble_text("NO-WORD");

// 0 with a line in line, or -1 at the end of the input.
int next_line(InputReader& reader, int echo_handle, char (&line)[TEXT_LINE_SIZE]) {
    if (reader_read_line(reader, line, TEXT_LINE_SIZE) < 0) return -1;
    if (echo_handle != NO_ECHO) {
        const auto handle = static_cast<std::uint16_t>(echo_handle);
        // A hostile capture may hold escape sequences: they are shown, never sent.
        write_shown(handle, Text(static_cast<const char*>(line)));
        write_text(handle, '\n');
    }
    return 0;
}

// The value of the hex digits the token of length characters starts with, 0 when
// it starts with none: what parse_hex reads of it, since four digits never
// overflow.
std::uint16_t hex_prefix_value(const char* token, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned digit = text_hex_digit(token[i]);
        if (digit > 15) break;
        value = value * 16 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

// "G 308 2A5C": one character, three, four, single blanks between them and none
// around. The general reading finds the same three tokens in such a line; this
// test is a fifth of its cost. (The recorder and the generator write every line so.)
// Tested from the front, so that nothing past the end of a shorter line is read.
inline bool solid(char c) { return c != 0 && !char_is(c, CC_SPACE); }
bool is_usual_layout(const char* line) {
    return solid(line[0]) && line[1] == ' ' && solid(line[2]) && solid(line[3]) && solid(line[4]) &&
           line[5] == ' ' && solid(line[6]) && solid(line[7]) && solid(line[8]) && solid(line[9]) && line[10] == 0;
}

}  // namespace

int read_text_osw(InputReader& reader, const Options& options, int echo_handle, Osw& slot) {
    if (options.alt_text) return read_alt_text_osw(reader, echo_handle, slot);
    char line[TEXT_LINE_SIZE];
    for (;;) {
        if (next_line(reader, echo_handle, line) != 0) return -1;
        // The tokens in one pass over the line, as word_count and word_copy find
        // them; a fourth one is enough to pass the line over. (Copying each token
        // out was most of the reading of a text capture.)
        const char* token_start[3];
        std::size_t token_length[3];
        if (is_usual_layout(line)) {
            // The layout of nearly every line: the three tokens stand where they do.
            slot.id = hex_prefix_value(line + 6, 4);
            slot.cmd = hex_prefix_value(line + 2, 3);
            slot.status = line[0] == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL;
            return 0;
        }
        int tokens = 0;
        const char* p = line;
        for (;;) {
            while (char_is(*p, CC_SPACE)) ++p;
            if (*p == 0 || tokens == 3) break;
            const char* const start = p;
            while (*p != 0 && !char_is(*p, CC_SPACE)) ++p;
            token_start[tokens] = start;
            token_length[tokens] = static_cast<std::size_t>(p - start);
            ++tokens;
        }
        if (tokens != 3 || *p != 0) continue;
        // Third token first, so the first one wins when two have the same length.
        for (int n = 2; n >= 0; --n) {
            switch (token_length[n]) {
            case 1:
                slot.status = token_start[n][0] == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL;
                break;
            case 3:
                slot.cmd = hex_prefix_value(token_start[n], 3);
                break;
            case 4:
                slot.id = hex_prefix_value(token_start[n], 4);
                break;
            default:
                break;
            }
        }
        return 0;
    }
}

int read_alt_text_osw(InputReader& reader, int echo_handle, Osw& slot) {
    // Zero-filled, so that the prefix comparison past a short line's terminator reads
    // defined bytes; the terminator itself never matches the prefix.
    char line[TEXT_LINE_SIZE] = {};
    for (;;) {
        if (next_line(reader, echo_handle, line) != 0) return -1;
        strip_leading_blanks(line);
        if (text_compare_n(line, alt_marker_prefix, MARKER_PREFIX_LENGTH) == 0) {
            slot.status = STATUS_B;
            return 0;
        }
        if (word_count(line) < 3) continue;
        const char group = line[GROUP_COLUMN];
        if (group != 'I' && group != 'G') continue;
        // A line that ends before the command column has no command; reading one
        // there would read past the end of the line.
        if (text_length(static_cast<const char*>(line)) <= COMMAND_COLUMN) continue;

        const char* end = nullptr;
        std::uint16_t value = 0;
        if (parse_hex(line, &end, &value) != 0) continue;
        slot.id = value;
        slot.status = group == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL;
        if (parse_hex(line + COMMAND_COLUMN, &end, &value) != 0) continue;
        slot.cmd = value;
        return 0;
    }
}
