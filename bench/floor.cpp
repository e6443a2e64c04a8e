// floor: reads a capture from standard input and prints each word's raw form
// "CCC S IIII", decoding nothing. Its time is the least any decoder can take to read
// the capture and write a line per word: the benchmark's floor.
//
// Usage: floor [--text] [--quiet] [--lf] < capture > raw-forms
//   (none)   4-byte records; a line for every record, as the log's raw column shows it
//   --text   three-token text ("G 308 2A5C"): a line for every line of three tokens
//   --quiet  read and unpack every record, print only the count: the floor of a run
//            that writes no log lines
//   --lf     end lines with LF; the default CR LF is what the log writes
//
// 4-byte record: flag word then ID, little-endian. Flag bits 15..6 are the command,
// bit 5 the group flag; the other bits are printed as they fall (not examined).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t INPUT_SIZE = 1 << 20;
constexpr std::size_t LINE_LIMIT = 12;  // "CCC S IIII\r\n"
constexpr std::size_t OUTPUT_SIZE = 4 << 20;
constexpr std::size_t TEXT_LINE_LIMIT = 256;  // longer text lines are not words

unsigned char input[INPUT_SIZE];
char output[OUTPUT_SIZE];

const char HEX_DIGITS[] = "0123456789ABCDEF";

struct FloorOptions {
    bool text;   // three-token text input
    bool quiet;  // count records, print no line for them
    bool lf;     // LF line ends instead of CR LF
};

struct FloorState {
    FloorOptions options;
    std::size_t used;        // bytes waiting in output
    std::uint64_t records;   // words read (records of the 4-byte form, lines of three tokens)
    std::uint64_t checksum;  // folds in every word in quiet mode, so that no read is idle
    int failed;              // a write came back short
};

void flush_output(FloorState& state) {
    if (state.used != 0 && std::fwrite(output, 1, state.used, stdout) != state.used) state.failed = 1;
    state.used = 0;
}

// The line of one word, or in quiet mode its share of the checksum. The caller keeps
// used and the counts in locals: a store through the char buffer may alias any
// field of the state, and reloading them for every word would slow the floor down.
template <bool QUIET, bool LF>
inline void put_word(FloorState& state, std::size_t& used, std::uint64_t& checksum, unsigned cmd, bool group,
                     unsigned id) {
    if (QUIET) {
        checksum += (cmd << 17) ^ (group ? 0x10000u : 0u) ^ id;
        return;
    }
    if (used + LINE_LIMIT > OUTPUT_SIZE) {
        state.used = used;
        flush_output(state);
        used = 0;
    }
    char* at = output + used;
    at[0] = HEX_DIGITS[(cmd >> 8) & 0xF];
    at[1] = HEX_DIGITS[(cmd >> 4) & 0xF];
    at[2] = HEX_DIGITS[cmd & 0xF];
    at[3] = ' ';
    at[4] = group ? 'G' : 'I';
    at[5] = ' ';
    at[6] = HEX_DIGITS[(id >> 12) & 0xF];
    at[7] = HEX_DIGITS[(id >> 8) & 0xF];
    at[8] = HEX_DIGITS[(id >> 4) & 0xF];
    at[9] = HEX_DIGITS[id & 0xF];
    if (LF) {
        at[10] = '\n';
        used += 11;
    } else {
        at[10] = '\r';
        at[11] = '\n';
        used += 12;
    }
}

template <bool QUIET, bool LF>
void read_four_byte(FloorState& state) {
    std::size_t carried = 0;  // bytes of a record begun at the end of the previous read
    std::size_t used = state.used;
    std::uint64_t checksum = state.checksum;
    for (;;) {
        std::size_t n = std::fread(input + carried, 1, INPUT_SIZE - carried, stdin);
        if (n == 0) break;
        std::size_t end = carried + n;
        std::size_t whole = end - end % 4;
        for (std::size_t i = 0; i < whole; i += 4) {
            unsigned flags = static_cast<unsigned>(input[i] | (input[i + 1] << 8));
            unsigned id = static_cast<unsigned>(input[i + 2] | (input[i + 3] << 8));
            put_word<QUIET, LF>(state, used, checksum, flags >> 6, (flags & 0x20) != 0, id);
        }
        state.records += whole / 4;
        // A partial last record is dropped, as the decoder drops it.
        carried = end - whole;
        std::memmove(input, input + whole, carried);
    }
    state.used = used;
    state.checksum = checksum;
}

// The value of the hexadecimal digits at the start of a token, as the decoder reads
// a text token: it stops at the first other character.
unsigned hex_prefix(const unsigned char* token, std::size_t length) {
    unsigned value = 0;
    for (std::size_t k = 0; k < length; ++k) {
        unsigned c = token[k];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            digit = (c | 0x20) - 'a' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

// One text line (no LF): a word when it has exactly three tokens; the tokens of one,
// three and four characters are the status, the command and the ID, in any order.
template <bool QUIET, bool LF>
inline void take_text_line(FloorState& state, std::size_t& used, std::uint64_t& checksum, const unsigned char* line,
                           std::size_t length) {
    const unsigned char* start[3];
    std::size_t size[3];
    int tokens = 0;
    std::size_t i = 0;
    while (i < length) {
        while (i < length && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i == length) break;
        std::size_t from = i;
        while (i < length && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (tokens == 3) return;
        start[tokens] = line + from;
        size[tokens] = i - from;
        ++tokens;
    }
    if (tokens != 3) return;
    unsigned cmd = 0;
    unsigned id = 0;
    bool group = false;
    // Third token first, so the first one wins when two have the same length.
    for (int t = 2; t >= 0; --t) {
        if (size[t] == 1) group = start[t][0] == 'G';
        if (size[t] == 3) cmd = hex_prefix(start[t], 3);
        if (size[t] == 4) id = hex_prefix(start[t], 4);
    }
    ++state.records;
    put_word<QUIET, LF>(state, used, checksum, cmd, group, id);
}

template <bool QUIET, bool LF>
void read_text(FloorState& state) {
    std::size_t carried = 0;  // bytes of a line begun at the end of the previous read
    std::size_t used = state.used;
    std::uint64_t checksum = state.checksum;
    for (;;) {
        std::size_t n = std::fread(input + carried, 1, INPUT_SIZE - carried, stdin);
        std::size_t end = carried + n;
        std::size_t line_start = 0;
        for (;;) {
            const void* found = std::memchr(input + line_start, '\n', end - line_start);
            if (found == nullptr) break;
            std::size_t stop = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - input);
            take_text_line<QUIET, LF>(state, used, checksum, input + line_start, stop - line_start);
            line_start = stop + 1;
        }
        carried = end - line_start;
        if (n == 0) {
            // A last line without LF still counts.
            if (carried != 0) take_text_line<QUIET, LF>(state, used, checksum, input + line_start, carried);
            break;
        }
        // A line this long is no word (oswgen writes none): drop what came of it.
        if (carried > TEXT_LINE_LIMIT) carried = 0;
        std::memmove(input, input + line_start, carried);
    }
    state.used = used;
    state.checksum = checksum;
}

template <bool QUIET, bool LF>
void read_capture(FloorState& state) {
    if (state.options.text) {
        read_text<QUIET, LF>(state);
    } else {
        read_four_byte<QUIET, LF>(state);
    }
}

}  // namespace

int main(int argc, char** argv) {
    FloorState state{};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0) {
            state.options.text = true;
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            state.options.quiet = true;
        } else if (std::strcmp(argv[i], "--lf") == 0) {
            state.options.lf = true;
        } else {
            std::fprintf(stderr, "floor: unknown option '%s'\nUsage: floor [--text] [--quiet] [--lf] < capture\n", argv[i]);
            return 2;
        }
    }
    if (state.options.quiet) {
        read_capture<true, false>(state);
    } else if (state.options.lf) {
        read_capture<false, true>(state);
    } else {
        read_capture<false, false>(state);
    }
    if (state.options.quiet) {
        std::printf("%llu records, checksum %016llX\n", static_cast<unsigned long long>(state.records),
                    static_cast<unsigned long long>(state.checksum));
    }
    flush_output(state);
    if (std::fflush(stdout) != 0) state.failed = 1;
    if (std::ferror(stdin) != 0 || state.failed != 0) {
        std::fputs("floor: reading standard input or writing standard output failed\n", stderr);
        return 1;
    }
    return 0;
}
