// The fleet-map file: finding it (the file given, or the first that exists of the
// places searched), finding the system's line in it, taking its definition and its
// known-channel list, and what a found line says about the kind of system.
//
// A line, in order:  [blanks] <system ID, hex> <one separator> <definition> [#<channels>]
// The file is written by hand, so anything that is not such a line for this system
// is passed over; only the definition of the system's own line can end the run.
#include "fleetmap/fleetmap.h"

#include "platform/platform.h"

namespace {

STORED_TEXT auto fleet_map_file_name = scramble_text("fleetmap.txt");
STORED_TEXT auto config_file_part = scramble_text("/oswlog/fleetmap.txt");
STORED_TEXT auto home_config_part = scramble_text("/.config");
STORED_TEXT auto msg_fleet_file_used = scramble_text("Fleet-map file: ");
STORED_TEXT auto msg_fleet_file_missing = scramble_text("No fleet-map file: ");
STORED_TEXT auto msg_place_separator = scramble_text(", ");
STORED_TEXT auto fmt_fleet_file_unusable = scramble_text("No fleet-map file: %s (%s)\n");
STORED_TEXT auto msg_program_directory_unknown = scramble_text("fleetmap.txt (the program's own directory is unknown)");
STORED_TEXT auto fmt_fleet_error = scramble_text("Fleet-map error in %s, line %l, token %i: %s\n");
STORED_TEXT auto fmt_line_too_long = scramble_text("oswlog: %s, line %l: longer than %l bytes, skipped\n");

// A path is shown whole: print_to's buffer would cut a deep directory and the line
// end with it, and the next header line would run on.
constexpr std::size_t PATH_LINE_SIZE = shown_size(PATH_BUFFER_SIZE) + 128;

constexpr std::uint16_t KINDS_WITHOUT_MAP = SYSKIND_1 | SYSKIND_3 | SYSKIND_4;
constexpr std::uint16_t KINDS_WITH_MAP = SYSKIND_0 | SYSKIND_2;

// The places of the search, in its order.
enum class Place { named, beside_program, user_config, machine, count };

enum class PlacePath { none, stored, directory_unknown };

// Copies a then b into out; false, and out empty, when they do not fit whole: a cut
// path would name another file.
bool join_path(char* out, std::size_t cap, Text a, Text b) {
    const std::size_t a_length = text_length(a);
    const std::size_t b_length = text_length(b);
    out[0] = 0;
    if (a_length + b_length + 1 > cap) return false;
    text_copy(out, cap, a);
    text_append(out, cap, b);
    return true;
}

bool has_text(const char* value) { return value != nullptr && value[0] != 0; }

// The path of one place of the search into path (PATH_BUFFER_SIZE bytes).
PlacePath place_path(const FleetMapSource& source, Place place, char* path) {
    switch (place) {
    case Place::named:
        return has_text(source.named) && join_path(path, PATH_BUFFER_SIZE, source.named, "") ? PlacePath::stored
                                                                                          : PlacePath::none;
    case Place::beside_program: {
        // Without the program's own directory there is no file beside the program;
        // the current directory would let whoever controls it choose the map.
        char directory[PATH_BUFFER_SIZE];
        if (program_directory(directory, sizeof directory) != 0) return PlacePath::directory_unknown;
        return join_path(path, PATH_BUFFER_SIZE, static_cast<const char*>(directory), fleet_map_file_name)
                   ? PlacePath::stored
                   : PlacePath::directory_unknown;
    }
    case Place::user_config: {
        if (has_text(source.config_home)) {
            return join_path(path, PATH_BUFFER_SIZE, source.config_home, config_file_part) ? PlacePath::stored
                                                                                           : PlacePath::none;
        }
        char config[PATH_BUFFER_SIZE];
        if (!has_text(source.home) || !join_path(config, sizeof config, source.home, home_config_part)) {
            return PlacePath::none;
        }
        return join_path(path, PATH_BUFFER_SIZE, static_cast<const char*>(config), config_file_part)
                   ? PlacePath::stored
                   : PlacePath::none;
    }
    case Place::machine:
        return has_text(source.system_file) && join_path(path, PATH_BUFFER_SIZE, source.system_file, "")
                   ? PlacePath::stored
                   : PlacePath::none;
    case Place::count:
        break;
    }
    return PlacePath::none;
}

Place next_place(Place place) { return static_cast<Place>(static_cast<int>(place) + 1); }

// The missing-file line: every place looked in, in the order of the search.
void report_places(const FleetMapSource& source, std::uint16_t out) {
    write_text(out, msg_fleet_file_missing);
    bool written = false;
    char path[PATH_BUFFER_SIZE];
    for (Place place = Place::named; place != Place::count; place = next_place(place)) {
        const PlacePath found = place_path(source, place, path);
        if (found == PlacePath::none) continue;
        if (written) write_text(out, msg_place_separator);
        if (found == PlacePath::stored) {
            write_shown(out, static_cast<const char*>(path));
        } else {
            write_text(out, msg_program_directory_unknown);
        }
        written = true;
    }
    write_text(out, '\n');
}

// A file found that cannot be read: its path and the reason.
void report_unusable(std::uint16_t out, const char* path, int code) {
    char line[PATH_LINE_SIZE];
    format_into(line, sizeof line, fmt_fleet_file_unusable, arg_shown(path), arg_text(error_text(code)));
    write_text(out, static_cast<const char*>(line));
}

// Opens the first fleet-map file of the search. 0 with the handle and path (its
// path) stored and the file named in the header; 1 after the missing-file line.
int open_fleet_file(const FleetMapSource& source, std::uint16_t out, std::uint16_t* handle, char* path) {
    int code = 0;
    if (source.given != nullptr) {
        // Shown cut when it is too long, but opened by its whole name.
        text_copy(path, PATH_BUFFER_SIZE, source.given);
        code = open_regular_file(source.given, handle);
    } else {
        bool tried = false;
        for (Place place = Place::named; place != Place::count; place = next_place(place)) {
            if (place_path(source, place, path) != PlacePath::stored) continue;
            tried = true;
            code = open_regular_file(static_cast<const char*>(path), handle);
            // The first file that is there is the one meant, even when it cannot be
            // read: passing over it would hide why the user's map is not used.
            if (code == 0 || !error_means_missing(code)) break;
        }
        if (!tried || (code != 0 && error_means_missing(code))) {
            report_places(source, out);
            return 1;
        }
    }
    if (code != 0) {
        report_unusable(out, path, code);
        return 1;
    }
    write_text(out, msg_fleet_file_used);
    write_shown(out, static_cast<const char*>(path));
    write_text(out, '\n');
    return 0;
}

// Reads lines until the one that names system_id. 0 with *line at the whole line
// (valid until the next read of the file), *rest at the character after the ID and
// *number its line number; 1 at the end of the file. A line is read whole, so text
// deep inside a long line never counts as a line; a line too long to read whole is
// reported and passed over.
int find_system_line(LineFile& file, const char* path, std::uint16_t system_id, const char** line,
                     const char** rest, std::int64_t* number) {
    const char* read = nullptr;
    std::int64_t count = 0;
    for (int got; (got = line_file_read(file, &read)) != -1;) {
        ++count;
        if (got == LINE_TOO_LONG) {
            char report[PATH_LINE_SIZE];
            format_into(report, sizeof report, fmt_line_too_long, arg_shown(path), arg_i64(count),
                        arg_i64(static_cast<std::int64_t>(LINE_FILE_LIMIT)));
            write_text(HANDLE_STDERR, static_cast<const char*>(report));
            continue;
        }
        if (read[0] == '#') continue;  // a comment
        const char* end = nullptr;
        std::uint16_t id = 0;
        if (parse_hex(read, &end, &id) != 0 || id != system_id) continue;
        *line = read;
        *rest = end;
        *number = count;
        return 0;
    }
    return 1;
}

// The definition error, in the log and on standard error; returns 2.
int report_definition_error(const char* path, std::int64_t number, const FleetMapError& error) {
    char report[PATH_LINE_SIZE];
    format_into(report, sizeof report, fmt_fleet_error, arg_shown(path), arg_i64(number),
                arg_u16(static_cast<std::uint16_t>(error.token)), arg_text(error.reason));
    show_message(static_cast<const char*>(report));
    return 2;
}

}  // namespace

int load_fleet_map(const FleetMapSource& source, std::uint16_t system_id, std::uint16_t out, FleetMapLoad& load) {
    char path[PATH_BUFFER_SIZE] = {};
    std::uint16_t handle = 0;
    if (open_fleet_file(source, out, &handle, path) != 0) return 1;

    LineFile file;
    line_file_init(file, handle);
    const char* whole = nullptr;
    const char* rest = nullptr;
    std::int64_t number = 0;
    const int found = find_system_line(file, path, system_id, &whole, &rest, &number);
    dos_close(handle);  // the line stays in the buffer, which closing leaves alone
    if (found != 0) return 1;

    // One separator after the ID, whatever it is; none when the ID ends the line.
    if (*rest != 0) ++rest;
    // The known channels are read from the whole line, however long the list.
    const char* hash = text_find(rest, '#');
    if (hash != nullptr) read_known_channels(hash, load.map);
    // The definition is kept for the header as far as the line buffer holds it; the
    // parser reads far less of it, so a cut there changes nothing it reads.
    rest = skip_blanks(rest);
    const auto definition_length =
        static_cast<std::size_t>((hash != nullptr ? hash : rest + text_length(rest)) - rest);
    char* line = load.line;
    text_copy_n(line, rest, definition_length < FLEET_LINE_SIZE ? definition_length : FLEET_LINE_SIZE - 1);
    strip_trailing_blanks(line);
    if (line[0] != 0) {
        FleetMapError error;
        if (parse_fleet_map(line, load.map, error) != 0) return report_definition_error(path, number, error);
    }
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
