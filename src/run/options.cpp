// The command line: the options, in their classic and long spellings, the capture
// files, the usage text and the version line.
//
//   oswlog [option]... [capture]...
//
// An argument that begins with "--" is a long option, matched whole ("--name" or
// "--name=value"). Any other argument that begins with '-' and is not "-" alone
// holds classic switches, found as they always were: each spelling anywhere in the
// argument, in either case, so "-Q-6" sets both. Everything else, and every argument
// after "--", is a capture file, never searched for options.
#include <iterator>

#include "platform/platform.h"
#include "run/run.h"

namespace {

// What a spelling sets.
enum class Switch : std::uint8_t { quiet, six_byte, text, alt_text, offsets, raw_repeat, echo, help, version, crlf, follow };

// Classic spellings, compared with the argument in upper case, so their letters are
// stored in upper case.
STORED_TEXT auto spell_quiet = scramble_text("-Q");
STORED_TEXT auto spell_six_byte = scramble_text("-6");
STORED_TEXT auto spell_text = scramble_text("-T");
STORED_TEXT auto spell_offsets = scramble_text("-O");
// All six characters must be there: "-raw1" sets nothing and is reported as ignored, while
// "-raw100" still sets it, as the search is for a part of the argument.
STORED_TEXT auto spell_raw_repeat = scramble_text("-RAW10");
STORED_TEXT auto spell_echo = scramble_text("-ECHO");
STORED_TEXT auto spell_alt_text = scramble_text("-A");
STORED_TEXT auto spell_help = scramble_text("-H");
STORED_TEXT auto spell_version = scramble_text("-V");

// Long names are compared byte for byte, with no change of case, so "--Quiet" is an unknown option
// although "-q" works.
STORED_TEXT auto long_quiet = scramble_text("--quiet");
STORED_TEXT auto long_six_byte = scramble_text("--six-byte");
STORED_TEXT auto long_text = scramble_text("--text");
STORED_TEXT auto long_alt_text = scramble_text("--fixed-columns");
STORED_TEXT auto long_offsets = scramble_text("--offsets");
STORED_TEXT auto long_raw_repeat = scramble_text("--raw-repeat");
STORED_TEXT auto long_echo = scramble_text("--echo");
STORED_TEXT auto long_help = scramble_text("--help");
STORED_TEXT auto long_version = scramble_text("--version");
STORED_TEXT auto long_crlf = scramble_text("--crlf");
STORED_TEXT auto long_fleetmap = scramble_text("--fleetmap");
STORED_TEXT auto long_follow = scramble_text("--follow");
STORED_TEXT auto long_learn = scramble_text("--learn");
STORED_TEXT auto long_threads = scramble_text("--threads");

// The structured forms, their filters and the report.
STORED_TEXT auto long_json = scramble_text("--json");
STORED_TEXT auto long_csv = scramble_text("--csv");
STORED_TEXT auto long_no_idle = scramble_text("--no-idle");
STORED_TEXT auto long_activity = scramble_text("--activity");
STORED_TEXT auto long_talkgroup = scramble_text("--talkgroup");
STORED_TEXT auto long_radio = scramble_text("--radio");
STORED_TEXT auto long_channel = scramble_text("--channel");
STORED_TEXT auto long_message = scramble_text("--message");

// A row of both tables below. The classic rows are searched for inside an argument by
// argument_has, the long rows matched by compare_name; either way set_switch stores the result.
struct Spelling {
    Text text;
    Switch what;
};

// Searched in this order; each found sets its switch.
const Spelling classic_spellings[] = {
    {spell_quiet, Switch::quiet},           {spell_six_byte, Switch::six_byte}, {spell_text, Switch::text},
    {spell_offsets, Switch::offsets},       {spell_raw_repeat, Switch::raw_repeat},
    {spell_echo, Switch::echo},             {spell_alt_text, Switch::alt_text}, {spell_help, Switch::help},
    {spell_version, Switch::version},
};

// The long options without a value; --fleetmap=FILE is read on its own.
const Spelling long_spellings[] = {
    {long_quiet, Switch::quiet},     {long_six_byte, Switch::six_byte},     {long_text, Switch::text},
    {long_alt_text, Switch::alt_text}, {long_offsets, Switch::offsets},   {long_raw_repeat, Switch::raw_repeat},
    {long_echo, Switch::echo},       {long_help, Switch::help},             {long_version, Switch::version},
    {long_crlf, Switch::crlf},       {long_follow, Switch::follow},
};

STORED_TEXT auto msg_title = scramble_text("oswlog: trunked radio control channel log\n");
// Nothing ties this text to the tables: a new option needs its row or branch and its line here.
// The --learn and --threads ranges are also spelled out in the misuse messages.
STORED_TEXT auto msg_usage = scramble_text(
    "Usage: oswlog [option]... [capture]...\n"
    "Decodes each capture file in turn into a log on standard output; standard\n"
    "input is read when no file is named, or for -.\n"
    "  -Q, --quiet          the header and the summary only, no log lines\n"
    "  -6, --six-byte       the capture holds 6-byte records (default: 4-byte)\n"
    "  -T, --text           text capture: one word per line, G or I, command, ID\n"
    "  -A, --fixed-columns  text capture in fixed columns: ID, G or I, command\n"
    "  -O, --offsets        report the offsets of two word pairs in the first pass\n"
    "  -RAW10, --raw-repeat write each message's raw words ten more times\n"
    "  -ECHO, --echo        write each text line of the capture before decoding it\n"
    "      --fleetmap=FILE  read the fleet map from FILE and from nowhere else\n"
    "      --crlf           end lines with CR LF instead of LF\n"
    "      --json           write JSON Lines instead of the log (see oswlog-json(5))\n"
    "      --csv            write one CSV row per message instead of the log\n"
    "      --talkgroup=LIST only messages that hold one of these talkgroups\n"
    "      --radio=LIST     only messages that hold one of these radios\n"
    "      --channel=LIST   only messages that hold one of these channels\n"
    "      --message=NAMES  only messages of these names\n"
    "      --no-idle        leave out the idle words\n"
    "      --activity       add the activity by talkgroup, radio and channel\n"
    "      --follow         decode one capture as it arrives, until it ends or ^C\n"
    "      --learn=N        with --follow, learn the system from the first N records\n"
    "                       (default 8000)\n"
    "      --threads=N      read and decode with up to N threads (1: on one thread\n"
    "                       alone; default: one a processor, up to 8, or with\n"
    "                       --json or --csv one fewer than the processors, up to 16)\n"
    "  -H, --help           show this text\n"
    "  -V, --version        show the version\n"
    "The classic switches are found in either case anywhere in an argument that\n"
    "begins with -, so -Q-6 sets both. The fleet map is read from the first that\n"
    "exists of: --fleetmap=FILE, $OSWLOG_FLEETMAP, fleetmap.txt beside the program,\n"
    "$XDG_CONFIG_HOME/oswlog/fleetmap.txt (or ~/.config/oswlog/fleetmap.txt),\n"
    "/etc/oswlog/fleetmap.txt. A LIST is comma-separated: IDs in hexadecimal as\n"
    "the log shows them, channels in decimal.\n");

STORED_TEXT auto fmt_version = scramble_text("oswlog %s\n");

// Changes ASCII letters only and leaves other bytes as they are, whatever the locale: 'q' becomes
// 'Q', '6' stays '6'.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The spelling anywhere in the argument, the argument's letters in either case.
bool argument_has(const char* argument, Text spelling) {
    const char* sought = spelling.str();
    // The search starts again at each character. For "-6" in "-Q-6", the start at 0 fails on 'Q'
    // and the start at 2 matches.
    for (const char* start = argument; *start != 0; ++start) {
        // The inner loop cannot run past the argument: its closing zero differs from the nonzero
        // letter still sought, so a spelling cut off by the end is no match.
        std::size_t i = 0;
        while (sought[i] != 0 && upper(start[i]) == sought[i]) ++i;
        if (sought[i] == 0) return true;
    }
    return false;
}

// The argument's name part: all of it, or up to its '='. 0 when it matches whole.
int compare_name(const char* argument, Text name, const char** value) {
    const char* wanted = name.str();
    std::size_t i = 0;
    while (wanted[i] != 0 && argument[i] == wanted[i]) ++i;
    // The argument ended or differed before the whole name was seen: "--te" is no abbreviation of
    // "--text". *value is left as it was.
    if (wanted[i] != 0) return 1;
    // No '=' at all gives a null value, whereas "--json=" gives a pointer to an empty string.
    // Callers rely on the difference: the second still counts as a value given to a switch that
    // takes none.
    if (argument[i] == 0) {
        *value = nullptr;
        return 0;
    }
    // The name matched but the argument goes on: "--textual" is not "--text".
    if (argument[i] != '=') return 1;
    *value = argument + i + 1;
    return 0;
}

// Switches are only ever turned on, so repeating one or changing the order makes no difference.
// crlf is kept beside the options, not in them, because run_command_line sets the line end before
// any run begins. A new Switch needs a case here, or finding its spelling has no effect.
void set_switch(CommandLine& line, Switch what) {
    Options& options = line.options;
    switch (what) {
    case Switch::quiet: options.quiet = true; break;
    case Switch::six_byte: options.six_byte = true; break;
    case Switch::text: options.text = true; break;
    case Switch::alt_text: options.alt_text = true; break;
    case Switch::offsets: options.offsets = true; break;
    case Switch::raw_repeat: options.raw_repeat = true; break;
    case Switch::echo: options.echo = true; break;
    case Switch::help: options.help = true; break;
    case Switch::version: options.version = true; break;
    case Switch::crlf: line.crlf = true; break;
    case Switch::follow: options.follow = true; break;
    }
}

// The first misuse wins: for "--foo --bar" the user hears of "--foo". The argument is kept as a
// pointer, not copied, so it must live until report_misuse has shown it; the program's arguments
// and string literals do.
void note_misuse(CommandLine& line, Misuse misuse, const char* argument) {
    if (line.misuse != Misuse::none) return;
    line.misuse = misuse;
    line.misused = argument;
}

// A comma-separated list of numbers; false when an item is no number.
bool read_list(const char* value, bool hex, FilterList& list) {
    while (*value != 0) {
        const char* item_end = value;
        while (*item_end != 0 && *item_end != ',') ++item_end;
        // Empty items are skipped, so "1A,,2B" and "1A,2B," both add two numbers.
        if (item_end > value) {
            // The item is copied so that the parser meets a zero where the list has a comma. The
            // array starts zeroed, which ends the copy, so an item has at most seven characters,
            // leading zeros included.
            char item[8] = {};
            if (item_end - value >= static_cast<std::ptrdiff_t>(sizeof item)) return false;
            for (const char* c = value; c < item_end; ++c) item[c - value] = *c;
            const char* stop = nullptr;
            std::uint16_t number = 0;
            const int code = hex ? parse_hex(item, &stop, &number) : parse_decimal(item, &stop, &number);
            // Digits followed by something else are refused too: the parser must have stopped at
            // the very end of the item.
            if (code != 0 || *stop != 0) return false;
            // The check comes before the store, so the array is never overrun. The list is not
            // cleared first: "--radio=1A --radio=2B" holds both, and a duplicate takes a place of
            // its own.
            if (list.count >= FILTER_VALUE_LIMIT) return false;
            list.values[list.count++] = number;
        }
        // Without this stop, the step over the comma would step over the closing zero and read
        // beyond the argument.
        if (*item_end == 0) break;
        value = item_end + 1;
    }
    return true;
}

// ",a,b," from "a,b"; false when it does not fit.
bool read_names(const char* value, char (&names)[MESSAGE_FILTER_SIZE]) {
    // A repeated option adds to the names already there, so names must hold a terminated string on
    // entry. After ",a," a second --message=b starts at index 3 and leaves ",a,b,".
    std::size_t used = text_length(Text(static_cast<const char*>(names)));
    if (used == 0) names[used++] = ',';
    for (const char* c = value; *c != 0; ++c) {
        // Room is needed for this character, the closing comma and the closing zero, at used, used
        // + 1 and used + 2 at the latest.
        if (used + 2 >= MESSAGE_FILTER_SIZE) return false;
        names[used++] = *c;
    }
    // With a comma on both sides of a name, a search for ",a," cannot match part of a longer name.
    names[used++] = ',';
    names[used] = 0;
    return true;
}

// The options of the structured forms; false when the argument is none of them.
bool read_structured_option(const char* argument, CommandLine& line) {
    Options& options = line.options;
    const char* value = nullptr;
    // The branches below go by position in this array: 0 is --json, 1 --csv, 2 --no-idle, and the
    // last --activity. Reordering or inserting a name means changing them too.
    const Text switches[] = {long_json, long_csv, long_no_idle, long_activity};
    for (std::size_t i = 0; i < std::size(switches); ++i) {
        if (compare_name(argument, switches[i], &value) != 0) continue;
        if (value != nullptr) {
            note_misuse(line, Misuse::takes_no_value, argument);
        } else if (i == 0) {
            options.form = OutputForm::json;
        } else if (i == 1) {
            // --json and --csv set the same field, so the later of the two on the command line
            // decides.
            options.form = OutputForm::csv;
        } else if (i == 2) {
            options.no_idle = true;
        } else {
            options.activity = true;
        }
        // True means that the option was recognized, not that it was right: a noted misuse also
        // ends the search for its name.
        return true;
    }
    struct ListOption {
        Text name;
        FilterList* list;
        // The base of the numbers: "--radio=10" asks for ID 16, "--channel=10" for channel 10.
        bool hex;
    };
    const ListOption lists[] = {
        {long_talkgroup, &options.talkgroups, true},
        {long_radio, &options.radios, true},
        {long_channel, &options.channels, false},
    };
    for (const ListOption& option : lists) {
        if (compare_name(argument, option.name, &value) != 0) continue;
        // The order matters: a missing value is null and must not reach read_list, and an empty
        // one would pass there as a list with no items. Items stored before a bad one stay in the
        // list, but the misuse noted here stops the program before a run uses them.
        if (value == nullptr || value[0] == 0 || !read_list(value, option.hex, *option.list)) {
            note_misuse(line, Misuse::bad_value, argument);
        }
        return true;
    }
    if (compare_name(argument, long_message, &value) == 0) {
        if (value == nullptr || value[0] == 0 || !read_names(value, options.message_names)) {
            note_misuse(line, Misuse::bad_value, argument);
        }
        return true;
    }
    return false;
}

// The number of an option's value: 1 to limit, in decimal digits alone; 0 for
// anything else.
std::uint32_t count_value(const char* digits, std::uint32_t limit) {
    std::uint32_t value = 0;
    const char* p = digits;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // The limit is checked after each digit, so value is at most limit before it is multiplied
        // and cannot wrap for limits up to 429496728. With limit 64, "640" goes 6, 64, 640 and
        // gives 0.
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
        if (value > limit) return 0;
    }
    // No digits, or anything after them, gives 0: "", "+8" and "8x" fail alike, while "008" is 8.
    return p == digits || *p != 0 ? 0 : value;
}

// The message for a bad --threads and the usage text name this 64 as a literal, so they change
// with it.
constexpr std::uint16_t THREAD_LIMIT = 64;

// --learn=N and --threads=N: true when the argument is one of them, its count then
// stored in the options or its misuse noted.
bool read_count_option(const char* argument, CommandLine& line) {
    struct CountOption {
        Text name;
        std::uint32_t limit;
        Misuse misuse;
        // Each row stores its own count because the fields differ in type. The narrowing to 16
        // bits for threads loses nothing, as count is at most THREAD_LIMIT by then.
        void (*store)(Options& options, std::uint32_t count);
    };
    const CountOption counts[] = {
        {long_learn, LEARN_RECORDS_LIMIT, Misuse::needs_records,
         [](Options& options, std::uint32_t count) { options.learn_records = count; }},
        {long_threads, THREAD_LIMIT, Misuse::needs_threads,
         [](Options& options, std::uint32_t count) { options.threads = static_cast<std::uint16_t>(count); }},
    };
    for (const CountOption& option : counts) {
        const char* value = nullptr;
        if (compare_name(argument, option.name, &value) != 0) continue;
        // 0 stands for every failure, so "--learn", "--learn=", "--learn=0" and "--learn=x" all
        // end in the same misuse.
        const std::uint32_t count = value != nullptr ? count_value(value, option.limit) : 0;
        if (count == 0) {
            note_misuse(line, option.misuse, argument);
        } else {
            option.store(line.options, count);
        }
        return true;
    }
    return false;
}

// Tries the groups in turn and returns at the first that knows the name; only a name that none
// knows reaches the last line as an unknown option. Names are matched whole and no two groups
// share one, so the order of the groups does not affect the result.
void read_long_option(const char* argument, CommandLine& line) {
    if (read_structured_option(argument, line)) return;
    if (read_count_option(argument, line)) return;
    const char* value = nullptr;
    if (compare_name(argument, long_fleetmap, &value) == 0) {
        if (value == nullptr || value[0] == 0) {
            note_misuse(line, Misuse::needs_file, argument);
        } else {
            // Points into the argument itself, after the '='. A later --fleetmap replaces an
            // earlier one.
            line.fleet_map_file = value;
        }
        return;
    }
    for (const Spelling& spelling : long_spellings) {
        if (compare_name(argument, spelling.text, &value) != 0) continue;
        if (value != nullptr) {
            note_misuse(line, Misuse::takes_no_value, argument);
        } else {
            set_switch(line, spelling.what);
        }
        return;
    }
    note_misuse(line, Misuse::unknown_option, argument);
}

}  // namespace

Text run_title() { return Text(msg_title); }

// Searches the same table as read_command_line, so report_ignored names just the arguments that
// set nothing there: "-X" is reported, "-X-Q" is not, since it sets quiet.
bool sets_classic_switch(const char* argument) {
    for (const Spelling& spelling : classic_spellings) {
        if (argument_has(argument, spelling.text)) return true;
    }
    return false;
}

// Shared by read_command_line, report_ignored and run_captures, which each walk the arguments with
// an options_ended of their own. They must sort them alike, or the captures counted would not be
// the captures run. "-" is a capture, "-q" classic, "--" the end of options, "--json" a long
// option, and after "--" a capture.
ArgumentKind argument_kind(const char* argument, bool options_ended) {
    // The tests go from left to right, so an empty argument is settled by its first character, as
    // a capture, and nothing beyond its closing zero is read.
    if (options_ended || argument[0] != '-' || argument[1] == 0) return ArgumentKind::capture;
    if (argument[1] != '-') return ArgumentKind::classic;
    return argument[2] == 0 ? ArgumentKind::end_of_options : ArgumentKind::long_option;
}

// Expects the arguments without the program's name. It prints nothing and reads on after a misuse,
// leaving the outcome in line; captures are only counted here, and run_captures walks the
// arguments again to open them.
void read_command_line(int count, const char* const* arguments, CommandLine& line) {
    line = CommandLine{};
    bool options_ended = false;
    for (int i = 0; i < count; ++i) {
        const char* argument = arguments[i];
        switch (argument_kind(argument, options_ended)) {
        case ArgumentKind::capture:
            ++line.captures;
            // A lone "-" means standard input even after "--"; run_captures makes the same test.
            if (argument[0] == '-' && argument[1] == 0) line.reads_stdin = true;
            break;
        case ArgumentKind::end_of_options:
            options_ended = true;
            break;
        case ArgumentKind::long_option:
            read_long_option(argument, line);
            break;
        case ArgumentKind::classic:
            // The loop does not stop at the first match, which is how one argument sets several
            // switches.
            for (const Spelling& spelling : classic_spellings) {
                if (argument_has(argument, spelling.text)) set_switch(line, spelling.what);
            }
            break;
        }
    }
    // These last steps need the whole command line, so they follow the loop. captures stays 0
    // here, which is how run_command_line tells plain standard input from a named "-".
    if (line.captures == 0) line.reads_stdin = true;
    // A followed capture may never end: a second one would never be read.
    if (line.options.follow && line.captures > 1) note_misuse(line, Misuse::follows_one, "--follow");
    // run_capture asks only options.text whether a capture is text. Without this, a fixed-columns
    // capture would get no input line in the header and would be checked for a partial binary
    // record at its end.
    if (line.options.alt_text) line.options.text = true;
    // The text lines of a capture echoed into the log would break a structured form.
    if (line.options.form != OutputForm::text) line.options.echo = false;
}

void show_version(std::uint16_t out) { print_to(out, fmt_version, arg_text(OSWLOG_VERSION)); }

// The caller picks the stream: standard output when --help asked for the text, standard error when
// it stands in for a run because standard input is a terminal.
void show_usage(std::uint16_t out) {
    write_text(out, msg_title);
    write_text(out, msg_usage);
}
