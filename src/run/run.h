// Run control: the command line, the run of one capture and the end-of-run summary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fleetmap/fleetmap.h"
#include "input/options.h"
#include "text/text.h"

// One capture to decode, and where its log goes.
struct RunRequest {
    std::uint16_t input;        // the capture; read twice, so seekable, unless followed
    std::uint16_t output;       // the header, the log and the summary
    std::uint16_t errors;       // the bells, the statistics line and the run's own warnings
    const Options& options;     // as read from the command line
    FleetMapSource fleet_map;   // where the fleet-map file is looked for
    const char* input_name = nullptr;  // the capture file's name; nullptr for standard input
};

// One whole run of one capture: header, pre-scan, fleet map, decode pass, summary.
// Returns the exit code: 0, or 1 after a fleet-map definition error or a read
// error. An internal decoder error ends the run through exit_program. Every piece
// of its state lives in the call, so a second call starts afresh.
int run_capture(const RunRequest& request);

// How the command line misuses the program; none when it does not.
enum class Misuse : std::uint8_t { none, unknown_option, takes_no_value, needs_file, needs_records, needs_threads, follows_one, bad_value };

// What the command line asks for, read whole before any input is touched.
struct CommandLine {
    Options options;                        // the options of every run
    bool crlf = false;                      // lines end in CR LF instead of LF
    const char* fleet_map_file = nullptr;   // --fleetmap=FILE: this file and no other
    int captures = 0;                       // capture arguments, "-" included
    bool reads_stdin = false;               // standard input is a capture ("-", or none named)
    Misuse misuse = Misuse::none;           // the first misuse found; then nothing runs
    const char* misused = nullptr;          // the argument misused
};

// What one argument is, by its spelling alone (after "--", every one is a capture).
enum class ArgumentKind : std::uint8_t { capture, classic, long_option, end_of_options };
ArgumentKind argument_kind(const char* argument, bool options_ended);
// True when a classic argument holds the spelling of at least one switch.
bool sets_classic_switch(const char* argument);

// Reads the arguments (those after the program's name) into line; prints nothing.
// An argument "-" or one that does not begin with '-' is a capture file; after
// "--" every argument is one.
void read_command_line(int count, const char* const* arguments, CommandLine& line);
// Does what the arguments ask for: the version line, the usage text, or one run
// per capture (standard input when none is named). Returns the exit code, the
// highest of the runs'.
int run_command_line(int count, const char* const* arguments);

void show_usage(std::uint16_t out);
void show_version(std::uint16_t out);

// The end-of-run summary of the facts a decode pass gathered.
struct SummaryFacts;
void print_summary(const Options& options, std::uint16_t system_id, const SummaryFacts& facts,
                   std::uint16_t out, std::uint16_t errors);

// The summary as one JSON object on out; the statistics line on errors as well.
void print_json_summary(std::uint16_t system_id, const SummaryFacts& facts, std::uint16_t out, std::uint16_t errors);

// The activity report after the summary: a table, or one JSON object. counts is
// the decode pass's; the report sorts in its work space.
struct ActivityCounts;
void print_activity_text(ActivityCounts& counts, std::uint16_t out);
void print_activity_json(ActivityCounts& counts, std::uint16_t out);

// The title line, first of both the usage text and the header.
Text run_title();
