// The fleet-map file beside the program: finding the system's line, its
// definition and known-channel list, the kind mask it narrows, a missing file,
// and a hand-written file full of things that must not break the lookup.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fleetmap/fleetmap.h"
#include "platform/platform.h"
#include "support/temp_fd.h"

namespace {

// What the latest lookup loaded: the map, the definition text, the kinds it keeps.
FleetMapLoad last_load;

struct Loaded {
    int result;       // load_fleet_map's result, or -1 when the program ended
    int exit_code;    // the exit code when it ended
    std::string out;  // standard output
    std::string err;  // standard error
};

// A program directory in /tmp, with or without a fleetmap.txt in it.
class FleetFile : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/oswlog-map-XXXXXX";
        const char* made = mkdtemp(dir_template);
        ASSERT_NE(made, nullptr);
        directory = std::string(made) + "/";
    }
    void TearDown() override {
        std::remove((directory + "fleetmap.txt").c_str());
        rmdir(directory.c_str());
    }

    void write_map(const std::string& contents) const {
        FILE* f = std::fopen((directory + "fleetmap.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
    }

    // Looks up the system in the fleetmap.txt beside the program, into a fresh load.
    Loaded load(std::uint16_t id) const {
        const int in = temp_fd_holding("");
        const int out = temp_fd_holding("");
        const int err = temp_fd_holding("");
        platform_bind_for_test(in, out, err, "", directory.c_str());
        platform_reset_state();
        last_load = FleetMapLoad{};
        Loaded loaded{-1, 0, "", ""};
        try {
            loaded.result = load_fleet_map(FleetMapSource{}, id, HANDLE_STDOUT, last_load);
        } catch (const ProgramExit& exit) {
            loaded.exit_code = exit.code;
        }
        platform_flush();
        loaded.out = temp_fd_contents(out);
        loaded.err = temp_fd_contents(err);
        close(in);
        close(out);
        close(err);
        return loaded;
    }

    // The channels the alert knows, in ascending order.
    static std::vector<std::uint16_t> channels() {
        std::vector<std::uint16_t> list;
        const KnownChannels& known = last_load.map.known_channels;
        for (std::size_t n = 0; n < CHANNEL_NUMBER_COUNT; ++n) {
            if (known.listed.test(n)) list.push_back(static_cast<std::uint16_t>(n));
        }
        return list;
    }

    std::string map_path() const { return directory + "fleetmap.txt"; }
    // The header line that names the file read.
    std::string used_line() const { return "Fleet-map file: " + map_path() + "\r\n"; }

    std::string directory;
};

TEST_F(FleetFile, IdAloneGivesAnEmptyMapOfAKindWithoutBlocks) {
    write_map("2A5C\n");
    const Loaded loaded = load(0x2A5C);
    EXPECT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.out, used_line());
    EXPECT_EQ(last_load.map.count, 0);
    EXPECT_STREQ(last_load.line, "");
    EXPECT_TRUE(channels().empty());
    EXPECT_EQ(last_load.kinds_kept, SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
}

TEST_F(FleetFile, LineWithBlocksAndChannels) {
    write_map("2a5c B0=A,B1=D#5,17,200\n");
    const Loaded loaded = load(0x2A5C);
    ASSERT_EQ(loaded.result, 0) << loaded.out;
    ASSERT_EQ(last_load.map.count, 2);
    EXPECT_EQ(last_load.map.blocks[1].low_id, 0x2000);
    EXPECT_EQ(last_load.map.blocks[1].size_letter, 'D');
    EXPECT_STREQ(last_load.line, "B0=A,B1=D");
    EXPECT_EQ(channels(), (std::vector<std::uint16_t>{5, 17, 200}));
    EXPECT_EQ(last_load.kinds_kept, SYSKIND_0 | SYSKIND_2);
}

TEST_F(FleetFile, DefinitionsOfEveryFormLoad) {
    const struct {
        const char* line;
        std::uint16_t count;
        std::uint16_t low_id, high_id;  // of the first block
        const char* definition;         // last_load.line afterwards
    } cases[] = {
        {"2A5C B3=K", 1, 0x6000, 0x7FFF, "B3=K"},
        {"  02A5C\t2000-2FFF=a  ", 1, 0x2000, 0x2FFF, "2000-2FFF=A"},
        {"2A5C PRE 8", 8, 0xE000, 0xFFFF, "PRE 8"},
        {"2A5C pre 1", 8, 0xE000, 0xFFFF, "PRE 1"},
        {"2A5C PRE 12 #3", 1, 0xE000, 0xFFFF, "PRE 12"},
        {"2A5C PRE 16", 5, 0xC000, 0xFFFF, "PRE 16"},
        {"2A5C:B0=Q", 1, 0x0000, 0xFFFF, "B0=Q"},  // any one character separates
        {"2A5C  ,  ", 0, 0, 0, ","},               // only blanks and commas: no block
        {"2A5C #1,2", 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        write_map(std::string(c.line) + "\n");
        const Loaded loaded = load(0x2A5C);
        ASSERT_EQ(loaded.result, 0) << loaded.out;
        ASSERT_EQ(last_load.map.count, c.count);
        if (c.count > 0) {
            EXPECT_EQ(last_load.map.blocks[0].low_id, c.low_id);
            EXPECT_EQ(last_load.map.blocks[0].high_id, c.high_id);
        }
        EXPECT_STREQ(last_load.line, c.definition);
    }
}

TEST_F(FleetFile, PresetsOneToSixteenLoad) {
    for (int number = 1; number <= 16; ++number) {
        SCOPED_TRACE(number);
        write_map("2A5C PRE " + std::to_string(number) + "\n");
        const Loaded loaded = load(0x2A5C);
        ASSERT_EQ(loaded.result, 0) << loaded.out;
        EXPECT_GT(last_load.map.count, 0);
        EXPECT_EQ(last_load.kinds_kept, SYSKIND_0 | SYSKIND_2);
    }
}

TEST_F(FleetFile, KnownChannelLists) {
    const struct {
        const char* list;
        std::vector<std::uint16_t> channels;  // what the alert knows; none: the alert is off
    } cases[] = {
        {"#5,17,200", {5, 17, 200}},
        {"#12 ,13", {12}},  // the second separator ends the list after 12
        {"# 7  8", {7, 8}},
        {"#5,,6", {5}},
        {"#", {}},
        {"#x9", {}},
        {"#0,5", {}},          // 0 ends the list before its first channel
        {"#65535", {}},        // no channel word carries it: ignored
        {"#1024,1023", {1023}},
        {"#5,5", {5}},
        {"#1,70000,3", {1}},   // too large for a channel: the list ends there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        write_map(std::string("2A5C B0=A") + c.list + "\n");
        const Loaded loaded = load(0x2A5C);
        ASSERT_EQ(loaded.result, 0) << loaded.out;
        EXPECT_EQ(channels(), c.channels);
        EXPECT_STREQ(last_load.line, "B0=A");
    }
}

// A large system lists more channels than any short table would hold.
TEST_F(FleetFile, EveryListedChannelIsKept) {
    std::string line = "2A5C #";
    std::vector<std::uint16_t> expected;
    for (std::uint16_t n = 1; n <= 250; ++n) {
        line += std::to_string(n) + ",";
        expected.push_back(n);
    }
    write_map(line + "\n");
    ASSERT_EQ(load(0x2A5C).result, 0);
    EXPECT_EQ(channels(), expected);
}

TEST_F(FleetFile, HashRightAfterTheIdBecomesTheSeparator) {
    write_map("2A5C#5\n");
    const Loaded loaded = load(0x2A5C);
    EXPECT_EQ(loaded.result, 2);
    EXPECT_EQ(loaded.out, used_line() + "Fleet-map error in " + map_path() + ", line 1, token 1: bad block (B0 to B7)\r\n");
}

TEST_F(FleetFile, OnlyTheFirstLineForTheSystemIsUsed) {
    write_map("12345 B0=A\nGARBAGE\n2A5D B5=A\n\n2A5C B1=A\n2A5C B2=A\n2A5C B9=Z\n");
    const Loaded loaded = load(0x2A5C);
    ASSERT_EQ(loaded.result, 0) << loaded.out;
    ASSERT_EQ(last_load.map.count, 1);
    EXPECT_EQ(last_load.map.blocks[0].low_id, 0x2000);
}

TEST_F(FleetFile, NoLineForTheSystemLeavesEverythingAlone) {
    write_map("2A5D B0=A#5\n1234 B1=A\n");
    const Loaded loaded = load(0x2A5C);
    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(loaded.out, used_line());
    EXPECT_EQ(last_load.map.count, 0);
    EXPECT_TRUE(channels().empty());
    EXPECT_EQ(last_load.kinds_kept, SYSKIND_ALL);
}

TEST_F(FleetFile, EmptyFileHoldsNoLine) {
    write_map("");
    EXPECT_EQ(load(0x2A5C).result, 1);
}

TEST_F(FleetFile, MissingFileIsReportedWithItsPath) {
    const Loaded loaded = load(0x2A5C);
    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(loaded.out, "No fleet-map file: " + directory + "fleetmap.txt\r\n");
    EXPECT_EQ(last_load.kinds_kept, SYSKIND_ALL);
}

// Guards against a path longer than print_to's buffer losing its end and the line
// end, so that the next header line ran on.
TEST_F(FleetFile, LongMissingPathIsReportedWhole) {
    const std::string made = directory;
    const std::string deep = made + std::string(300, 'd') + "/";
    directory = deep;
    const Loaded loaded = load(0x2A5C);
    directory = made;
    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(loaded.out, "No fleet-map file: " + deep + "fleetmap.txt\r\n");
}

// Guards against a hand-written file breaking the lookup: long lines, CR, NUL
// and high bytes, overlong IDs, too many and too large channel numbers.
TEST_F(FleetFile, HostileFileIsReadSafely) {
    std::string map;
    map += std::string(5000, 'x') + "\n";                    // read as several lines, none an ID
    map += std::string(3000, 'A') + " B0=A\n";               // hex digits all the way: overflows
    map += "\x80\xFF\xFE 2A5C B1=A\n";                         // high bytes are not blanks
    map += std::string("\0 2A5C B2=A\n", 12);                // NUL ends the line's text
    map += "12A5C B3=A\n";                                    // five significant digits
    map += "2A5C\r\r B4=A,\rB5=D\r#3\r,4,70000,9\r\n";          // CR dropped wherever it stands
    map += "2A5C B0=Q\n";                                      // a second line is never read
    write_map(map);
    const Loaded loaded = load(0x2A5C);
    ASSERT_EQ(loaded.result, 0) << loaded.out;
    ASSERT_EQ(last_load.map.count, 2);
    EXPECT_EQ(last_load.map.blocks[0].low_id, 0x8000);
    EXPECT_EQ(last_load.map.blocks[1].low_id, 0xA000);
    EXPECT_STREQ(last_load.line, "B4=A,B5=D");
    EXPECT_EQ(channels(), (std::vector<std::uint16_t>{3, 4}));
}

TEST_F(FleetFile, LongDefinitionOnTheSystemLineIsCutNotSpilled) {
    // 1500 characters: the line is cut at 1023, the definition at 99.
    std::string line = "2A5C B0=A";
    while (line.size() < 1500) line += " B1=A";
    write_map(line + "\n");
    const Loaded loaded = load(0x2A5C);
    EXPECT_EQ(loaded.result, 2);
    // Within 99 characters there are more than eight tokens.
    EXPECT_EQ(loaded.out, used_line() + "Fleet-map error in " + map_path() + ", line 1, token 9: more than 8 tokens\r\n");
}

TEST_F(FleetFile, JunkInTheSystemsDefinitionIsADefinitionError) {
    write_map("# a comment\n\n2A5C B0=A \x81\x82\n");
    const Loaded loaded = load(0x2A5C);
    EXPECT_EQ(loaded.result, 2);
    // The line number counts the comment and the empty line.
    EXPECT_EQ(loaded.out, used_line() + "Fleet-map error in " + map_path() + ", line 3, token 2: bad block (B0 to B7)\r\n");
    // Standard error gets the same line, marked as the program's.
    EXPECT_EQ(loaded.err, "oswlog: Fleet-map error in " + map_path() + ", line 3, token 2: bad block (B0 to B7)\r\n");
}

}  // namespace
