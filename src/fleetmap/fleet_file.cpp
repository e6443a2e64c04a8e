// The fleet-map file: finding the system's line in the file beside the program,
// taking its definition and its known-channel list, and what a found line says
// about the kind of system.
//
// A line, in order:  [blanks] <system ID, hex> <one separator> <definition> [#<channels>]
// The file is written by hand, so anything that is not such a line for this system
// is passed over; only the definition of the system's own line can end the run.
#include "fleetmap/fleetmap.h"

#include "input/input.h"
#include "platform/platform.h"

char fleet_line[FLEET_LINE_SIZE];                   // the line read; then its definition alone
std::uint16_t known_channels[KNOWN_CHANNEL_LIMIT];  // channels for the alert; ends at the first 0

namespace {

STORED_TEXT auto fleet_map_file_name = scramble_text("fleetmap.txt");
STORED_TEXT auto msg_fleet_file_missing = scramble_text("No fleet-map file: %s\n");
STORED_TEXT auto msg_fleet_file_unusable = scramble_text("No fleet-map file: %s (%s)\n");
STORED_TEXT auto msg_program_directory_unknown = scramble_text("the program's own directory is unknown");

// The path is shown whole: print_to's buffer would cut a deep directory and the line
// end with it, and the next header line would run on.
constexpr std::size_t MISSING_LINE_SIZE = PATH_BUFFER_SIZE + 64;
char missing_line[MISSING_LINE_SIZE];

// A found line narrows the kinds: kinds 0 and 2 carry a fleet map, kinds 1, 3 and 4 do not.
constexpr std::uint16_t KINDS_WITHOUT_MAP = static_cast<std::uint16_t>(~(SYSKIND_0 | SYSKIND_2));
constexpr std::uint16_t KINDS_WITH_MAP = static_cast<std::uint16_t>(~(SYSKIND_1 | SYSKIND_3 | SYSKIND_4));

// Reads lines until the one that names system_id. 0 with fleet_line holding it (cut
// at its size) and rest at the character after the ID; 1 at the end of the file. A
// line is read whole, so text deep inside a long line never counts as a line.
int find_system_line(LineFile& file, char** rest) {
    const char* line = nullptr;
    for (int got; (got = line_file_read(file, &line)) != -1;) {
        if (got == LINE_TOO_LONG) continue;
        const char* end = nullptr;
        std::uint16_t id = 0;
        if (parse_hex(line, &end, &id) != 0 || id != system_id) continue;
        text_copy(fleet_line, FLEET_LINE_SIZE, line);
        const std::size_t kept = text_length(static_cast<const char*>(fleet_line));
        const auto after_id = static_cast<std::size_t>(end - line);
        *rest = fleet_line + (after_id < kept ? after_id : kept);
        return 0;
    }
    return 1;
}

// The missing-file line, with the reason when it is not simply that no file is there.
void report_missing(const char* path, const char* reason) {
    const Text format = reason == nullptr ? Text(msg_fleet_file_missing) : Text(msg_fleet_file_unusable);
    format_into(missing_line, sizeof missing_line, format, arg_text(path), arg_text(reason != nullptr ? reason : ""));
    write_text(HANDLE_STDOUT, static_cast<const char*>(missing_line));
}

}  // namespace

int load_fleet_map() {
    char path[PATH_BUFFER_SIZE] = {};
    // Without the program's own directory there is no file beside the program; the
    // current directory would let whoever controls it choose the map.
    if (program_directory(path, sizeof path) != 0) {
        text_copy(path, sizeof path, fleet_map_file_name);
        report_missing(path, Text(msg_program_directory_unknown).str());
        return 1;
    }
    text_append(path, sizeof path, fleet_map_file_name);
    std::uint16_t handle = 0;
    const int open_code = open_regular_file(static_cast<const char*>(path), &handle);
    if (open_code != 0) {
        report_missing(path, error_means_missing(open_code) ? nullptr : error_text(open_code));
        return 1;
    }
    LineFile file;
    line_file_init(file, handle);
    char* rest = nullptr;
    const int found = find_system_line(file, &rest);
    // Closed before the definition is parsed: a definition error ends the run at once.
    dos_close(handle);
    if (found != 0) return 1;

    // One separator after the ID, whatever it is; none when the ID ends the line.
    if (*rest != 0) ++rest;
    move_bytes(rest, fleet_line, text_length(static_cast<const char*>(rest)) + 1);

    char* hash = text_find(fleet_line, '#');
    if (hash != nullptr) {
        read_known_channels(hash);
        *hash = 0;
    }
    strip_leading_blanks(fleet_line);
    strip_trailing_blanks(fleet_line);
    if (fleet_line[0] != 0) parse_fleet_map();
    adjust_kind_mask();
    return 0;
}

void read_known_channels(const char* hash) {
    // After '#' and after each number one character of any kind is a free separator;
    // anything else in its place costs a 0 entry, where the list ends for its reader.
    std::size_t entry = 0;
    const char* p = hash;
    while (*p != 0 && entry < KNOWN_CHANNEL_LIMIT) {
        ++p;
        const char* end = nullptr;
        std::uint16_t channel = 0;
        const int result = parse_decimal(p, &end, &channel);
        if (result == 1) {
            // No channel number is that large; the list ends here.
            known_channels[entry] = 0;
            return;
        }
        known_channels[entry++] = result == 0 ? channel : 0;
        p = end != nullptr ? end : skip_blanks(p);
    }
}

void adjust_kind_mask() {
    system_kind_mask &= fleet_map.count == 0 ? KINDS_WITHOUT_MAP : KINDS_WITH_MAP;
}

void fleetmap_reset_state() {
    fleet_map = FleetMap{};
    fleet_line[0] = 0;
    for (std::uint16_t& channel : known_channels) channel = 0;
    current_fleet_block = nullptr;
    fleet_mismatch_seen = 0;
    mismatch_block = -1;
}
