// The options of the structured forms on the command line: the forms, the lists of
// the filters and their misuses, and that no letter of them reads as a switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "support/harness.h"

namespace {


// Only the first count entries of a list are in use, so the copy stops there. As a vector, length
// and contents are then compared in one step.
std::vector<unsigned> values(const FilterList& list) { return {list.values, list.values + list.count}; }

TEST(StructuredOptions, FormsAndSwitches) {
    EXPECT_EQ(read_command_line_of("--json").options.form, OutputForm::json);
    EXPECT_EQ(read_command_line_of("--csv").options.form, OutputForm::csv);
    EXPECT_EQ(read_command_line_of("-T").options.form, OutputForm::text);
    const CommandLine line = read_command_line_of("--no-idle --activity");
    EXPECT_TRUE(line.options.no_idle);
    EXPECT_TRUE(line.options.activity);
    // "--activity" holds -A and "--talkgroup" -T: long options are never searched for them.
    EXPECT_FALSE(line.options.alt_text);
    EXPECT_FALSE(read_command_line_of("--talkgroup=234").options.text);
    EXPECT_EQ(line.misuse, Misuse::none);
}

TEST(StructuredOptions, EchoIsLeftOutOfAStructuredForm) {
    // The echo is asked for ahead of the form in both lines, so the result may not depend on
    // --json having been seen first.
    EXPECT_TRUE(read_command_line_of("-T -ECHO").options.echo);
    EXPECT_FALSE(read_command_line_of("-T -ECHO --json").options.echo);
}

TEST(StructuredOptions, Lists) {
    // Talkgroups and radios are read as hexadecimal in either case of letter, channels as decimal:
    // 234 becomes 0x234 (564), while 450 stays 450. A channel of 0 is a value like any other and
    // keeps its place in the list.
    const CommandLine line = read_command_line_of("--talkgroup=234,1b7 --radio=4031 --channel=450,0,1023 --message=affiliation,patch");
    EXPECT_EQ(line.misuse, Misuse::none);
    EXPECT_EQ(values(line.options.talkgroups), (std::vector<unsigned>{0x234, 0x1B7}));
    EXPECT_EQ(values(line.options.radios), (std::vector<unsigned>{0x4031}));
    EXPECT_EQ(values(line.options.channels), (std::vector<unsigned>{450, 0, 1023}));
    // With a comma at both ends each name stands between two commas, so a search for ",patch," can
    // match a whole name only.
    EXPECT_STREQ(line.options.message_names, ",affiliation,patch,");
    EXPECT_TRUE(line.options.filtering());
    EXPECT_FALSE(read_command_line_of("--json").options.filtering());
    // Two --message options add up.
    EXPECT_STREQ(read_command_line_of("--message=a --message=b").options.message_names, ",a,b,");
}

TEST(StructuredOptions, BadValuesAreMisuses) {
    // The bad values sit just outside what each list takes: G is no hexadecimal digit, 12345 has a
    // digit more than 16 bits hold, 1A is not decimal and 65536 is one past the largest 16-bit
    // number. An empty item between two commas is allowed, but a list with nothing in it is not.
    const struct {
        const char* tail;
        Misuse misuse;
    } cases[] = {
        {"--talkgroup=", Misuse::bad_value},       {"--talkgroup", Misuse::bad_value},
        {"--talkgroup=23G", Misuse::bad_value},    {"--radio=12345", Misuse::bad_value},
        {"--channel=1A", Misuse::bad_value},       {"--channel=65536", Misuse::bad_value},
        {"--message=", Misuse::bad_value},         {"--json=yes", Misuse::takes_no_value},
        {"--activity=1", Misuse::takes_no_value},  {"--jsonx", Misuse::unknown_option},
        {"--talkgroup=234,,1B7", Misuse::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(read_command_line_of(c.tail).misuse, c.misuse);
    }
    std::string many = "--radio=1";
    // The text already holds one value, so adding FILTER_VALUE_LIMIT more gives the limit plus
    // one.
    for (int i = 0; i < static_cast<int>(FILTER_VALUE_LIMIT); ++i) many += ",1";
    EXPECT_EQ(read_command_line_of(many).misuse, Misuse::bad_value);  // one value more than a list holds
}

TEST(StructuredOptions, BadValueStopsTheRunBeforeReading) {
    // The bad option must end the run with code 2 and leave standard output empty, so a program
    // reading it never sees half a result; the message on standard error names the option.
    const RunResult run = run_capture("", RunOptions{"--channel=x", "", false});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--channel"), std::string::npos);
}

}  // namespace
