// The pre-scan over small 4-byte captures: the system ID and its conflicts, the
// two early returns, each count that decides a kind at the end of the input, the
// single-command exclusions, and the offset report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "input/input.h"
#include "platform/platform.h"
#include "support/temp_fd.h"
#include "support/harness.h"

namespace {

int tone_calls;
std::uint16_t tone_frequency;
std::uint16_t tone_duration;

void count_tone(std::uint16_t frequency, std::uint16_t hundredths) {
    ++tone_calls;
    tone_frequency = frequency;
    tone_duration = hundredths;
}

struct Scanned {
    std::uint16_t mask;  // the kinds that prescan_capture left possible
    std::string out;     // standard output
};

struct ScanSetup {
    bool offsets = false;
};

// What the latest scan learned.
PrescanResult last;

// Runs the pre-scan alone over the capture bytes.
Scanned scan(const std::string& capture, ScanSetup setup = {}) {
    const int in = temp_fd_holding(capture);
    const int out = temp_fd_holding("");
    const int err = temp_fd_holding("");
    platform_bind_for_test(in, out, err, "", "/nonexistent/");
    platform_reset_state();
    platform_set_tone_hook(count_tone);
    tone_calls = 0;
    Options options;
    options.offsets = setup.offsets;
    InputReader reader;
    reader_init(reader, HANDLE_STDIN);
    last = prescan_capture(reader, options, HANDLE_STDOUT);
    Scanned scanned{last.kind_mask, ""};
    platform_flush();
    scanned.out = temp_fd_contents(out);
    platform_set_tone_hook(nullptr);
    close(in);
    close(out);
    close(err);
    return scanned;
}

std::string repeat(const std::string& bytes, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += bytes;
    return all;
}

std::string word(unsigned cmd, unsigned id = 0, bool group = false) { return word4(cmd, id, group); }
// The tests look at a word once two more have been read after it.
const std::string idle = word(0x2F8);
const std::string tail = idle + idle;
// A system-ID word of the first form.
std::string system_words(unsigned id) { return word(0x308, id) + word(0x30B, 0x2800); }

class Prescan : public ::testing::Test {};

TEST_F(Prescan, OneSystemId) {
    const Scanned scanned = scan(system_words(0x2A5C) + tail);
    EXPECT_EQ(last.system_id, 0x2A5C);
    EXPECT_EQ(last.system_id_conflict, 0);
    EXPECT_EQ(scanned.mask, SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
    EXPECT_EQ(scanned.out, "");
}

TEST_F(Prescan, SecondFormNamesItsOwnId) {
    const Scanned scanned = scan(word(0x32B, 0x4444) + tail);
    EXPECT_EQ(last.system_id, 0x4444);
    EXPECT_EQ(scanned.mask, SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
}

TEST_F(Prescan, FirstFormNeedsItsIdRange) {
    for (unsigned id : {0x27FFu, 0x2C00u}) {
        SCOPED_TRACE(id);
        const Scanned scanned = scan(word(0x308, 0x2A5C) + word(0x30B, id) + tail);
        EXPECT_EQ(last.system_id, 0);
        EXPECT_EQ(scanned.mask, SYSKIND_0);
    }
    scan(word(0x308, 0x2A5C) + word(0x30B, 0x2BFF) + tail);
    EXPECT_EQ(last.system_id, 0x2A5C);
}

TEST_F(Prescan, ConflictingIdsKeepTheFirst) {
    const Scanned scanned = scan(system_words(0x2A5C) + system_words(0x2A5C) + word(0x32B, 0x1234) + tail);
    EXPECT_EQ(last.system_id, 0x2A5C);
    EXPECT_EQ(last.system_id_conflict, 1);
    EXPECT_EQ(scanned.mask, SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
}

TEST_F(Prescan, NoSystemIdLeavesKindZero) {
    for (const std::string& capture : {std::string(), idle, repeat(idle, 20) + word(0x310) + tail}) {
        const Scanned scanned = scan(capture);
        EXPECT_EQ(scanned.mask, SYSKIND_0);
        EXPECT_EQ(last.system_id, 0);
    }
}

TEST_F(Prescan, ChannelWordBefore30BChoosesKindFourAtOnce) {
    // The channel word's ID wins over the ID already learned, and nothing after it is read.
    const Scanned scanned = scan(system_words(0x2A5C) + idle + word(0x100, 0x4321) + word(0x30B, 0x1111) + idle +
                                 word(0x32B, 0x7777) + tail);
    EXPECT_EQ(scanned.mask, SYSKIND_4);
    EXPECT_EQ(last.system_id, 0x4321);
    EXPECT_EQ(last.system_id_conflict, 0);
    // 0x17C is no channel command.
    scan(system_words(0x2A5C) + word(0x17C, 0x4321) + word(0x30B, 0x1111) + tail);
    EXPECT_EQ(last.system_id, 0x2A5C);
}

TEST_F(Prescan, Fourth309BeforeAChannelSoundsAndChoosesKindTwo) {
    const std::string pattern = word(0x309, 0x10) + word(0x050, 0x20);
    Scanned scanned = scan(repeat(pattern, 3) + word(0x309) + idle + tail);
    EXPECT_EQ(tone_calls, 0);
    EXPECT_EQ(scanned.mask, SYSKIND_0);

    scanned = scan(repeat(pattern, 4) + word(0x32B, 0x4444) + tail);
    EXPECT_EQ(tone_calls, 1);
    EXPECT_EQ(tone_frequency, 1000);
    EXPECT_EQ(tone_duration, 200);
    EXPECT_EQ(scanned.mask, SYSKIND_2);
    EXPECT_EQ(last.system_id, 0);  // returned before the 0x32B word was seen
}

// Guards the channel test of the pass: it uses the wide plan, in which 0x1E0 counts
// as a channel, whatever the kinds narrowed to.
TEST_F(Prescan, ChannelTestUsesTheWidePlanThroughout) {
    const Scanned scanned = scan(repeat(word(0x309) + word(0x1E0), 4) + tail);
    EXPECT_EQ(tone_calls, 1);
    EXPECT_EQ(scanned.mask, SYSKIND_2);
}

TEST_F(Prescan, Count1FC0DecidesKindTwoAgainstThreeAndFour) {
    const struct {
        unsigned next_id, incoming_id;
        int times;
        std::uint16_t mask;
    } cases[] = {
        {0x1FC0, 0, 5, SYSKIND_1 | SYSKIND_2},
        {0x1FFF, 0, 5, SYSKIND_1 | SYSKIND_2},
        {0xFFFF, 0x1FC0, 5, SYSKIND_1 | SYSKIND_2},  // FFFF first, then an ID of the range
        {0xFFFF, 0x1FFF, 5, SYSKIND_1 | SYSKIND_2},
        {0xFFFF, 0x1FBF, 5, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
        {0x1FBF, 0x1FC0, 5, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
        {0x2000, 0, 5, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
        {0x1FC0, 0, 4, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},  // one short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.next_id) + " " + std::to_string(c.incoming_id));
        const std::string one = system_words(0x2A5C) + word(0x2F8, c.next_id) + word(0x2F8, c.incoming_id);
        EXPECT_EQ(scan(repeat(one, c.times) + tail).mask, c.mask);
    }
}

TEST_F(Prescan, Pair320Then30BExcludesKindsZeroAndTwo) {
    const std::string counted = repeat(system_words(0x2A5C) + word(0x2F8, 0x1FC0) + idle, 5);
    EXPECT_EQ(scan(counted + tail).mask, SYSKIND_1 | SYSKIND_2);
    EXPECT_EQ(last.saw_320_30b, 0);
    EXPECT_EQ(scan(counted + word(0x320) + word(0x30B, 0x1234) + tail).mask, SYSKIND_1);
    EXPECT_EQ(last.saw_320_30b, 1);
}

TEST_F(Prescan, FourStatusCommandsClearEveryKind) {
    const std::string id = system_words(0x2A5C);
    EXPECT_EQ(scan(id + word(0x30C) + word(0x30F) + word(0x311) + word(0x32D) + tail).mask, 0);
    EXPECT_EQ(scan(id + word(0x319) + word(0x319) + word(0x319) + word(0x319) + tail).mask, 0);
    EXPECT_EQ(scan(id + word(0x30C) + word(0x319) + word(0x32D) + tail).mask, SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
    // Neighbours of the status commands do not count.
    EXPECT_EQ(scan(id + word(0x310) + word(0x31A) + word(0x30D) + word(0x32C) + tail).mask,
              SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
}

TEST_F(Prescan, TwelveChannelPairsChooseKindFour) {
    const std::string id = system_words(0x2A5C);
    // Step-12 pairs: a channel word, then a group word in 0x17C..0x2F7.
    const std::string group_pair = word(0x100, 0x10, false) + word(0x200, 0x20, true);
    EXPECT_EQ(scan(id + repeat(group_pair, 12) + tail).mask, SYSKIND_4);
    EXPECT_EQ(scan(id + repeat(group_pair, 11) + tail).mask, SYSKIND_1 | SYSKIND_4);
    // Step-13 pairs: a group channel word with ID 0, then an individual word.
    const std::string zero_pair = word(0x17B, 0, true) + word(0x17C, 0x20, false);
    EXPECT_EQ(scan(id + repeat(zero_pair, 12) + tail).mask, SYSKIND_4);
    // Once a channel word is followed by a group word outside 0x17C..0x2F7, kind 4 is out.
    EXPECT_EQ(scan(id + repeat(group_pair, 12) + word(0x100) + word(0x050, 0, true) + tail).mask, SYSKIND_1);
    // Without a system ID the kind stays 0 whatever the pairs say.
    EXPECT_EQ(scan(repeat(group_pair, 12) + tail).mask, SYSKIND_0);
}

TEST_F(Prescan, GroupWordBeforeAChannelExcludesKindFour) {
    const std::string id = system_words(0x2A5C);
    EXPECT_EQ(scan(id + word(0x321, 1, true) + word(0x050, 2, true) + tail).mask, SYSKIND_1 | SYSKIND_3);
    EXPECT_EQ(scan(id + word(0x321, 1, false) + word(0x050, 2, true) + tail).mask, SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
}

TEST_F(Prescan, SingleCommandsExcludeKindsThreeAndFour) {
    const struct {
        unsigned cmd;
        std::uint16_t mask;
    } cases[] = {
        {0x1DE, SYSKIND_1 | SYSKIND_3 | SYSKIND_4}, {0x1DF, SYSKIND_1 | SYSKIND_4},
        {0x2F7, SYSKIND_1 | SYSKIND_4},             {0x32E, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
        {0x32F, SYSKIND_1},                         {0x33F, SYSKIND_1},
        {0x340, SYSKIND_1 | SYSKIND_3 | SYSKIND_4}, {0x3BE, SYSKIND_1},
        {0x3BF, SYSKIND_1 | SYSKIND_3 | SYSKIND_4}, {0x3C0, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
        {0x3C1, SYSKIND_1},                         {0x3FE, SYSKIND_1},
        {0x3FF, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(scan(system_words(0x2A5C) + word(c.cmd) + tail).mask, c.mask);
    }
}

TEST_F(Prescan, OffsetReportNamesTheRecordAfterThePair) {
    // Records at 0, 4, 8, ...: the pair 308+310 stands at 4 and 8, the report names 12.
    const std::string capture = idle + word(0x308) + word(0x310) + idle + idle + word(0x308) +
                                word(0x30B, 0x261C) + word(0x2F8, 7) + tail;
    Scanned scanned = scan(capture, {.offsets = true});
    EXPECT_EQ(without_cr(scanned.out),
              "Offset of the word after a 0x308+0x310 pair: 12\n"
              "Offset of the word after a 0x308+0x30B pair with ID 261C: 28\n");
    EXPECT_NE(scanned.out.find("\r\n"), std::string::npos);
    scanned = scan(capture);
    EXPECT_EQ(scanned.out, "");
    scanned = scan(word(0x308) + word(0x30B, 0x261D) + tail, {.offsets = true});
    EXPECT_EQ(scanned.out, "");
}

// Nothing a pass learned is carried into the next one.
TEST_F(Prescan, ASecondPassStartsAfresh) {
    scan(system_words(0x2A5C) + word(0x32B, 0x1234) + word(0x320) + word(0x30B) + tail);
    ASSERT_EQ(last.system_id_conflict, 1);
    ASSERT_EQ(last.saw_320_30b, 1);
    scan("");
    EXPECT_EQ(last.system_id, 0);
    EXPECT_EQ(last.system_id_conflict, 0);
    EXPECT_EQ(last.saw_320_30b, 0);
    EXPECT_EQ(last.kind_mask, SYSKIND_0);
}

}  // namespace
