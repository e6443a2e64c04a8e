// The pre-scan over small 4-byte captures: the system ID and its conflicts, the
// two early returns, each count that decides a kind at the end of the input, the
// single-command exclusions, and the offset report; then the pass over random
// captures against the rules read straight, and the pass shared out in chunks
// against the pass on one thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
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
    std::uint16_t mask;       // the kinds that prescan_capture left possible
    std::string out;          // standard output
    std::int64_t delivered;   // bytes the pass read
    std::uint32_t chunks;     // the chunks it was shared out in; 0 for one thread
};

struct ScanSetup {
    bool offsets = false;
    std::uint32_t learn = 0;  // records of a followed capture's learning window; 0 for a whole capture
    bool six_byte = false;
    bool text = false;     // three-token text lines
    bool columns = false;  // fixed-column text lines (with text)
    std::uint16_t threads = 0;        // Options.threads
    std::uint32_t chunk_records = 0;  // Options.prescan_chunk_records
    std::size_t before = 0;           // bytes before the capture, which the input stands after
};

// What the latest scan learned.
PrescanResult last;

// Runs the pre-scan alone over the capture bytes.
Scanned scan(const std::string& capture, ScanSetup setup = {}) {
    const int in = temp_fd_holding(std::string(setup.before, '\x55') + capture);
    lseek(in, static_cast<off_t>(setup.before), SEEK_SET);
    const int out = temp_fd_holding("");
    const int err = temp_fd_holding("");
    platform_bind_for_test(in, out, err, "", "/nonexistent/");
    platform_reset_state();
    platform_set_tone_hook(count_tone);
    tone_calls = 0;
    Options options;
    options.offsets = setup.offsets;
    options.six_byte = setup.six_byte;
    options.text = setup.text;
    options.alt_text = setup.columns;
    options.follow = setup.learn != 0;
    if (options.follow) options.learn_records = setup.learn;
    options.threads = setup.threads;
    options.prescan_chunk_records = setup.chunk_records;
    InputReader reader;
    reader_init(reader, HANDLE_STDIN);
    PrescanSharing sharing;
    last = prescan_capture(reader, options, HANDLE_STDOUT, &sharing);
    Scanned scanned{last.kind_mask, "", reader_delivered(reader), sharing.chunks};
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

// A followed capture is judged on its learning window alone: the system-ID word is
// seen when the window reaches the fourth record from its first word (the window of
// the tests is full then), and not one record before.
TEST_F(Prescan, LearningWindowEndsThePass) {
    const std::string capture = repeat(idle, 10) + system_words(0x2A5C) + tail;
    const struct {
        const char* name;
        std::uint32_t learn;
        std::uint16_t system_id;
        std::uint16_t mask;
    } cases[] = {
        {"one record short", 13, 0, SYSKIND_0},
        {"just enough", 14, 0x2A5C, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
        {"more than the capture", 1000, 0x2A5C, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
        {"the whole capture", 0, 0x2A5C, SYSKIND_1 | SYSKIND_3 | SYSKIND_4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanSetup setup;
        setup.learn = c.learn;
        const Scanned scanned = scan(capture, setup);
        EXPECT_EQ(last.system_id, c.system_id);
        EXPECT_EQ(scanned.mask, c.mask);
    }
}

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

// A text line without an ID token keeps the ID of the line before it, as the decode
// pass reads it, also when that line had the usual layout and the one before it
// another.
TEST_F(Prescan, TextLineWithoutAnIdKeepsTheLineBefore) {
    ScanSetup setup;
    setup.text = true;
    scan("I 2F8 0000 \nG 308 2A5C\nG 32B 2A5\n" + repeat("I 2F8 0000\n", 3), setup);
    EXPECT_EQ(last.system_id, 0x2A5C);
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

// ----- The pass against the rules read straight -----
// The tests of the window, one after another, in the order the rules give them, over
// records read the general way: what the pass must learn from any capture.
struct ReferenceScan {
    PrescanResult learned;
    std::string out;      // the offset reports, LF line ends
    int tones = 0;
    std::int64_t delivered = 0;
};

ReferenceScan reference_scan(const std::string& capture, const ScanSetup& setup) {
    const BoundHandles handles(capture);
    Options options;
    options.six_byte = setup.six_byte;
    options.text = setup.text;
    options.alt_text = setup.columns;
    InputReader reader;
    reader_init(reader, HANDLE_STDIN);
    ReferenceScan result;
    PrescanResult& learned = result.learned;
    std::uint32_t system_id_words = 0, count_1fc0 = 0, status_commands = 0, channel_pairs = 0, count_309 = 0;
    const auto in_range = [](unsigned v, unsigned low, unsigned high) { return v >= low && v <= high; };
    const auto channel_command = [](unsigned cmd) { return cmd <= 0x17B; };
    const auto input_channel = [&](unsigned cmd) { return in_range(cmd, 0x17C, 0x2F7); };
    const auto high_channel = [&](unsigned cmd) { return in_range(cmd, 0x32F, 0x33F) || cmd == 0x3BE || in_range(cmd, 0x3C1, 0x3FE); };
    const auto any_channel = [&](unsigned cmd) { return cmd <= 0x2F7 || high_channel(cmd); };
    const auto drop = [&](unsigned kinds) { learned.kind_mask = static_cast<std::uint16_t>(learned.kind_mask & ~kinds); };
    const auto learn_id = [&](std::uint16_t id) {
        drop(SYSKIND_0);
        ++system_id_words;
        if (learned.system_id != 0 && learned.system_id != id) {
            if (!learned.system_id_conflict) learned.other_system_id = id;
            learned.system_id_conflict = true;
        } else {
            learned.system_id = id;
        }
    };
    Osw prev{0x2F8, 0, 0, 0, 0}, cur = prev, next = prev, incoming{};
    const std::uint64_t limit = setup.learn != 0 ? setup.learn : UINT64_MAX;
    const auto finish = [&] {
        result.delivered = reader_delivered(reader);
        return result;
    };
    for (std::uint64_t taken = 0; taken < limit && read_record_prescan_general(reader, options, incoming) == 0; ++taken) {
        if (prev.cmd == 0x308 && cur.cmd == 0x30B && in_range(cur.id, 0x2800, 0x2BFF)) {
            learn_id(prev.id);
            if (in_range(next.id, 0x1FC0, 0x1FFF) || (next.id == 0xFFFF && in_range(incoming.id, 0x1FC0, 0x1FFF))) ++count_1fc0;
        }
        if (next.cmd == 0x320 && incoming.cmd == 0x30B) {
            drop(SYSKIND_0 | SYSKIND_2);
            learned.saw_320_30b = true;
        }
        if (channel_command(cur.cmd) && next.cmd == 0x30B) {
            if (learned.system_id_conflict && learned.other_system_id == cur.id) learned.other_system_id = learned.system_id;
            learned.system_id = cur.id;
            learned.kind_mask = SYSKIND_4;
            return finish();
        }
        if (cur.cmd == 0x32B) learn_id(cur.id);
        if (cur.cmd == 0x30C || cur.cmd == 0x30F || in_range(cur.cmd, 0x311, 0x319) || cur.cmd == 0x32D) ++status_commands;
        if (cur.cmd == 0x309 && any_channel(next.cmd) && ++count_309 == 4) {
            ++result.tones;
            learned.kind_mask = SYSKIND_2;
            return finish();
        }
        if (cur.status == 1 && next.status == 1 && (cur.cmd == 0x308 || cur.cmd == 0x321) && any_channel(next.cmd)) drop(SYSKIND_4);
        const bool word_pair = cur.status <= 1 && next.status == 1 && channel_command(cur.cmd);
        if (word_pair && !input_channel(next.cmd)) drop(SYSKIND_4);
        if (word_pair && input_channel(next.cmd)) ++channel_pairs;
        if (cur.id == 0 && cur.status == 1 && next.status == 0 && channel_command(cur.cmd) && input_channel(next.cmd)) ++channel_pairs;
        if (in_range(cur.cmd, 0x1DF, 0x2F7)) drop(SYSKIND_3);
        if (high_channel(cur.cmd)) drop(SYSKIND_3 | SYSKIND_4);
        if (setup.offsets && cur.cmd == 0x308) {
            const std::string at = std::to_string(reader.record_pos);
            if (next.cmd == 0x310) result.out += "Offset of the word after a 0x308+0x310 pair: " + at + "\n";
            if (next.cmd == 0x30B && next.id == 0x261C) result.out += "Offset of the word after a 0x308+0x30B pair with ID 261C: " + at + "\n";
        }
        prev = cur;
        cur = next;
        next = incoming;
    }
    if (status_commands >= 4) drop(SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
    if (system_id_words == 0) learned.kind_mask = SYSKIND_0;
    if (count_1fc0 >= 5) {
        drop(SYSKIND_3 | SYSKIND_4);
    } else {
        drop(SYSKIND_2);
    }
    if (channel_pairs >= 12 && (learned.kind_mask & SYSKIND_4) != 0) learned.kind_mask = SYSKIND_4;
    return finish();
}

struct Word {
    unsigned cmd, id;
    bool group;
};

// Random words and the short phrases that the tests look for, a capture's worth
// from a few of them, so that every pattern comes now rarely and now densely; the
// commands and IDs stand at the edges of every test, the system IDs of a capture
// are two, so that they conflict and come back.
std::vector<Word> random_words(std::mt19937& random, bool six_byte) {
    const unsigned commands[] = {0x308, 0x30B, 0x320, 0x32B, 0x309, 0x321, 0x310, 0x2F8, 0x000, 0x17B, 0x17C, 0x1DE,
                                 0x1DF, 0x2F7, 0x32E, 0x32F, 0x33F, 0x340, 0x3BD, 0x3BE, 0x3BF, 0x3C0, 0x3C1, 0x3FE,
                                 0x3FF, 0x30C, 0x30F, 0x311, 0x319, 0x31A, 0x32D, 0x32C, 0x0FF};
    const unsigned wide_commands[] = {0x400, 0x1000, 0x4308, 0x8000, 0xFFFF};  // the 6-byte form's
    const unsigned ids[] = {0, 0x2800, 0x2BFF, 0x27FF, 0x2C00, 0x1FC0, 0x1FFF, 0x1FBF, 0x2000, 0xFFFF, 0x261C, 0x1234};
    const unsigned pair_ids[] = {0x2800, 0x2BFF, 0x27FF, 0x2C00};
    const unsigned after_ids[] = {0x1FC0, 0x1FFF, 0xFFFF, 0x1FBF, 0x2000};
    const unsigned channels[] = {0x000, 0x17B, 0x17C, 0x2F7, 0x2F8, 0x32F, 0x3FE};
    const auto pick = [&](const auto& from) { return from[random() % std::size(from)]; };
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const unsigned system_ids[] = {below(0x10000), random() % 2 != 0 ? 0x2A5Cu : below(0x10000)};
    unsigned chosen[6];
    for (unsigned& c : chosen) {
        c = random() % 8 == 0 ? random() % 0x400 : pick(commands);
        if (six_byte && random() % 6 == 0) c = pick(wide_commands);
    }
    bool phrases[9];
    for (bool& on : phrases) on = random() % 3 == 0;
    // Now and then only channel pairs of kind 4 between idle words, which nothing
    // else then rules out.
    if (random() % 6 == 0) {
        for (bool& on : phrases) on = false;
        phrases[0] = phrases[8] = true;
        for (unsigned& c : chosen) c = 0x2F8;
    }
    std::vector<Word> words;
    const std::size_t records = random() % 200;
    while (words.size() < records) {
        const bool group = random() % 2 != 0;
        const unsigned phrase = random() % 11;
        if (phrase >= 9 || !phrases[phrase]) {
            words.push_back({pick(chosen), random() % 4 == 0 ? below(0x10000) : pick(ids), group});
            continue;
        }
        switch (phrase) {
        case 0:  // a system-ID word of the first form and the IDs after it
            words.insert(words.end(), {{0x308, pick(system_ids), group}, {0x30B, pick(pair_ids), group},
                                       {pick(chosen), pick(after_ids), group}, {pick(chosen), pick(after_ids), group}});
            break;
        case 1: words.push_back({0x32B, pick(system_ids), group}); break;
        case 2: words.insert(words.end(), {{pick(channels), random() % 2 != 0 ? 0 : pick(ids), group}, {pick(channels), pick(ids), random() % 2 != 0}}); break;
        case 3: words.insert(words.end(), {{0x309, pick(ids), group}, {pick(channels), pick(ids), group}}); break;
        case 4: words.insert(words.end(), {{pick(channels), pick(system_ids), group}, {0x30B, pick(ids), group}}); break;
        case 5: words.insert(words.end(), {{0x320, pick(ids), group}, {0x30B, pick(ids), group}}); break;
        case 6: words.insert(words.end(), {{0x308, pick(ids), group}, {random() % 2 != 0 ? 0x310u : 0x30Bu, 0x261C, group}}); break;
        case 7: words.insert(words.end(), {{random() % 2 != 0 ? 0x308u : 0x321u, pick(ids), true}, {pick(channels), pick(ids), group}}); break;
        default: words.insert(words.end(), {{below(0x17C), random() % 2 != 0 ? 0 : pick(ids), true}, {0x17C + below(0x17C), pick(ids), group}}); break;
        }
    }
    return words;
}

// The words as 4-byte records, now and then with a marker bit, or as 6-byte ones
// with statuses of every kind.
std::string binary_capture(const std::vector<Word>& words, bool six_byte, std::mt19937& random) {
    const auto pick = [&](const auto& from) { return from[random() % std::size(from)]; };
    std::string capture;
    for (const Word& w : words) {
        if (six_byte) {
            const unsigned statuses[] = {0, 1, 0, 1, 2, 'B', 0xFFFF};
            const unsigned status = random() % 2 != 0 ? (w.group ? 1 : 0) : pick(statuses);
            for (const unsigned value : {w.cmd, w.id, status}) {
                capture += std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
            }
        } else {
            unsigned flags = ((w.cmd & 0x3FF) << 6) | (w.group ? 0x20 : 0);
            if (random() % 12 == 0) flags |= 1u << (1 + random() % 4);  // O, T, F or B
            capture += std::string{static_cast<char>(flags & 0xFF), static_cast<char>(flags >> 8),
                                   static_cast<char>(w.id & 0xFF), static_cast<char>(w.id >> 8)};
        }
    }
    return capture;
}

// The words as text lines: mostly as the recorder writes them, now and then in
// another layout that the general reading takes apart, or a line that gives no
// word, or one that leaves the ID or the command unwritten, which then keep what
// the line before gave.
std::string text_capture(const std::vector<Word>& words, bool columns, std::mt19937& random) {
    std::string capture;
    char line[64];
    for (const Word& w : words) {
        const char g = w.group ? 'G' : 'I';
        const unsigned cmd = w.cmd & 0xFFF;
        const unsigned odd = random() % 40;
        if (columns) {
            switch (odd) {
            case 0: std::snprintf(line, sizeof line, "  %04X %c %03X\n", w.id, g, cmd); break;  // blanks first
            case 1: std::snprintf(line, sizeof line, "%04X %c %03X X\n", w.id, g, cmd); break;
            case 2: std::snprintf(line, sizeof line, "NO-WORD\n"); break;
            case 3: std::snprintf(line, sizeof line, "%04X X %03X\n", w.id, cmd); break;  // no word
            case 4: std::snprintf(line, sizeof line, "%05X%c %03X\n", w.id, g, cmd); break;
            case 5: std::snprintf(line, sizeof line, "%04X %c %04X\n", w.id, g, cmd | 0x1000); break;
            case 6: std::snprintf(line, sizeof line, "%04X %c %03X\r\n", w.id, g, cmd); break;
            case 7: std::snprintf(line, sizeof line, "%04X %c \r%03X\n", w.id, g, cmd); break;
            default: std::snprintf(line, sizeof line, "%04X %c %03X\n", w.id, g, cmd); break;
            }
        } else {
            switch (odd) {
            case 0: std::snprintf(line, sizeof line, " %c  %03X %04X\n", g, cmd, w.id); break;
            case 1: std::snprintf(line, sizeof line, "%04X %c %03X\n", w.id, g, cmd); break;  // tokens by length
            case 2: std::snprintf(line, sizeof line, "%c %03X %03X\n", g, cmd, w.id & 0xFFF); break;  // no ID
            case 3: std::snprintf(line, sizeof line, "%c %04X %04X\n", g, cmd, w.id); break;  // no command
            case 4: std::snprintf(line, sizeof line, "not a word\n"); break;
            case 5: std::snprintf(line, sizeof line, "%c %03X %04X\r\n", g, cmd, w.id); break;
            case 6: std::snprintf(line, sizeof line, "%c %03X \r%04X\n", g, cmd, w.id); break;
            default: std::snprintf(line, sizeof line, "%c %03X %04X\n", g, cmd, w.id); break;
            }
        }
        capture += line;
    }
    // The last line without its line end.
    if (!capture.empty() && random() % 4 == 0) capture.pop_back();
    return capture;
}

// Compares the pass with the rules read straight, over one capture.
void expect_rules_kept(const std::string& capture, const ScanSetup& setup) {
    const ReferenceScan expected = reference_scan(capture, setup);
    const Scanned scanned = scan(capture, setup);
    ASSERT_EQ(last.system_id, expected.learned.system_id);
    ASSERT_EQ(last.system_id_conflict, expected.learned.system_id_conflict);
    ASSERT_EQ(last.other_system_id, expected.learned.other_system_id);
    ASSERT_EQ(last.saw_320_30b, expected.learned.saw_320_30b);
    ASSERT_EQ(last.kind_mask, expected.learned.kind_mask);
    ASSERT_EQ(without_cr(scanned.out), expected.out);
    ASSERT_EQ(tone_calls, expected.tones);
    ASSERT_EQ(scanned.delivered, expected.delivered);
}

TEST_F(Prescan, AnyCaptureGivesWhatTheRulesGive) {
    std::mt19937 random(12);
    for (int round = 0; round < 3000; ++round) {
        ScanSetup setup;
        setup.offsets = random() % 2 != 0;
        setup.six_byte = random() % 3 == 0;
        if (random() % 4 == 0) setup.learn = 1 + random() % 100;
        const std::vector<Word> words = random_words(random, setup.six_byte);
        const std::string capture = binary_capture(words, setup.six_byte, random);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_rules_kept(capture, setup);
        if (HasFatalFailure()) return;
    }
}

// The same in both text forms, where lines of the usual layout and of others mix.
TEST_F(Prescan, AnyTextCaptureGivesWhatTheRulesGive) {
    std::mt19937 random(13);
    for (int round = 0; round < 3000; ++round) {
        ScanSetup setup;
        setup.offsets = random() % 2 != 0;
        setup.text = true;
        setup.columns = random() % 2 != 0;
        if (random() % 4 == 0) setup.learn = 1 + random() % 100;
        const std::vector<Word> words = random_words(random, false);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_rules_kept(text_capture(words, setup.columns, random), setup);
        if (HasFatalFailure()) return;
    }
}

// Captures longer than the reader's buffer, in every form, so that records and lines
// lie across a refill: the patterns sit among idle words on both sides of it.
TEST_F(Prescan, LongCapturesGiveWhatTheRulesGive) {
    std::mt19937 random(14);
    for (int round = 0; round < 40; ++round) {
        ScanSetup setup;
        setup.offsets = true;
        setup.six_byte = round % 4 == 1;
        setup.text = round % 4 >= 2;
        setup.columns = round % 4 == 3;
        std::vector<Word> words(READER_BUFFER_SIZE / 11 - 60 + random() % 120, Word{0x2F8, 0, false});
        for (int part = 0; part < 4; ++part) {
            const std::vector<Word> more = random_words(random, setup.six_byte);
            words.insert(words.end(), more.begin(), more.end());
        }
        words.insert(words.end(), READER_BUFFER_SIZE / 4 + random() % 1000, Word{0x2F8, 0, false});
        const std::vector<Word> tail_words = random_words(random, setup.six_byte);
        words.insert(words.end(), tail_words.begin(), tail_words.end());
        SCOPED_TRACE("round " + std::to_string(round));
        expect_rules_kept(setup.text ? text_capture(words, setup.columns, random)
                                     : binary_capture(words, setup.six_byte, random), setup);
        if (HasFatalFailure()) return;
    }
}

// ----- The pass shared out in chunks -----
// Chunks of a record or a few put chunk borders inside every pattern of a capture,
// and between the counts that reach their limits: the pass shared out must learn
// what the pass on one thread learns, sound the same tones and stop reading at the
// same record.
struct ChunkedRun {
    const char* name;
    std::uint16_t threads;
    std::uint32_t chunk_records;
};
constexpr ChunkedRun chunked_runs[] = {
    {"2 threads, chunks of 1", 2, 1},
    {"3 threads, chunks of 2", 3, 2},
    {"4 threads, chunks of 3", 4, 3},
    {"2 threads, chunks of 4", 2, 4},
    {"5 threads, chunks of 7", 5, 7},
    {"3 threads, chunks of 64", 3, 64},
};

// Everything a pass learned, against what another learned.
void assert_same_learned(const PrescanResult& got, const PrescanResult& expected) {
    ASSERT_EQ(got.system_id, expected.system_id);
    ASSERT_EQ(got.system_id_conflict, expected.system_id_conflict);
    ASSERT_EQ(got.other_system_id, expected.other_system_id);
    ASSERT_EQ(got.saw_320_30b, expected.saw_320_30b);
    ASSERT_EQ(got.kind_mask, expected.kind_mask);
}

// A text capture's chunks start only after three lines of the usual layout, so
// there are as many as its records make or fewer; shared, when given, counts the
// runs that were shared out.
void expect_chunked_same(const std::string& capture, ScanSetup setup, std::size_t* shared = nullptr) {
    setup.threads = 1;
    const Scanned expected = scan(capture, setup);
    const PrescanResult learned = last;
    const int tones = tone_calls;
    ASSERT_EQ(expected.chunks, 0u);
    const std::size_t record_size = setup.six_byte ? 6 : 4;
    for (const ChunkedRun& run : chunked_runs) {
        SCOPED_TRACE(run.name);
        setup.threads = run.threads;
        setup.chunk_records = run.chunk_records;
        const Scanned scanned = scan(capture, setup);
        const std::size_t records = capture.size() / (setup.text ? 11 : record_size);
        const std::size_t chunks = records > run.chunk_records ? (records + run.chunk_records - 1) / run.chunk_records : 0;
        if (setup.text) {
            ASSERT_LE(scanned.chunks, chunks + 1);
        } else {
            // Shared out whenever the capture makes two chunks, so that the comparison
            // is one with the chunks.
            ASSERT_EQ(scanned.chunks, chunks);
        }
        if (shared != nullptr && scanned.chunks != 0) ++*shared;
        ASSERT_NO_FATAL_FAILURE(assert_same_learned(last, learned));
        ASSERT_EQ(tone_calls, tones);
        if (tones != 0) {
            EXPECT_EQ(tone_frequency, 1000);
            EXPECT_EQ(tone_duration, 200);
        }
        ASSERT_EQ(scanned.delivered, expected.delivered);
        ASSERT_EQ(scanned.out, "");
    }
}

TEST_F(Prescan, ChunksGiveWhatOneThreadGives) {
    std::mt19937 random(15);
    for (int round = 0; round < 1500; ++round) {
        ScanSetup setup;
        setup.six_byte = random() % 3 == 0;
        if (random() % 8 == 0) setup.before = 1 + random() % 9;
        std::string capture = binary_capture(random_words(random, setup.six_byte), setup.six_byte, random);
        // Now and then a last record cut short, which the pass reads and stops at.
        if (random() % 6 == 0) capture += std::string(1 + random() % 3, '\x01');
        SCOPED_TRACE("round " + std::to_string(round));
        expect_chunked_same(capture, setup);
        if (HasFatalFailure()) return;
    }
}

// The words of 4-byte records as text lines of the usual layout.
std::string as_text(const std::string& records, bool columns) {
    std::string text;
    char line[16];
    for (std::size_t i = 0; i + 4 <= records.size(); i += 4) {
        const unsigned flags = static_cast<unsigned char>(records[i]) | static_cast<unsigned char>(records[i + 1]) << 8;
        const unsigned id = static_cast<unsigned char>(records[i + 2]) | static_cast<unsigned char>(records[i + 3]) << 8;
        const unsigned cmd = flags >> 6 & 0x3FF;
        const char g = (flags & 0x20) != 0 ? 'G' : 'I';
        if (columns) {
            std::snprintf(line, sizeof line, "%04X %c %03X\n", id, g, cmd);
        } else {
            std::snprintf(line, sizeof line, "%c %03X %04X\n", g, cmd, id);
        }
        text += line;
    }
    return text;
}

// Text lines of every layout, lines too long to copy whole (whose rest the pass
// reads as a line of its own, a usual one here) and bytes before the capture: a
// chunk border falls only where three usual lines come before a fourth.
TEST_F(Prescan, TextChunksGiveWhatOneThreadGives) {
    std::mt19937 random(16);
    std::size_t shared = 0;
    for (int round = 0; round < 1500; ++round) {
        ScanSetup setup;
        setup.text = true;
        setup.columns = random() % 2 != 0;
        if (random() % 8 == 0) setup.before = 1 + random() % 9;
        const std::string lines = text_capture(random_words(random, false), setup.columns, random);
        std::string capture;
        for (std::size_t at = 0; at < lines.size();) {
            std::size_t end = lines.find('\n', at);
            end = end == std::string::npos ? lines.size() : end + 1;
            if (random() % 30 == 0) {
                capture += std::string(100 + random() % 60, 'x') + (random() % 2 != 0 ? "G 308 2A5C\n" : "\n");
            }
            capture += lines.substr(at, end - at);
            at = end;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expect_chunked_same(capture, setup, &shared);
        if (HasFatalFailure()) return;
    }
    // Most runs find borders; were none found, nothing above compared chunks.
    EXPECT_GT(shared, 1500u * std::size(chunked_runs) / 2);
}

// The patterns whose order matters, moved along the chunk borders one record at a
// time: each of their records falls first and last in a chunk.
TEST_F(Prescan, PatternsAcrossChunkBordersGiveWhatOneThreadGives) {
    const std::string pattern_309 = word(0x309, 0x10) + word(0x050, 0x20);
    const std::string kind_4 = word(0x100, 0x2A5C) + word(0x30B, 0x1111);
    const struct {
        const char* name;
        std::string capture;
    } cases[] = {
        {"fourth 0x309 pattern", repeat(pattern_309 + idle, 4) + word(0x32B, 0x4444) + tail},
        {"0x309 patterns side by side", repeat(pattern_309, 4) + tail},
        {"three 0x309 patterns, then kind 4", repeat(pattern_309, 3) + idle + kind_4 + tail},
        {"kind 4 in the window of the fourth 0x309",
         repeat(pattern_309, 3) + word(0x309) + word(0x100, 0x2A5C) + word(0x30B) + tail},
        {"kind 4 after a conflict, naming the other ID",
         system_words(0x2A5C) + word(0x32B, 0x1234) + word(0x100, 0x1234) + word(0x30B) + tail},
        {"kind 4 after a conflict, naming a third ID",
         system_words(0x2A5C) + word(0x32B, 0x1234) + word(0x100, 0x7777) + word(0x30B) + tail},
        {"kind 4 before any ID", word(0x100, 0x2A5C) + word(0x30B) + system_words(0x1111) + tail},
        {"IDs of 0, then two others",
         word(0x32B, 0) + word(0x32B, 0) + word(0x32B, 0x2A5C) + word(0x32B, 0x2A5C) + word(0x32B, 0) + word(0x32B, 0x1111) + tail},
        {"an ID, 0, then it again", word(0x32B, 0x2A5C) + idle + word(0x32B, 0) + word(0x32B, 0x2A5C) + tail},
        {"both forms of the system ID in one window",
         word(0x308, 0x2A5C) + word(0x30B, 0x2800) + word(0x32B, 0x1234) + word(0x2F8, 0x1FC0) + tail},
        {"the conflict, then the 0x309 patterns",
         system_words(0x2A5C) + repeat(pattern_309, 2) + word(0x32B, 0x1234) + repeat(pattern_309, 2) + word(0x32B, 0x5555) + tail},
        {"0x320 before 0x30B, then the fourth 0x309", repeat(pattern_309, 3) + word(0x320) + word(0x30B) + pattern_309 + tail},
        {"0x320 before 0x30B and an ID after the fourth 0x309, in its chunk",
         repeat(pattern_309, 2) + repeat(idle, 8) + repeat(pattern_309, 2) + word(0x320) + word(0x30B) +
             word(0x32B, 0x1234) + repeat(pattern_309, 2) + tail},
        {"0x320 before 0x30B in the window of kind 4", word(0x320) + word(0x30B) + word(0x30B) + tail},
        {"counts that reach their limits at the end",
         repeat(system_words(0x2A5C) + word(0x2F8, 0xFFFF) + word(0x2F8, 0x1FC0), 5) +
             repeat(word(0x100, 0x10) + word(0x200, 0x20, true), 12) + repeat(word(0x30C), 3) + tail},
        {"status commands, one short", system_words(0x2A5C) + repeat(word(0x319) + idle, 3) + tail},
        {"status commands enough", system_words(0x2A5C) + repeat(word(0x319) + idle, 4) + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int shift = 0; shift < 9; ++shift) {
            SCOPED_TRACE("after " + std::to_string(shift) + " idle words");
            expect_chunked_same(repeat(idle, shift) + c.capture, {});
            if (HasFatalFailure()) return;
            for (const bool columns : {false, true}) {
                SCOPED_TRACE(columns ? "fixed columns" : "three tokens");
                expect_chunked_same(as_text(repeat(idle, shift) + c.capture, columns), {.text = true, .columns = columns});
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Captures long enough for the chunks the pass chooses itself: a first chunk that
// the program's thread scans before any other thread starts, then larger ones. The
// patterns stand in the first chunk, moved along its end, and far after it.
TEST_F(Prescan, ChosenChunksGiveWhatOneThreadGives) {
    const int records = 600 * 1024;
    const int head = 64 * 1024;
    const std::string kind_4 = word(0x100, 0x4321) + word(0x30B);
    const std::string pattern_309 = word(0x309) + word(0x050);
    const struct {
        const char* name;
        int at;  // the record where the pattern starts, moved on by 0 to 6
        std::string pattern;
    } cases[] = {
        {"kind 4 in the first chunk", 100, kind_4},
        {"kind 4 across the first chunk's end", head - 4, kind_4},
        {"kind 4 far after it", records - 1000, kind_4},
        {"0x309 patterns across the first chunk's end", head - 10, repeat(pattern_309, 4)},
        {"a conflict across the first chunk's end", head - 8, system_words(0x2A5C) + word(0x32B, 0x1234)},
        {"a system-ID word across the first chunk's end", head - 5, system_words(0x2A5C) + word(0x2F8, 0x1FC0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int shift = 0; shift <= 6; ++shift) {
            SCOPED_TRACE("moved on by " + std::to_string(shift));
            std::string capture = repeat(idle, c.at + shift) + c.pattern;
            capture += repeat(idle, records - static_cast<int>(capture.size() / 4));
            ScanSetup setup;
            setup.threads = 1;
            const Scanned expected = scan(capture, setup);
            const PrescanResult learned = last;
            const int tones = tone_calls;
            setup.threads = 4;
            const Scanned scanned = scan(capture, setup);
            ASSERT_GT(scanned.chunks, 1u);
            ASSERT_NO_FATAL_FAILURE(assert_same_learned(last, learned));
            ASSERT_EQ(tone_calls, tones);
            ASSERT_EQ(scanned.delivered, expected.delivered);
        }
    }
}

// The same pass on the six-byte form, whose records without a word have a fact slot of their own.
TEST_F(Prescan, SixByteChunksGiveWhatOneThreadGives) {
    const auto six = [](unsigned cmd, unsigned id, unsigned status) {
        std::string record;
        for (const unsigned value : {cmd, id, status}) record += {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        return record;
    };
    const std::string capture = six(0x308, 0x2A5C, 0) + six(0x30B, 0x2800, 0) + six(0x2F8, 0, 2) + six(0x309, 0, 0) +
                                six(0x050, 0, 0xFFFF) + six(0x32B, 0x1234, 0) + six(0x100, 0x1234, 1) + six(0x30B, 0, 0) +
                                six(0x2F8, 0, 0);
    ScanSetup setup;
    setup.six_byte = true;
    for (int shift = 0; shift < 5; ++shift) {
        SCOPED_TRACE(shift);
        expect_chunked_same(repeat(six(0x2F8, 0, 0), shift) + capture, setup);
        if (HasFatalFailure()) return;
    }
}

// The offsets option and a followed capture keep to one thread, as does a capture
// too short for its chunks, and a text capture without three usual lines in a row.
TEST_F(Prescan, SomePassesKeepToOneThread) {
    const std::string capture = repeat(system_words(0x2A5C) + idle, 40);
    const struct {
        const char* name;
        ScanSetup setup;
        std::string capture;
    } cases[] = {
        {"offsets", {.offsets = true, .threads = 4, .chunk_records = 2}, capture},
        {"followed", {.learn = 100, .threads = 4, .chunk_records = 2}, capture},
        {"text, usual lines two in a row", {.text = true, .threads = 4, .chunk_records = 2},
         repeat("I 2F8 0000\nG 2F8 0000\n  I 2F8 0000\n", 40)},
        {"text, followed", {.learn = 100, .text = true, .threads = 4, .chunk_records = 2}, repeat("I 2F8 0000\n", 100)},
        {"one thread", {.threads = 1, .chunk_records = 2}, capture},
        {"one chunk", {.threads = 4, .chunk_records = 1000}, capture},
        {"short, chunks chosen", {.threads = 4}, capture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan(c.capture, c.setup).chunks, 0u);
    }
}

}  // namespace
