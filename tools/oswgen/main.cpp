// oswgen: writes a synthetic control-channel capture for testing and timing the
// decoder, and converts captures between three-token text and 4-byte records.
//
// Exit codes: 0 done, 1 a file could not be written or read, 2 a bad command line.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "capture.h"
#include "convert.h"
#include "generator.h"

#ifndef OSWGEN_VERSION
// Fallback for builds that define no version. Any replacement must be a string literal, because
// main passes it to printf for a %s.
#define OSWGEN_VERSION "unknown"
#endif

namespace {

constexpr int EXIT_WRITE_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// The help message for a bad --words value in main spells this number out, so the two must change
// together.
constexpr std::uint64_t RECORD_LIMIT = 1000000000000ull;  // 4 TB of 4-byte records

// The defaults and ranges below are typed by hand. They must match the values set at the top of
// main and the limits passed to the parsers there.
const char USAGE[] =
    "Usage: oswgen [options] > capture\n"
    "       oswgen --to-binary < text-capture > capture\n"
    "       oswgen --to-text < capture > text-capture\n"
    "Writes a synthetic trunked-radio control-channel capture to standard output.\n"
    "\n"
    "  --seed N         random seed (default 1); the same options give the same bytes\n"
    "  --words N        records to write, idle words and markers included (default 50000;\n"
    "                   the control channel sends about 3600 a second)\n"
    "  --format F       4 (4-byte records, default), 6 (6-byte records), text\n"
    "                   (\"G 308 2A5C\") or columns (\"2A5C G 308\")\n"
    "  --kind K         newer (default), 900, fleet, hybrid, vhf or old\n"
    "  --system HEX     system ID, 1 to 4 hex digits (default: chosen by the seed)\n"
    "  --fleetmap FILE  also write the fleet-map line that matches the capture to FILE\n"
    "  --channels N     voice channels, 1 to 40 (default 10)\n"
    "  --load P         percent of word slots that carry call updates while calls are up\n"
    "                   (0 to 100, default 50)\n"
    "  --traffic N      new messages per second: grants, affiliations, ... (0 to 3600,\n"
    "                   default 4; 3600 starts one in every free word slot)\n"
    "  --damage N       damaged records per 10,000 words (0 to 10000, default 5)\n"
    "  --site N         site number, 1 to 64 (default 1)\n"
    "  --date Y-M-D     date at the start of the capture, 2000-01-01 to 2107-12-31\n"
    "                   (default 2001-11-15)\n"
    "  --time HH:MM     time of day at the start (default 08:00)\n"
    "  --ident TEXT     identifying text of the site, up to 8 characters (default OSWGEN)\n"
    "  --to-binary      convert three-token text on standard input to 4-byte records\n"
    "  --to-text        convert 4-byte records on standard input to three-token text\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

// Returns the exit code, so a caller can report and leave main in one return statement. A null
// value drops the quoted part of the message.
int usage_error(const char* what, const char* value) {
    if (value != nullptr) {
        std::fprintf(stderr, "oswgen: %s: '%s'\n", what, value);
    } else {
        std::fprintf(stderr, "oswgen: %s\n", what);
    }
    std::fprintf(stderr, "Try 'oswgen --help' for the options.\n");
    return EXIT_USAGE;
}

// 0 and the number when all of text is a decimal number from low to high, else 1.
int parse_decimal(const char* text, std::uint64_t low, std::uint64_t high, std::uint64_t* value) {
    const char* end = text + std::strlen(text);
    std::uint64_t result = 0;
    // For an unsigned type from_chars takes no sign and skips no blanks, so "-1", "+5" and " 5"
    // all fail here. A number beyond 64 bits comes back as an error too, not as a wrapped value.
    auto [stop, error] = std::from_chars(text, end, result, 10);
    // Comparing stop with end refuses trailing characters: "50x" parses as 50 but stops one
    // character early. On failure *value keeps its old content.
    if (error != std::errc() || stop != end || text == end || result < low || result > high) return 1;
    *value = result;
    return 0;
}

// The bounds must not be negative: the cast to unsigned would turn a negative low into a huge
// number and refuse everything. Since high is an int, the cast back loses nothing.
int parse_int(const char* text, int low, int high, int* value) {
    std::uint64_t result = 0;
    if (parse_decimal(text, static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high), &result) != 0) return 1;
    *value = static_cast<int>(result);
    return 0;
}

// The ID must be one the decoder accepts as a system ID: not 0000, FFFF or 1FC0-1FFF.
int parse_system_id(const char* text, std::uint16_t* value) {
    std::size_t length = std::strlen(text);
    // At most four hex digits keeps the result within 16 bits, so the narrowing cast at the end is
    // exact. Leading zeros count towards the four.
    if (length == 0 || length > 4) return 1;
    unsigned result = 0;
    auto [stop, error] = std::from_chars(text, text + length, result, 16);
    // A "0x" prefix is refused here: parsing reads the 0 and stops at the x, short of the end.
    if (error != std::errc() || stop != text + length) return 1;
    if (result == 0 || result == 0xFFFF || (result >= 0x1FC0 && result <= 0x1FFF)) return 1;
    *value = static_cast<std::uint16_t>(result);
    return 0;
}

// The month must already be known to be 1 to 12, since it indexes the table unchecked.
int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The century rule matters within the accepted years: 2000 is a leap year, 2100 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Splits text at each separator into exactly count decimal fields of fixed widths.
int parse_fields(const char* text, char separator, const int* widths, int count, int* fields) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        const char* start = p;
        int value = 0;
        while (*p >= '0' && *p <= '9' && p - start < widths[i]) value = value * 10 + (*p++ - '0');
        // Too few digits fail here: in "2001-1-15" the month field reads one digit, meets the '-'
        // and has width 1 instead of 2.
        if (p - start != widths[i]) return 1;
        fields[i] = value;
        if (i + 1 < count) {
            // Too many digits fail here, because the loop stops at the field's width:
            // "2001-011-15" leaves a 1 where the separator should be.
            if (*p != separator) return 1;
            ++p;
        }
    }
    // Anything after the last field is refused. The terminating zero is neither a digit nor a
    // separator, so p never passes it.
    return *p == 0 ? 0 : 1;
}

// Stores the three fields only after all the checks have passed, so a refused date leaves config
// as it was.
int parse_date(const char* text, GenConfig& config) {
    static const int widths[] = {4, 2, 2};
    int f[3];
    if (parse_fields(text, '-', widths, 3, f) != 0) return 1;
    // The month test must come before the call to days_in_month, as short-circuiting is what keeps
    // its table index in range. 2001-02-29 is refused because that February has 28 days.
    if (f[0] < 2000 || f[0] > 2107 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > days_in_month(f[0], f[1])) return 1;
    config.year = f[0];
    config.month = f[1];
    config.day = f[2];
    return 0;
}

int parse_time(const char* text, GenConfig& config) {
    static const int widths[] = {2, 2};
    int f[2];
    // The fields are compared only if parse_fields succeeded, for otherwise f may be unset. 24:00
    // is refused; the last minute is 23:59.
    if (parse_fields(text, ':', widths, 2, f) != 0 || f[0] > 23 || f[1] > 59) return 1;
    config.hour = f[0];
    config.minute = f[1];
    return 0;
}

// The text travels as 6-bit characters 0x20 to 0x5F: blanks, digits, capitals and
// some punctuation. Small letters are taken as capitals.
int parse_ident(const char* text, GenConfig& config) {
    std::size_t length = std::strlen(text);
    if (length == 0 || length > IDENT_LENGTH) return 1;
    // Runs over all eight positions, not just the given text, so a short text is padded with
    // blanks: "OSWGEN" gets two.
    for (std::size_t i = 0; i < IDENT_LENGTH; ++i) {
        char c = i < length ? text[i] : ' ';
        // Must precede the range check, since small letters lie above 0x5F and would be refused.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
        // 0x5F.
        if (c < 0x20 || c > 0x5F) return 1;
        config.ident[i] = c;
    }
    config.ident[IDENT_LENGTH] = 0;
    return 0;
}

// Ties a --kind value to its enum constant. main compares names exactly, case included, and the
// usage and error texts list them separately, so a new kind needs an entry in all three.
struct KindName {
    const char* name;
    SystemKind kind;
};
constexpr KindName KIND_NAMES[] = {
    {"newer", SYSTEM_NEWER}, {"900", SYSTEM_900}, {"fleet", SYSTEM_FLEET},
    {"hybrid", SYSTEM_HYBRID}, {"vhf", SYSTEM_VHF}, {"old", SYSTEM_OLD},
};

struct FormatName {
    const char* name;
    CaptureFormat format;
};
constexpr FormatName FORMAT_NAMES[] = {
    {"4", FORMAT_FOUR_BYTE}, {"6", FORMAT_SIX_BYTE}, {"text", FORMAT_TEXT}, {"columns", FORMAT_COLUMNS},
};

enum Mode { MODE_GENERATE, MODE_TO_BINARY, MODE_TO_TEXT };

// main must call output_init on this before the generator or a converter uses it.
OutputBuffer output;

// Returns 0 or the exit code that main should end with, having already printed the reason.
int write_fleet_map(const GenConfig& config, const char* path) {
    char line[256];
    // The line is built before the file is opened, so a kind without a system ID leaves an
    // existing file untouched; fopen with "w" would have emptied it.
    if (fleet_map_line(config, line, sizeof line) != 0) {
        std::fprintf(stderr, "oswgen: the old kind sends no system ID, so no fleet-map line can name it\n");
        return EXIT_USAGE;
    }
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "oswgen: cannot write the fleet map '%s'\n", path);
        return EXIT_WRITE_FAILED;
    }
    bool failed = std::fputs(line, file) < 0;
    // fclose flushes buffered text, so a full disk may show up only here. It stands to the left of
    // || so that the file is closed even when fputs has failed.
    failed = std::fclose(file) != 0 || failed;
    if (failed) {
        std::fprintf(stderr, "oswgen: cannot write the fleet map '%s'\n", path);
        return EXIT_WRITE_FAILED;
    }
    return 0;
}

}  // namespace

// Reads the options from left to right, so a repeated option takes its last value, then either
// converts standard input or generates a capture. --help and --version end the run as soon as they
// are reached.
int main(int argc, char** argv) {
    GenConfig config{};
    config.seed = 1;
    config.records = 50000;
    config.kind = SYSTEM_NEWER;
    config.voice_channels = 10;
    config.load_percent = 50;
    config.traffic_per_second = 4;
    config.damage_per_10000 = 5;
    config.site = 1;
    config.year = 2001;
    config.month = 11;
    config.day = 15;
    config.hour = 8;
    config.minute = 0;
    // Goes through the same parser as --ident, so the default is padded and terminated in the same
    // way.
    parse_ident("OSWGEN", config);
    CaptureFormat format = FORMAT_FOUR_BYTE;
    const char* fleetmap_path = nullptr;
    bool system_given = false;
    Mode mode = MODE_GENERATE;
    // Remembers that some option with a value was seen. The clash with a converter is tested after
    // the loop, so the order of the arguments does not matter.
    bool generation_option = false;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("oswgen %s\n", OSWGEN_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--to-binary") == 0 || std::strcmp(arg, "--to-text") == 0) {
            // Index 5 is the first character after "--to-": 'b' for binary, 't' for text.
            Mode wanted = arg[5] == 'b' ? MODE_TO_BINARY : MODE_TO_TEXT;
            // Repeating the same converter option is harmless; only naming both is refused.
            if (mode != MODE_GENERATE && mode != wanted) return usage_error("choose one of --to-binary and --to-text", nullptr);
            mode = wanted;
            continue;
        }
        if (std::strncmp(arg, "--", 2) != 0) return usage_error("unexpected argument", arg);

        // "--name value" or "--name=value".
        char name[32];
        const char* value = nullptr;
        const char* equals = std::strchr(arg, '=');
        std::size_t name_length = equals != nullptr ? static_cast<std::size_t>(equals - arg) : std::strlen(arg);
        // Leaves room for the terminating zero, so names of up to 31 characters fit. The copy is
        // needed because in "--name=value" the name is not terminated within arg.
        if (name_length >= sizeof name) return usage_error("unknown option", arg);
        std::memcpy(name, arg, name_length);
        name[name_length] = 0;
        if (equals != nullptr) {
            // Only the first '=' splits, so a value may itself contain one. "--ident=" gives an
            // empty value, not a null one, and is left for the option's parser to refuse.
            value = equals + 1;
        } else if (i + 1 < argc) {
            // Takes the next argument whatever it looks like: "--seed --words" tries to read
            // "--words" as the seed and fails.
            value = argv[++i];
        }

        auto needs = [&](const char* option) { return std::strcmp(name, option) == 0; };
        // Each name here needs its own branch in the chain below, because the final else treats
        // whatever is left as --ident.
        bool known = needs("--seed") || needs("--words") || needs("--format") || needs("--kind") || needs("--system") ||
                     needs("--fleetmap") || needs("--channels") || needs("--load") || needs("--traffic") ||
                     needs("--damage") || needs("--site") || needs("--date") || needs("--time") || needs("--ident");
        if (!known) return usage_error("unknown option", arg);
        if (value == nullptr) return usage_error("this option needs a value", name);
        generation_option = true;

        int bad = 0;
        const char* expected = "";
        if (needs("--seed")) {
            bad = parse_decimal(value, 0, UINT64_MAX, &config.seed);
            expected = "a whole number";
        } else if (needs("--words")) {
            bad = parse_decimal(value, 0, RECORD_LIMIT, &config.records);
            expected = "a whole number from 0 to 1000000000000";
        } else if (needs("--format")) {
            // Assumes failure until a name in the table matches.
            bad = 1;
            for (const FormatName& f : FORMAT_NAMES) {
                if (std::strcmp(value, f.name) == 0) {
                    format = f.format;
                    bad = 0;
                }
            }
            expected = "4, 6, text or columns";
        } else if (needs("--kind")) {
            bad = 1;
            for (const KindName& k : KIND_NAMES) {
                if (std::strcmp(value, k.name) == 0) {
                    config.kind = k.kind;
                    bad = 0;
                }
            }
            expected = "newer, 900, fleet, hybrid, vhf or old";
        } else if (needs("--system")) {
            bad = parse_system_id(value, &config.system_id);
            // The default ID depends on the seed, and --seed may still follow, so the loop only
            // notes whether an ID was given.
            system_given = bad == 0;
            expected = "1 to 4 hex digits, not 0, FFFF or 1FC0 to 1FFF";
        } else if (needs("--fleetmap")) {
            bad = value[0] == 0 ? 1 : 0;
            fleetmap_path = value;
            expected = "a file name";
        } else if (needs("--channels")) {
            bad = parse_int(value, 1, VOICE_CHANNEL_LIMIT, &config.voice_channels);
            expected = "a whole number from 1 to 40";
        } else if (needs("--load")) {
            bad = parse_int(value, 0, 100, &config.load_percent);
            expected = "a whole number from 0 to 100";
        } else if (needs("--traffic")) {
            bad = parse_int(value, 0, 3600, &config.traffic_per_second);
            expected = "a whole number from 0 to 3600";
        } else if (needs("--damage")) {
            bad = parse_int(value, 0, 10000, &config.damage_per_10000);
            expected = "a whole number from 0 to 10000";
        } else if (needs("--site")) {
            bad = parse_int(value, 1, 64, &config.site);
            expected = "a whole number from 1 to 64";
        } else if (needs("--date")) {
            bad = parse_date(value, config);
            expected = "a date YYYY-MM-DD from 2000-01-01 to 2107-12-31";
        } else if (needs("--time")) {
            bad = parse_time(value, config);
            expected = "a time HH:MM";
        } else {
            bad = parse_ident(value, config);
            expected = "1 to 8 characters: blanks, digits, letters, punctuation";
        }
        if (bad != 0) {
            std::fprintf(stderr, "oswgen: invalid value '%s' for %s: expected %s\n", value, name, expected);
            std::fprintf(stderr, "Try 'oswgen --help' for the options.\n");
            return EXIT_USAGE;
        }
    }

    output_init(output, stdout);
    if (mode != MODE_GENERATE) {
        // Reached only after the whole command line has been parsed, so a bad option value is
        // reported before this clash.
        if (generation_option) return usage_error("the converters take no other options", nullptr);
        int failed = mode == MODE_TO_BINARY ? convert_text_to_binary(stdin, output) : convert_binary_to_text(stdin, output);
        if (failed != 0) {
            std::fprintf(stderr, "oswgen: reading standard input or writing standard output failed\n");
            return EXIT_WRITE_FAILED;
        }
        return 0;
    }

    // Must wait for the final seed and come before the fleet map, so that the map line and the
    // capture carry the same ID.
    if (!system_given) config.system_id = default_system_id(config.seed);
    // Written before the capture, so a failure here ends the run before any record is generated.
    if (fleetmap_path != nullptr) {
        int result = write_fleet_map(config, fleetmap_path);
        if (result != 0) return result;
    }
    if (generate_capture(config, format, output) != 0) {
        std::fprintf(stderr, "oswgen: writing standard output failed\n");
        return EXIT_WRITE_FAILED;
    }
    return 0;
}
