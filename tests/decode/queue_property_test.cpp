// Long random captures: every record gets exactly one line, in input order, and the
// pending-word queue never needs more than its ten entries (a full queue ends the
// run with an internal error, so a clean exit shows the bound held).
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "decode/decode_test_util.h"

namespace {

using decode_test::is_raw_line;
using decode_test::split_lines;

struct Generated {
    std::string bytes;
    std::vector<std::string> raw_forms;  // "CCC S IIII" of each word and idle record
    std::size_t markers = 0;             // records that print a marker line
};

std::string raw_form(unsigned cmd, bool group, unsigned id) {
    char text[16];
    std::snprintf(text, sizeof text, "%03X %c %04X", cmd, group ? 'G' : 'I', id);
    return text;
}

// Commands that lead to every kind of message: pairs, the three-word message,
// system words, channel words, unmatched words.
constexpr unsigned COMMANDS[] = {0x308, 0x30B, 0x320, 0x321, 0x31D, 0x3B0, 0x3FF, 0x300, 0x302, 0x303, 0x304,
                                 0x309, 0x30C, 0x310, 0x318, 0x32B, 0x32E, 0x340, 0x345, 0x360, 0x37F, 0x3A0,
                                 0x3A8, 0x3BF, 0x3C0, 0x322, 0x30D, 0x311, 0x315, 0x324, 0x32D};

unsigned random_id(std::mt19937& rng) {
    switch (rng() % 8) {
    case 0: return 0x0000;
    case 1: return 0xFFFF;
    case 2: return 0x1FC0 + rng() % 0x40;
    case 3: return 0x2000 + rng() % 0x1000;  // the pair ranges 0x2000..0x2FFF
    case 4: return 0x0800 + rng() % 0x0800;
    default: return rng() % 0x10000;
    }
}

unsigned random_cmd(std::mt19937& rng) {
    if (rng() % 4 == 0) return rng() % 0x2F8;  // a channel number
    return COMMANDS[rng() % std::size(COMMANDS)];
}

// 4-byte records: words, idle runs of up to 12, and all four marker kinds.
Generated generate4(std::uint32_t seed, int records) {
    std::mt19937 rng(seed);
    Generated g;
    int made = 0;
    while (made < records) {
        const unsigned pick = rng() % 100;
        if (pick < 20) {
            const int run = 1 + static_cast<int>(rng() % 12);
            for (int i = 0; i < run; ++i, ++made) {
                const bool group = rng() % 2 == 0;
                g.bytes += word4(CMD_IDLE, 0x02F8, group);
                g.raw_forms.push_back(raw_form(CMD_IDLE, group, 0x02F8));
            }
        } else if (pick < 28) {
            // B, F and the other marker with any command bits; a fixed time stamp.
            static constexpr unsigned MARKER_FLAGS[] = {0x0010, 0x0008, 0x0002, 0xA284};
            const unsigned kind = rng() % 4;
            unsigned flags = MARKER_FLAGS[kind];
            if (kind < 3) flags |= (rng() % 0x400) << 6;
            g.bytes += decode_test::record4(flags, 0x2B6F);
            ++g.markers;
            ++made;
        } else {
            const unsigned cmd = random_cmd(rng);
            const unsigned id = random_id(rng);
            const bool group = rng() % 3 != 0;
            g.bytes += word4(cmd, id, group);
            g.raw_forms.push_back(raw_form(cmd, group, id));
            ++made;
        }
    }
    return g;
}

// 6-byte records: statuses above 1, commands of 0x1000 and more (no word) and
// commands 0x400..0xFFF (words no rule knows).
Generated generate6(std::uint32_t seed, int records) {
    std::mt19937 rng(seed);
    Generated g;
    for (int made = 0; made < records; ++made) {
        const unsigned pick = rng() % 100;
        unsigned cmd = random_cmd(rng);
        unsigned status = rng() % 2;
        if (pick < 15) cmd = CMD_IDLE;
        else if (pick < 20) status = (rng() % 2 == 0) ? 'B' : 'F';
        else if (pick < 22) status = 2 + rng() % 60;
        else if (pick < 25) cmd = 0x1000 + rng() % 0xF000;
        else if (pick < 28) cmd = 0x400 + rng() % 0xC00;
        if (status == 'E') status = 'B';
        const unsigned id = random_id(rng);
        g.bytes += decode_test::record6(cmd, id, status);
        if (status > 1 || cmd >= 0x1000) {
            ++g.markers;
        } else {
            g.raw_forms.push_back(raw_form(cmd, status != 0, id));
        }
    }
    return g;
}

void no_tone(std::uint16_t, std::uint16_t) {}

void check_run(const Generated& g, const std::string& tail) {
    // Random words may settle the system kind by a pattern that sounds a tone.
    platform_set_tone_hook(no_tone);
    RunOptions options;
    options.tail = tail;
    const RunResult r = run_capture(g.bytes, options);
    platform_set_tone_hook(nullptr);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_EQ(r.out.find("Internal error"), std::string::npos);

    std::vector<std::string> raw;
    std::size_t marker_lines = 0;
    for (const auto& line : split_lines(r.out)) {
        if (is_raw_line(line)) {
            raw.push_back(line.substr(0, 10));
        } else if (line.rfind("-- Time stamp: ", 0) == 0 || line == "-- Marker record in the capture" ||
                   line.rfind("-- Record without a word", 0) == 0) {
            ++marker_lines;
        }
    }
    ASSERT_EQ(raw.size(), g.raw_forms.size());
    for (std::size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(raw[i], g.raw_forms[i]) << "record line " << i;
    EXPECT_EQ(marker_lines, g.markers);
}

TEST(QueueProperty, RandomFourByteCapturesKeepEveryLineInOrder) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        check_run(generate4(seed, 20000), "");
    }
}

TEST(QueueProperty, RandomSixByteCapturesKeepEveryLineInOrder) {
    for (std::uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        check_run(generate6(seed, 20000), "-6");
    }
}

}  // namespace
