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

// A line as the forms read it: the characters [start, end), without CR and LF, and
// its text ends at the first NUL, where a copied line's text would end.
struct LineText {
    const char* start;
    const char* end;
};

// The next line where it lies in the buffer: its characters up to the LF, a CR
// right before the LF dropped, and the bytes it takes with its LF. false, and
// nothing found, when its LF is not among the buffered bytes within the 127
// characters of a copied line: the line is copied out instead.
struct LineInPlace {
    LineText line;
    std::size_t bytes;
};
bool find_line_in_place(const InputReader& reader, LineInPlace& found) {
    const std::size_t buffered = reader_buffered(reader);
    const char* const start = reader_peek(reader, buffered);
    const char* const lf = find_byte(start, buffered < TEXT_LINE_SIZE - 1u ? buffered : TEXT_LINE_SIZE - 1u, '\n');
    if (lf == nullptr) return false;
    found.line = {start, lf != start && lf[-1] == '\r' ? lf - 1 : lf};
    found.bytes = static_cast<std::size_t>(lf - start) + 1;
    return true;
}

// The next line copied out (CRs dropped, a long line cut at 127 characters), and
// echoed when echo_handle is not NO_ECHO. 0, or -1 at the end of the input.
int copy_line(InputReader& reader, int echo_handle, char (&copy)[TEXT_LINE_SIZE], LineText& line) {
    const int length = reader_read_line(reader, copy, TEXT_LINE_SIZE);
    if (length < 0) return -1;
    if (echo_handle != NO_ECHO) {
        const auto handle = static_cast<std::uint16_t>(echo_handle);
        // A hostile capture may hold escape sequences: they are shown, never sent.
        write_shown(handle, Text(static_cast<const char*>(copy)));
        write_text(handle, '\n');
    }
    line = {copy, copy + length};
    return 0;
}

bool is_blank(char c) { return char_is(c, CC_SPACE); }

// parse_hex within [p, end): blanks first, then the digits. 0, 1 when a fifth
// significant digit follows (the value so far stored), 2 when there is no digit.
int parse_hex_within(const char* p, const char* end, std::uint16_t* value) {
    while (p != end && is_blank(*p)) ++p;
    const char* const first = p;
    unsigned v = 0;
    for (; p != end; ++p) {
        const unsigned digit = text_hex_digit(*p);
        if (digit > 15) break;
        if ((v & 0xF000) != 0) {
            *value = static_cast<std::uint16_t>(v);
            return 1;
        }
        v = v * 16 + digit;
    }
    *value = static_cast<std::uint16_t>(v);
    return p == first ? 2 : 0;
}

// The line's text: up to its first NUL.
LineText text_of(const LineText& line) {
    const char* const nul = find_byte(line.start, static_cast<std::size_t>(line.end - line.start), 0);
    return {line.start, nul != nullptr ? nul : line.end};
}

// What the scan of a three-token line needs to know of each character: a hex
// digit's value, another character of a token, a blank, an end (the NUL that ends
// the text, or the LF after a line in place), or a CR, which a copied line drops
// wherever it stands.
constexpr std::uint8_t SCAN_SOLID = 0x10;
constexpr std::uint8_t SCAN_BLANK = 0x20;
constexpr std::uint8_t SCAN_END = 0x40;
constexpr std::uint8_t SCAN_CR = 0x80;
struct ScanClasses {
    std::uint8_t of[256];
};
ScanClasses make_scan_classes() {
    ScanClasses table{};
    for (unsigned c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        table.of[c] = c == 0 || c == '\n' ? SCAN_END : c == '\r' ? SCAN_CR : is_blank(ch) ? SCAN_BLANK
                    : text_hex_digit(ch) <= 15 ? static_cast<std::uint8_t>(text_hex_digit(ch)) : SCAN_SOLID;
    }
    return table;
}
const ScanClasses scan_classes = make_scan_classes();

unsigned scan_class(const char* p) { return scan_classes.of[static_cast<unsigned char>(*p)]; }

// The value of the hex digits a token starts with, 0 when it starts with none:
// what parse_hex reads of it, since four digits never overflow.
std::uint16_t hex_prefix_value(const char* token, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned digit = scan_class(token + i);
        if (digit > 15) break;
        value = value * 16 + digit;
    }
    return static_cast<std::uint16_t>(value);
}

enum class LineVerdict : std::uint8_t { taken, skipped, copy };

// A line of the three-token form, as word_count and word_copy find its tokens:
// exactly three, each taken by its length. The scan stops at the character after
// the line (its LF, or the NUL after a copy), at a NUL inside it, or at a CR: one
// inside the line, which a copy would drop, joining what it separates, sends the
// line to be copied (copy); a copied line never has one.
LineVerdict take_three_tokens(const LineText& line, Osw& slot) {
    if (line.end - line.start == 10 && usual_text_fields(line.start, slot)) return LineVerdict::taken;
    const char* token_start[3];
    std::size_t token_length[3];
    int tokens = 0;
    const char* p = line.start;
    for (;;) {
        unsigned k;
        while ((k = scan_class(p)) == SCAN_BLANK) ++p;
        if (k == SCAN_CR && p != line.end) return LineVerdict::copy;
        if (k >= SCAN_END) break;
        if (tokens == 3) return LineVerdict::skipped;  // a fourth one
        const char* const start = p;
        while (scan_class(p) < SCAN_BLANK) ++p;
        token_start[tokens] = start;
        token_length[tokens] = static_cast<std::size_t>(p - start);
        ++tokens;
    }
    if (tokens != 3) return LineVerdict::skipped;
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
    return LineVerdict::taken;
}

// A line of the fixed-column form: taken when it gave a word or a marker. A line
// whose command does not parse is passed over with its ID and group already in the
// slot, as the form has always been read. A CR inside the line sends it to be
// copied, as for the three-token form.
LineVerdict take_columns(const LineText& line, Osw& slot) {
    if (line.end - line.start == 10 && usual_column_fields(line.start, slot)) return LineVerdict::taken;
    LineText text = text_of(line);
    if (find_byte(text.start, static_cast<std::size_t>(text.end - text.start), '\r') != nullptr) return LineVerdict::copy;
    while (text.start != text.end && is_blank(*text.start)) ++text.start;
    const char* const p = text.start;
    const auto length = static_cast<std::size_t>(text.end - p);
    if (length >= MARKER_PREFIX_LENGTH && text_compare_n(p, alt_marker_prefix, MARKER_PREFIX_LENGTH) == 0) {
        slot.status = STATUS_B;
        return LineVerdict::taken;
    }
    // Three words at least, the group column on 'G' or 'I', and a command column:
    // a line that ends before it has no command.
    if (length <= COMMAND_COLUMN) return LineVerdict::skipped;
    int words = 0;
    for (const char* q = p; q != text.end && words < 3;) {
        while (q != text.end && is_blank(*q)) ++q;
        if (q == text.end) break;
        ++words;
        while (q != text.end && !is_blank(*q)) ++q;
    }
    if (words < 3) return LineVerdict::skipped;
    const char group = p[GROUP_COLUMN];
    if (group != 'I' && group != 'G') return LineVerdict::skipped;

    std::uint16_t value = 0;
    if (parse_hex_within(p, text.end, &value) != 0) return LineVerdict::skipped;
    slot.id = value;
    slot.status = group == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL;
    if (parse_hex_within(p + COMMAND_COLUMN, text.end, &value) != 0) return LineVerdict::skipped;
    slot.cmd = value;
    return LineVerdict::taken;
}

// The form's lines until one gives a word: each where it lies when it can be taken
// so (never while echoing), else copied out. 0, or -1 at the end of the input.
template <typename Take>
int read_lines(InputReader& reader, int echo_handle, Osw& slot, Take take) {
    char copy[TEXT_LINE_SIZE];
    for (;;) {
        LineInPlace found;
        if (echo_handle == NO_ECHO && find_line_in_place(reader, found)) {
            const LineVerdict verdict = take(found.line, slot);
            if (verdict != LineVerdict::copy) {
                reader_skip(reader, found.bytes);
                if (verdict == LineVerdict::taken) return 0;
                continue;
            }
        }
        LineText line;
        if (copy_line(reader, echo_handle, copy, line) != 0) return -1;
        if (take(line, slot) == LineVerdict::taken) return 0;
    }
}

}  // namespace

int read_text_osw(InputReader& reader, const Options& options, int echo_handle, Osw& slot) {
    if (options.alt_text) return read_alt_text_osw(reader, echo_handle, slot);
    return read_lines(reader, echo_handle, slot, take_three_tokens);
}

int read_alt_text_osw(InputReader& reader, int echo_handle, Osw& slot) {
    return read_lines(reader, echo_handle, slot, take_columns);
}
