// A whole run on a capture given as bytes, in every input form, with an arbitrary
// option tail and a fleet map: none, arbitrary bytes, or a sound line for a system ID
// of the input's choosing (blocks, ranges, presets, known channels), so that runs
// with a loaded map are reached at once and not only after the fuzzer has guessed a
// definition and the matching ID.
//
// Input layout: [form][tail length][tail][map mode][map part][capture...]
//   map mode % 4   0  no fleet-map file
//                  1  [length][file bytes]
//                  2  [ID low][ID high][choice]                  the sound line alone
//                  3  [ID low][ID high][choice][length][bytes]   the sound line, then the bytes
//
// Besides the sanitizers and the queue's assert, every run is checked for an exit
// code of 0 or 1, for the same log when it is run again, and a complete run outside
// quiet mode (binary forms, three-token text) for a log that accounts for every
// record with a line of its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "run/run.h"
#include "text/text.h"

namespace {

const char* const forms[] = {"", "-6", "-T", "-A", "-T -ECHO", "-A -ECHO", "-Q", "-6 -Q", "-T -Q", "-RAW10", "-O", "-6 -O"};

const char* const definitions[] = {
    "B0=A,B1=B,B2=M,B4=O",
    "0000-0FFF=C 1000-1FFF=D 4000-7FFF=K",
    "PRE7",
    "b0=q",
    "",
    "pre14",
    "2000-2FFF=J, B6=D, B7=E",
    "PRE16",
};
const char* const channel_lists[] = {
    "",
    " #1,2,3,45,100,380",
    " #12 13 x 400",
    (" #1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,"
     "36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52"),
};

// Lines of the log that stand for one record each.
bool is_record_line(const std::string& line) {
    static const char* const marker_lines[] = {"-- Time stamp: ", "-- Marker record in the capture", "-- Record without a word"};
    for (const char* prefix : marker_lines)
        if (line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0) return true;
    // "CCC S IIII", alone or followed by two spaces and a message.
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (line.size() < 10 || (line.size() > 10 && line.compare(10, 2, "  ") != 0)) return false;
    for (int i : {0, 1, 2, 6, 7, 8, 9})
        if (!hex(line[i])) return false;
    return line[3] == ' ' && (line[4] == 'G' || line[4] == 'I') && line[5] == ' ';
}

// Record lines of the log part of the output: after the header, before the summary.
std::size_t count_record_lines(const std::string& out) {
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // --crlf
        if (line == "End of capture.") break;
        if (is_record_line(line)) ++lines;
        start = end + 1;
    }
    return lines;
}

// Every record up to the end of the pass has its line. A binary capture's pass ends
// at the end of the input, or after a 6-byte record with the end status, which has
// no line of its own.
void check_every_record_logged(const Options& options, const std::uint8_t* capture, std::size_t size,
                               const std::string& out) {
    const std::size_t record_size = options.six_byte ? 6 : 4;
    const std::size_t records = size / record_size;
    const std::size_t lines = count_record_lines(out);
    std::size_t expected = 0;
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint8_t* record = capture + i * record_size;
        const bool end_record = record_size == 6 && (record[4] | (record[5] << 8)) == 'E';
        if (!end_record) {
            ++expected;
            continue;
        }
        if (expected == lines) return;  // the pass may end with this record
    }
    if (expected != lines) {
        std::fprintf(stderr, "fuzz_run: %zu records to log, %zu record lines\n", expected, lines);
        __builtin_trap();
    }
}

// The three-token text form: a word for every line of exactly three tokens, lines
// cut into pieces of 127 characters the way the reader cuts them, CR dropped.
void check_every_text_word_logged(const std::uint8_t* capture, std::size_t size, const std::string& out) {
    std::size_t expected = 0;
    std::string line;
    auto judge = [&] {
        if (word_count(line.c_str()) == 3) ++expected;
        line.clear();
    };
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(capture[i]);
        if (c == '\n') {
            judge();
        } else if (c != '\r') {
            line.push_back(c);
            if (line.size() == 127) judge();
        }
    }
    // A last line without its LF still counts; CRs alone are no line.
    if (!line.empty()) judge();
    const std::size_t lines = count_record_lines(out);
    if (expected != lines) {
        std::fprintf(stderr, "fuzz_run: %zu text words to log, %zu record lines\n", expected, lines);
        __builtin_trap();
    }
}

std::string fleet_line(const std::uint8_t* data, std::uint8_t mode) {
    char id[8];
    std::snprintf(id, sizeof id, "%04X ", static_cast<unsigned>(data[0] | (data[1] << 8)));
    std::string file = "0000 never read: no system has ID 0\n";
    file += id;
    file += definitions[(mode / 4) % (sizeof definitions / sizeof definitions[0])];
    file += channel_lists[data[2] % (sizeof channel_lists / sizeof channel_lists[0])];
    file += data[2] & 0x80 ? "\r\n" : "\n";
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::string tail = forms[data[0] % (sizeof forms / sizeof forms[0])];
    std::size_t pos = 1;
    const std::size_t tail_length = data[pos++] % 32;
    if (pos + tail_length > size) return 0;
    tail.append(" ");
    tail.append(reinterpret_cast<const char*>(data + pos), tail_length);
    pos += tail_length;

    if (pos >= size) return 0;
    const std::uint8_t mode = data[pos++];
    std::string file;
    if (mode % 4 >= 2) {
        if (pos + 3 > size) return 0;
        file = fleet_line(data + pos, mode);
        pos += 3;
    }
    if (mode % 4 == 1 || mode % 4 == 3) {
        if (pos >= size) return 0;
        const std::size_t map_length = data[pos++];
        if (pos + map_length > size) return 0;
        file.append(reinterpret_cast<const char*>(data + pos), map_length);
        pos += map_length;
    }
    fuzz_write_fleet_map(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());

    std::string out;
    const int code = fuzz_run(data + pos, size - pos, tail, &out);
    // The options as the run read them.
    const std::vector<std::string> words = fuzz_arguments(tail);
    std::vector<const char*> arguments;
    for (const std::string& word : words) arguments.push_back(word.c_str());
    CommandLine line;
    read_command_line(static_cast<int>(arguments.size()), arguments.data(), line);
    // A misused long option is the one way to exit code 2, and it reads nothing.
    if (code != 0 && code != 1 && !(code == 2 && line.misuse != Misuse::none)) __builtin_trap();
    // A run keeps nothing after it ends: the same input again, right after itself,
    // gives the same log whatever ran before it.
    std::string again;
    if (fuzz_run(data + pos, size - pos, tail, &again) != code || again != out) {
        std::fprintf(stderr, "fuzz_run: a second run of the same input printed another log\n");
        __builtin_trap();
    }
    const Options& options = line.options;
    if (code == 0 && line.misuse == Misuse::none && !options.quiet && !options.raw_repeat && !options.echo && !options.help && !options.version) {
        if (!options.text) {
            check_every_record_logged(options, data + pos, size - pos, out);
        } else if (!options.alt_text) {
            check_every_text_word_logged(data + pos, size - pos, out);
        }
    }
    return 0;
}
