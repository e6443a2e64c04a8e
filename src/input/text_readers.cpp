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

// The digits read before the parse stopped, 0 when the token starts with no digit.
std::uint16_t hex_prefix_value(const char* text) {
    const char* end = nullptr;
    std::uint16_t value = 0;
    if (parse_hex(text, &end, &value) == 2) value = 0;
    return value;
}

}  // namespace

int read_text_osw(InputReader& reader, const Options& options, int echo_handle, Osw& slot) {
    if (options.alt_text) return read_alt_text_osw(reader, echo_handle, slot);
    char line[TEXT_LINE_SIZE];
    char token[TEXT_LINE_SIZE];
    for (;;) {
        if (next_line(reader, echo_handle, line) != 0) return -1;
        if (word_count(line) != 3) continue;
        // Third token first, so the first one wins when two have the same length.
        for (int n = 3; n >= 1; --n) {
            if (word_copy(line, n, token, sizeof token) != 0) continue;
            switch (text_length(static_cast<const char*>(token))) {
            case 1:
                slot.status = token[0] == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL;
                break;
            case 3:
                slot.cmd = hex_prefix_value(token);
                break;
            case 4:
                slot.id = hex_prefix_value(token);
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
