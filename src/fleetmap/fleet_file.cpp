// The fleet-map file: finding the system's line in the file beside the program,
// taking its definition and its known-channel list, and what a found line says
// about the kind of system.
//
// A line, in order:  [blanks] <system ID, hex> <one separator> <definition> [#<channels>]
// The file is written by hand, so anything that is not such a line for this system
// is passed over; only the definition of the system's own line can end the run.
#include "fleetmap/fleetmap.h"

#include "platform/platform.h"

namespace {

STORED_TEXT auto fleet_map_file_name = scramble_text("fleetmap.txt");
STORED_TEXT auto msg_fleet_file_missing = scramble_text("No fleet-map file: %s\n");
STORED_TEXT auto msg_fleet_file_unusable = scramble_text("No fleet-map file: %s (%s)\n");
STORED_TEXT auto msg_program_directory_unknown = scramble_text("the program's own directory is unknown");

// The path is shown whole: print_to's buffer would cut a deep directory and the line
// end with it, and the next header line would run on.
constexpr std::size_t MISSING_LINE_SIZE = shown_size(PATH_BUFFER_SIZE) + 64;

constexpr std::uint16_t KINDS_WITHOUT_MAP = SYSKIND_1 | SYSKIND_3 | SYSKIND_4;
constexpr std::uint16_t KINDS_WITH_MAP = SYSKIND_0 | SYSKIND_2;

// Reads lines until the one that names system_id. 0 with line (FLEET_LINE_SIZE
// bytes) holding it, cut at its size, and rest at the character after the ID; 1 at
// the end of the file. A line is read whole, so text deep inside a long line never
// counts as a line.
int find_system_line(LineFile& file, std::uint16_t system_id, char* line, char** rest) {
    const char* read = nullptr;
    for (int got; (got = line_file_read(file, &read)) != -1;) {
        if (got == LINE_TOO_LONG) continue;
        const char* end = nullptr;
        std::uint16_t id = 0;
        if (parse_hex(read, &end, &id) != 0 || id != system_id) continue;
        text_copy(line, FLEET_LINE_SIZE, read);
        const std::size_t kept = text_length(static_cast<const char*>(line));
        const auto after_id = static_cast<std::size_t>(end - read);
        *rest = line + (after_id < kept ? after_id : kept);
        return 0;
    }
    return 1;
}

// The missing-file line, with the reason when it is not simply that no file is there.
void report_missing(std::uint16_t out, const char* path, const char* reason) {
    const Text format = reason == nullptr ? Text(msg_fleet_file_missing) : Text(msg_fleet_file_unusable);
    char missing_line[MISSING_LINE_SIZE];
    format_into(missing_line, sizeof missing_line, format, arg_shown(path), arg_text(reason != nullptr ? reason : ""));
    write_text(out, static_cast<const char*>(missing_line));
}

}  // namespace

int load_fleet_map(const FleetMapSource& source, std::uint16_t system_id, std::uint16_t out, FleetMapLoad& load) {
    char path[PATH_BUFFER_SIZE] = {};
    if (source.file != nullptr) {
        text_copy(path, sizeof path, Text(source.file));
    } else if (program_directory(path, sizeof path) != 0) {
        // Without the program's own directory there is no file beside the program;
        // the current directory would let whoever controls it choose the map.
        text_copy(path, sizeof path, fleet_map_file_name);
        report_missing(out, path, Text(msg_program_directory_unknown).str());
        return 1;
    } else {
        text_append(path, sizeof path, fleet_map_file_name);
    }
    std::uint16_t handle = 0;
    const int open_code = open_regular_file(static_cast<const char*>(path), &handle);
    if (open_code != 0) {
        report_missing(out, path, error_means_missing(open_code) ? nullptr : error_text(open_code));
        return 1;
    }
    LineFile file;
    line_file_init(file, handle);
    char* line = load.line;
    char* rest = nullptr;
    const int found = find_system_line(file, system_id, line, &rest);
    // Closed before the definition is parsed: a definition error ends the run at once.
    dos_close(handle);
    if (found != 0) return 1;

    // One separator after the ID, whatever it is; none when the ID ends the line.
    if (*rest != 0) ++rest;
    move_bytes(rest, line, text_length(static_cast<const char*>(rest)) + 1);

    char* hash = text_find(line, '#');
    if (hash != nullptr) {
        read_known_channels(hash, load.map);
        *hash = 0;
    }
    strip_leading_blanks(line);
    strip_trailing_blanks(line);
    if (line[0] != 0) parse_fleet_map(line, out, load.map);
    load.kinds_kept = load.map.count == 0 ? KINDS_WITHOUT_MAP : KINDS_WITH_MAP;
    return 0;
}

void read_known_channels(const char* hash, FleetMap& map) {
    // After '#' and after each number one character of any kind is a free separator;
    // anything else in its place, a 0 or a number over 65535 ends the list.
    KnownChannels& known = map.known_channels;
    const char* p = hash;
    while (*p != 0) {
        ++p;
        const char* end = nullptr;
        std::uint16_t channel = 0;
        if (parse_decimal(p, &end, &channel) != 0 || channel == 0) return;
        // No channel word carries a larger number: it names no channel, so it is ignored.
        if (channel < CHANNEL_NUMBER_COUNT) known.listed.set(channel);
        p = end;
    }
}
