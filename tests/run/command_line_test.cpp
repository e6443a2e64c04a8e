// Reading the command line: which arguments are options and which are captures,
// the classic switches inside one argument, long options matched whole, misuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "support/harness.h"

namespace {


// The switches of a command line as letters: q 6 t a o r e h v c.
std::string switches(const CommandLine& line) {
    const Options& o = line.options;
    std::string set;
    if (o.quiet) set += 'q';
    if (o.six_byte) set += '6';
    if (o.text) set += 't';
    if (o.alt_text) set += 'a';
    if (o.offsets) set += 'o';
    if (o.raw_repeat) set += 'r';
    if (o.echo) set += 'e';
    if (o.help) set += 'h';
    if (o.version) set += 'v';
    if (line.crlf) set += 'c';
    return set;
}

TEST(CommandLine, SwitchesCapturesAndMisuses) {
    const struct {
        const char* tail;
        const char* switches;
        int captures;
        bool reads_stdin;
        Misuse misuse;
    } cases[] = {
        {"", "", 0, true, Misuse::none},
        {"-Q-6", "q6", 0, true, Misuse::none},                       // two classic switches in one argument
        {"-raw10 -echo", "re", 0, true, Misuse::none},               // either case
        {"-A", "ta", 0, true, Misuse::none},                         // fixed columns imply text
        {"-Z", "", 0, true, Misuse::none},                           // sets nothing; reported, not a misuse
        {"capture-T-6-A.osw", "", 1, false, Misuse::none},           // a file name is never searched
        {"a.osw - b.osw", "", 3, true, Misuse::none},                // - is standard input
        {"-- -T", "", 1, false, Misuse::none},                       // after --, a file
        {"--quiet --six-byte --text", "q6t", 0, true, Misuse::none},
        {"--fixed-columns --offsets --raw-repeat --echo", "taore", 0, true, Misuse::none},
        {"--help --version --crlf", "hvc", 0, true, Misuse::none},
        {"--verbose", "", 0, true, Misuse::unknown_option},          // was taken for -V
        {"--tex", "", 0, true, Misuse::unknown_option},              // matched whole, not as a prefix
        {"--quiet=yes", "", 0, true, Misuse::takes_no_value},
        {"--fleetmap", "", 0, true, Misuse::needs_file},
        {"--fleetmap=", "", 0, true, Misuse::needs_file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        const CommandLine line = read_command_line_of(c.tail);
        EXPECT_EQ(switches(line), c.switches);
        EXPECT_EQ(line.captures, c.captures);
        EXPECT_EQ(line.reads_stdin, c.reads_stdin);
        EXPECT_EQ(line.misuse, c.misuse);
    }
}

TEST(CommandLine, FleetMapFileAndTheFirstMisuse) {
    CommandLine line = read_command_line_of("--fleetmap=a.txt --fleetmap=b=c.txt");
    EXPECT_STREQ(line.fleet_map_file, "b=c.txt");  // the last one given, whole after the first '='
    line = read_command_line_of("--bogus --quiet=1");
    EXPECT_EQ(line.misuse, Misuse::unknown_option);
    EXPECT_STREQ(line.misused, "--bogus");
}

// Guards against the 127-character limit of the classic command tail: an option far
// along the command line still counts.
TEST(CommandLine, EveryArgumentIsRead) {
    const std::string tail = std::string(200, 'x') + ".osw " + std::string(200, 'y') + ".osw -Q";
    const CommandLine line = read_command_line_of(tail);
    EXPECT_EQ(switches(line), "q");
    EXPECT_EQ(line.captures, 2);
}

}  // namespace
