// Run control: the options, the run sequence and the end-of-run summary.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Options: 0 when absent, non-zero when present; set once before anything is read.
extern std::uint16_t opt_quiet;
extern std::uint16_t opt_six_byte;
extern std::uint16_t opt_text;
extern std::uint16_t opt_offsets;
extern std::uint16_t opt_raw_repeat;
extern std::uint16_t opt_echo;
extern std::uint16_t opt_alt_text;

// 1 only while the pre-scan runs.
extern std::uint16_t in_prescan;

// The reader over standard input, used by both passes.
extern InputReader capture_reader;

// Runs the program; never returns.
[[noreturn]] void start_program();
// One whole run; returns the exit code.
int run_program();
// Reads the command tail and sets the option flags.
void read_options();
void show_usage();
void print_summary();

// Returns every piece of program state to its start value, so that tests can run
// whole passes one after another in one process.
void reset_program_state();
