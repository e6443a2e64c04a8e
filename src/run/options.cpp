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
#include "platform/platform.h"
#include "run/run.h"

namespace {

// What a spelling sets.
enum class Switch : std::uint8_t { quiet, six_byte, text, alt_text, offsets, raw_repeat, echo, help, version, crlf };

// Classic spellings, compared with the argument in upper case, so their letters are
// stored in upper case.
STORED_TEXT auto spell_quiet = scramble_text("-Q");
STORED_TEXT auto spell_six_byte = scramble_text("-6");
STORED_TEXT auto spell_text = scramble_text("-T");
STORED_TEXT auto spell_offsets = scramble_text("-O");
STORED_TEXT auto spell_raw_repeat = scramble_text("-RAW10");
STORED_TEXT auto spell_echo = scramble_text("-ECHO");
STORED_TEXT auto spell_alt_text = scramble_text("-A");
STORED_TEXT auto spell_help = scramble_text("-H");
STORED_TEXT auto spell_version = scramble_text("-V");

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
    {long_crlf, Switch::crlf},
};

STORED_TEXT auto msg_title = scramble_text("oswlog: trunked radio control channel log\n");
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
    "  -H, --help           show this text\n"
    "  -V, --version        show the version\n"
    "The classic switches are found in either case anywhere in an argument that\n"
    "begins with -, so -Q-6 sets both. The fleet map is read from the first that\n"
    "exists of: --fleetmap=FILE, $OSWLOG_FLEETMAP, fleetmap.txt beside the program,\n"
    "$XDG_CONFIG_HOME/oswlog/fleetmap.txt (or ~/.config/oswlog/fleetmap.txt),\n"
    "/etc/oswlog/fleetmap.txt.\n");

STORED_TEXT auto fmt_version = scramble_text("oswlog %s\n");

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The spelling anywhere in the argument, the argument's letters in either case.
bool argument_has(const char* argument, Text spelling) {
    const char* sought = spelling.str();
    for (const char* start = argument; *start != 0; ++start) {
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
    if (wanted[i] != 0) return 1;
    if (argument[i] == 0) {
        *value = nullptr;
        return 0;
    }
    if (argument[i] != '=') return 1;
    *value = argument + i + 1;
    return 0;
}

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
    }
}

void note_misuse(CommandLine& line, Misuse misuse, const char* argument) {
    if (line.misuse != Misuse::none) return;
    line.misuse = misuse;
    line.misused = argument;
}

void read_long_option(const char* argument, CommandLine& line) {
    const char* value = nullptr;
    if (compare_name(argument, long_fleetmap, &value) == 0) {
        if (value == nullptr || value[0] == 0) {
            note_misuse(line, Misuse::needs_file, argument);
        } else {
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

bool sets_classic_switch(const char* argument) {
    for (const Spelling& spelling : classic_spellings) {
        if (argument_has(argument, spelling.text)) return true;
    }
    return false;
}

ArgumentKind argument_kind(const char* argument, bool options_ended) {
    if (options_ended || argument[0] != '-' || argument[1] == 0) return ArgumentKind::capture;
    if (argument[1] != '-') return ArgumentKind::classic;
    return argument[2] == 0 ? ArgumentKind::end_of_options : ArgumentKind::long_option;
}

void read_command_line(int count, const char* const* arguments, CommandLine& line) {
    line = CommandLine{};
    bool options_ended = false;
    for (int i = 0; i < count; ++i) {
        const char* argument = arguments[i];
        switch (argument_kind(argument, options_ended)) {
        case ArgumentKind::capture:
            ++line.captures;
            if (argument[0] == '-' && argument[1] == 0) line.reads_stdin = true;
            break;
        case ArgumentKind::end_of_options:
            options_ended = true;
            break;
        case ArgumentKind::long_option:
            read_long_option(argument, line);
            break;
        case ArgumentKind::classic:
            for (const Spelling& spelling : classic_spellings) {
                if (argument_has(argument, spelling.text)) set_switch(line, spelling.what);
            }
            break;
        }
    }
    if (line.captures == 0) line.reads_stdin = true;
    if (line.options.alt_text) line.options.text = true;
}

void show_version(std::uint16_t out) { print_to(out, fmt_version, arg_text(OSWLOG_VERSION)); }

void show_usage(std::uint16_t out) {
    write_text(out, msg_title);
    write_text(out, msg_usage);
}
