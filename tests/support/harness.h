// Runs the whole program in-process on a capture given as bytes, the way a user
// would run it from the shell, and returns what it printed.
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

struct RunResult {
    std::string out;  // standard output, CR LF line ends as written
    std::string err;  // standard error
    int code = -1;    // exit code
    std::string directory;  // the program's directory during the run, ending with '/'
};

struct RunOptions {
    std::string tail;      // the arguments, split at blanks, e.g. "-T -Q"
    std::string fleetmap;  // contents of fleetmap.txt beside the program; none when empty
    bool has_fleetmap = false;
};

RunResult run_capture(const std::string& capture, const RunOptions& options = {});

// The capture bytes of 4-byte records from (flag word, ID) pairs.
std::string four_byte_capture(std::initializer_list<std::pair<unsigned, unsigned>> records);
// A 4-byte record of an ordinary word.
std::string word4(unsigned cmd, unsigned id, bool group);

// The words of a tail, split at blanks and tabs, as a shell splits them.
std::vector<std::string> split_arguments(const std::string& tail);

// The command line of a tail split at blanks. Its texts point into words kept until
// the next call, as a real command line's point into argv.
CommandLine read_command_line_of(const std::string& tail);

// Output lines without their CR LF.
std::string without_cr(const std::string& text);
