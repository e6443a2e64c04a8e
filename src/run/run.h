// Run control: the options, the run of one capture and the end-of-run summary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fleetmap/fleetmap.h"
#include "input/options.h"
#include "text/text.h"

// One capture to decode, and where its log goes.
struct RunRequest {
    std::uint16_t input;        // the capture; it is read twice, so it must be seekable
    std::uint16_t output;       // the header, the log and the summary
    std::uint16_t errors;       // the bells and the statistics line
    const Options& options;     // as read from the command line
    FleetMapSource fleet_map;   // where the fleet-map file is
};

// One whole run of one capture: header, pre-scan, fleet map, decode pass, summary.
// Returns the exit code; a fatal error ends the program through exit_program. Every
// piece of its state lives in the call, so a second call starts afresh.
int run_capture(const RunRequest& request);

// What the command line asks for: the version line, the usage text, or a run of
// standard input into standard output. Returns the exit code.
int run_command(const Options& options, const FleetMapSource& fleet_map);

// The command tail as read_command_tail gives it: 127 characters and the zero.
constexpr std::size_t COMMAND_TAIL_SIZE = 128;

// The options that a command tail (the arguments joined by spaces) sets.
Options read_options(const char* command_tail);
void show_usage(std::uint16_t out);
void show_version(std::uint16_t out);

// The end-of-run summary of the facts a decode pass gathered.
struct SummaryFacts;
void print_summary(const Options& options, std::uint16_t system_id, const SummaryFacts& facts,
                   std::uint16_t out, std::uint16_t errors);

// The title line, first of both the usage text and the header.
Text run_title();
