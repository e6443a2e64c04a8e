// What the command line asks for, in order: its misuses, the version line, the
// usage text, then one whole run per capture. The command line is read whole first,
// so that the usage and version paths, and a misused option, read no input.
#include "platform/platform.h"
#include "run/run.h"

namespace {

STORED_TEXT auto fmt_unknown_option = scramble_text("oswlog: unknown option '%s'\n");
STORED_TEXT auto fmt_takes_no_value = scramble_text("oswlog: option '%s' takes no value\n");
STORED_TEXT auto fmt_needs_file = scramble_text("oswlog: option '%s' needs a file: --fleetmap=FILE\n");
STORED_TEXT auto fmt_bad_value = scramble_text(
    "oswlog: option '%s' takes a comma-separated list: IDs in hexadecimal, channels in decimal, or names\n");
STORED_TEXT auto fmt_needs_records =
    scramble_text("oswlog: option '%s' needs a number of records from 1 to 10000000: --learn=N\n");
STORED_TEXT auto fmt_needs_threads =
    scramble_text("oswlog: option '%s' needs a number of threads from 1 to 64: --threads=N\n");
STORED_TEXT auto fmt_follows_one = scramble_text("oswlog: option '%s' follows one capture, and more are named\n");
STORED_TEXT auto msg_try_help = scramble_text("Try 'oswlog --help'.\n");
STORED_TEXT auto fmt_ignored_option = scramble_text("oswlog: unknown option '%s' ignored\n");
STORED_TEXT auto msg_program_prefix = scramble_text("oswlog: ");
STORED_TEXT auto msg_name_separator = scramble_text(": ");
STORED_TEXT auto msg_name_line_start = scramble_text("==> ");
STORED_TEXT auto msg_name_line_end = scramble_text(" <==\n");
STORED_TEXT auto msg_stdin_name = scramble_text("standard input");
STORED_TEXT auto env_fleet_map = scramble_text("OSWLOG_FLEETMAP");
STORED_TEXT auto env_config_home = scramble_text("XDG_CONFIG_HOME");
STORED_TEXT auto env_home = scramble_text("HOME");

// Exit codes.
constexpr int EXIT_MISUSE = 2;

// An option's name as shown in a message: up to its '=', and cut at what print_to
// holds.
constexpr std::size_t SHOWN_OPTION_SIZE = 128;

void show_option_message(Text format, const char* argument) {
    char shown[SHOWN_OPTION_SIZE];
    std::size_t i = 0;
    while (argument[i] != 0 && argument[i] != '=' && i + 1 < sizeof shown) {
        shown[i] = argument[i];
        ++i;
    }
    shown[i] = 0;
    print_to(HANDLE_STDERR, format, arg_text(static_cast<const char*>(shown)));
}

int report_misuse(const CommandLine& line) {
    const Text format = line.misuse == Misuse::unknown_option   ? Text(fmt_unknown_option)
                        : line.misuse == Misuse::takes_no_value ? Text(fmt_takes_no_value)
                        : line.misuse == Misuse::bad_value      ? Text(fmt_bad_value)
                        : line.misuse == Misuse::needs_records  ? Text(fmt_needs_records)
                        : line.misuse == Misuse::needs_threads  ? Text(fmt_needs_threads)
                        : line.misuse == Misuse::follows_one    ? Text(fmt_follows_one)
                                                                : Text(fmt_needs_file);
    show_option_message(format, line.misused);
    write_text(HANDLE_STDERR, msg_try_help);
    return EXIT_MISUSE;
}

// A classic argument that sets no switch is no reason to stop, but a typing error
// the user should hear of.
void report_ignored(int count, const char* const* arguments) {
    bool options_ended = false;
    for (int i = 0; i < count; ++i) {
        const ArgumentKind kind = argument_kind(arguments[i], options_ended);
        if (kind == ArgumentKind::end_of_options) options_ended = true;
        if (kind == ArgumentKind::classic && !sets_classic_switch(arguments[i])) {
            char shown[SHOWN_OPTION_SIZE];
            text_copy(shown, sizeof shown, arguments[i]);
            print_to(HANDLE_STDERR, fmt_ignored_option, arg_text(static_cast<const char*>(shown)));
        }
    }
}

// "oswlog: NAME: reason" on standard error.
void report_file(const char* name, const char* reason) {
    write_text(HANDLE_STDERR, msg_program_prefix);
    write_text(HANDLE_STDERR, Text(name));
    write_text(HANDLE_STDERR, msg_name_separator);
    write_text(HANDLE_STDERR, Text(reason));
    write_text(HANDLE_STDERR, '\n');
}

// The given fleet-map file must be there before anything is read: a map the user
// named and cannot have is a misuse, not a run without a map.
int check_given_fleet_map(const char* file) {
    std::uint16_t handle = 0;
    const int code = open_regular_file(file, &handle);
    if (code == 0) {
        dos_close(handle);
        return 0;
    }
    report_file(file, error_text(code));
    return EXIT_MISUSE;
}

FleetMapSource fleet_map_source(const CommandLine& line) {
    FleetMapSource source;
    source.given = line.fleet_map_file;
    source.named = environment_value(env_fleet_map);
    source.config_home = environment_value(env_config_home);
    source.home = environment_value(env_home);
    source.system_file = SYSTEM_FLEET_MAP_FILE;
    return source;
}

int run_step(const void* context) { return run_capture(*static_cast<const RunRequest*>(context)); }

// One run, ended by its own fatal error at the worst, never the program's.
int run_guarded(const RunRequest& request) { return call_until_exit(run_step, &request); }

// A followed capture is read once, as it comes: a pipe is not copied first.
int run_standard_input(const CommandLine& line, const FleetMapSource& source) {
    const int prepared = line.options.follow ? platform_prepare_follow_input() : platform_prepare_input();
    if (prepared != 0) return prepared;
    return run_guarded(RunRequest{HANDLE_STDIN, HANDLE_STDOUT, HANDLE_STDERR, line.options, source});
}

// Beside the lines of a structured form, on standard error: standard output holds
// only those.
void write_name_line(const CommandLine& line, const char* name, bool first) {
    const std::uint16_t out = line.options.form == OutputForm::text ? HANDLE_STDOUT : HANDLE_STDERR;
    if (!first) write_text(out, '\n');
    write_text(out, msg_name_line_start);
    write_text(out, Text(name));
    write_text(out, msg_name_line_end);
}

// Every capture in the order given, each a run of its own; the highest exit code.
int run_captures(int count, const char* const* arguments, const CommandLine& line, const FleetMapSource& source) {
    int highest = 0;
    bool options_ended = false;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const char* argument = arguments[i];
        const ArgumentKind kind = argument_kind(argument, options_ended);
        if (kind == ArgumentKind::end_of_options) options_ended = true;
        if (kind != ArgumentKind::capture) continue;
        const bool is_stdin = argument[0] == '-' && argument[1] == 0;
        int code = 0;
        if (is_stdin) {
            if (line.captures > 1) write_name_line(line, Text(msg_stdin_name).str(), first);
            first = false;
            code = run_standard_input(line, source);
        } else {
            std::uint16_t handle = 0;
            const int opened = line.options.follow ? open_follow_capture(argument, &handle)
                                                   : open_capture(argument, &handle);
            if (opened != 0) {
                code = 1;
            } else {
                if (line.captures > 1) write_name_line(line, argument, first);
                first = false;
                code = run_guarded(RunRequest{handle, HANDLE_STDOUT, HANDLE_STDERR, line.options, source, argument});
                dos_close(handle);
            }
        }
        if (code > highest) highest = code;
    }
    return highest;
}

}  // namespace

int run_command_line(int count, const char* const* arguments) {
    CommandLine line;
    read_command_line(count, arguments, line);
    set_line_end(line.crlf ? LineEnd::crlf : LineEnd::lf);
    if (line.misuse != Misuse::none) return report_misuse(line);
    report_ignored(count, arguments);
    if (line.options.version) {
        show_version(HANDLE_STDOUT);
        return 0;
    }
    if (line.options.help) {
        show_usage(HANDLE_STDOUT);
        return 0;
    }
    // A terminal is someone typing, not a capture: they need the usage.
    if (line.reads_stdin && handle_is_terminal(HANDLE_STDIN) != 0) {
        show_usage(HANDLE_STDERR);
        return EXIT_MISUSE;
    }
    if (line.fleet_map_file != nullptr && check_given_fleet_map(line.fleet_map_file) != 0) return EXIT_MISUSE;
    const FleetMapSource source = fleet_map_source(line);
    if (line.captures == 0) return run_standard_input(line, source);
    return run_captures(count, arguments, line, source);
}
