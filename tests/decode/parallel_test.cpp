// The parallel pass against the decoding in line, with parts of a few records so
// that a short capture holds hundreds of part boundaries: every kind of state the
// decoder carries across records (the window and queue, repeat entries, status
// words, time stamps, fleet-map notes, the fields of a message being built) is then
// cut at some boundary, and the pass must still write the bytes of the decoding in
// line and gather the same summary facts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "decode/decode_internal.h"
#include "fleetmap/fleetmap.h"
#include "platform/platform.h"
#include "support/temp_fd.h"

namespace {

// A capture that keeps the decoder busy: stretches of idle words, grants and call
// updates that reuse a few channels soon (repeat alerts), system and status words,
// time stamps, markers and records without a word, and words of any command. The
// same seed gives the same bytes.
std::string busy_capture(unsigned seed, std::size_t records, bool six_byte) {
    std::mt19937 random(seed);
    const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::string bytes;
    const auto put16 = [&bytes](unsigned value) {
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    const auto word = [&](unsigned cmd, unsigned id, bool group) {
        if (six_byte) {
            put16(cmd);
            put16(id);
            put16(group ? 1 : 0);
        } else {
            put16(cmd << 6 | (group ? 0x20u : 0u));
            put16(id);
        }
    };
    // A record without a word: a time stamp, a marker or a plain one.
    const auto nonword = [&]() {
        if (six_byte) {
            put16(below(0x400));
            put16(below(0x10000));
            put16(2 + below(4));
            return;
        }
        switch (below(3)) {
        case 0:  // hour, minute and the time-stamp bit; the date in the ID
            put16(below(24) << 11 | below(60) << 5 | 0x04);
            put16((20 + below(20)) << 9 | (1 + below(12)) << 5 | (1 + below(28)));
            break;
        case 1:
            put16(below(0x400) << 6 | 0x02);
            put16(below(0x10000));
            break;
        default:
            put16(below(0x400) << 6 | (1 + below(3)) << 3);
            put16(below(0x10000));
            break;
        }
    };
    constexpr unsigned commands[] = {0x2F8, 0x308, 0x300, 0x056, 0x124, 0x173, 0x0D5, 0x201, 0x0F9, 0x2C3,
                                     0x021, 0x185, 0x1E0, 0x30B, 0x310, 0x08D, 0x0C2, 0x18D, 0x1C2, 0x1C3,
                                     0x30D, 0x309, 0x318, 0x340, 0x314, 0x316, 0x312, 0x311, 0x317, 0x315,
                                     0x319, 0x313, 0x32E, 0x34A, 0x342, 0x31A, 0x343, 0x360, 0x34C, 0x349,
                                     0x3C0, 0x0EE, 0x320, 0x304, 0x322, 0x3BF, 0x32B, 0x321, 0x3A0, 0x10F};
    constexpr unsigned channels[] = {0x1C2, 0x1C3, 0x0F9, 0x201};
    constexpr unsigned system_words[] = {0x3C0, 0x3BF, 0x3A0, 0x32B, 0x320, 0x321, 0x322, 0x340, 0x360};
    const std::size_t record_size = six_byte ? 6 : 4;
    unsigned idle_share = 60;
    while (bytes.size() < records * record_size) {
        if (bytes.size() % (2000 * record_size) < record_size) idle_share = below(95);
        const unsigned roll = below(100);
        if (roll < idle_share) {
            word(0x2F8, 0x1F7F, true);
        } else if (roll < idle_share + (100 - idle_share) / 3) {
            word(0x308, 0x4000 + below(40), true);
            word(channels[below(4)], (0x200 + below(24)) << 4 | below(16), below(5) != 0);
        } else if (below(4) == 0) {
            word(0x308, 0x2A5C, true);
            word(0x30B, below(0x10000), true);
        } else if (below(3) == 0) {
            word(system_words[below(std::size(system_words))], below(0x10000), below(2) != 0);
        } else if (below(3) == 0) {
            nonword();
        } else {
            word(commands[below(std::size(commands))], below(0x10000), below(2) != 0);
        }
    }
    bytes.resize(records * record_size);
    return bytes;
}

struct PassResult {
    std::string out;
    std::string err;
    SummaryFacts facts;
    PartCounts parts;
};

// One decode pass over the capture on bound handles, as a run makes it after the
// pre-scan.
PassResult decode_capture(const std::string& capture, const Options& options, const FleetMap& map) {
    BoundHandles handles(capture);
    text_store_prepare();
    PassResult result;
    DecodeSetup setup{options, map, SYSKIND_ALL, HANDLE_STDOUT, HANDLE_STDERR};
    setup.parts = &result.parts;
    const auto reader = std::make_unique<InputReader>();
    reader_init(*reader, HANDLE_STDIN);
    decode_pass(*reader, setup, result.facts);
    result.out = handles.output();
    result.err = handles.errors();
    return result;
}

void expect_same_facts(const SummaryFacts& a, const SummaryFacts& b) {
    EXPECT_EQ(a.osw_search_count, b.osw_search_count);
    EXPECT_EQ(a.table_lookup_count, b.table_lookup_count);
    EXPECT_EQ(a.special_number, b.special_number);
    EXPECT_EQ(a.special_flag_seen, b.special_flag_seen);
    EXPECT_EQ(a.status_ef_seen, b.status_ef_seen);
    EXPECT_EQ(a.fleet_mismatch_seen, b.fleet_mismatch_seen);
    EXPECT_EQ(a.fleet_map_missing, b.fleet_map_missing);
    EXPECT_EQ(std::string(a.ident_text, sizeof a.ident_text), std::string(b.ident_text, sizeof b.ident_text));
    EXPECT_EQ(0, std::memcmp(a.numbers_seen, b.numbers_seen, sizeof a.numbers_seen));
    EXPECT_EQ(a.repeat_count, b.repeat_count);
}

// The system 2A5C with two fleet-map blocks and a known-channel list that leaves
// out some of the capture's channels: fleet-map notes and channel alerts (with
// their tones) then come up all through the capture.
FleetMap busy_map() {
    FleetMap map;
    char definition[] = "B0=A,B2=D";
    FleetMapError error;
    if (parse_fleet_map(definition, map, error) != 0) ADD_FAILURE() << "the test's fleet map does not parse";
    read_known_channels("#450,249", map);
    return map;
}

void no_tone(std::uint16_t, std::uint16_t) {}

}  // namespace

TEST(ParallelPass, PartsOfAFewRecordsGiveTheBytesOfTheDecodingInLine) {
    platform_set_tone_hook(no_tone);
    const FleetMap no_map{};
    const FleetMap map = busy_map();
    struct Form {
        const char* name;
        void (*set)(Options&);
    };
    const Form forms[] = {
        {"log", [](Options&) {}},
        {"quiet", [](Options& o) { o.quiet = true; }},
        {"json", [](Options& o) { o.form = OutputForm::json; }},
        {"csv", [](Options& o) { o.form = OutputForm::csv; }},
        {"no idle", [](Options& o) { o.no_idle = true; }},
        {"raw repeat", [](Options& o) { o.raw_repeat = true; }},
        {"channel filter", [](Options& o) { o.channels.values[o.channels.count++] = 450; }},
        {"json, talkgroup filter", [](Options& o) {
             o.form = OutputForm::json;
             o.talkgroups.values[o.talkgroups.count++] = 0x205;
         }},
    };
    // Parts shorter than the warm-up, as long, one longer, and a few hundred records.
    constexpr std::uint32_t part_sizes[] = {1, 7, 64, 65, 300};
    std::uint64_t taken = 0;
    for (const bool six_byte : {false, true}) {
        for (const bool with_map : {false, true}) {
            const std::string capture = busy_capture(six_byte ? 2 : 1, 4000, six_byte);
            for (const Form& form : forms) {
                Options options;
                options.six_byte = six_byte;
                form.set(options);
                options.threads = 1;
                const PassResult in_line = decode_capture(capture, options, with_map ? map : no_map);
                EXPECT_EQ(in_line.parts.taken + in_line.parts.redone, 0u);
                for (const std::uint32_t part_records : part_sizes) {
                    for (const std::uint16_t threads : {2, 5}) {
                        SCOPED_TRACE(std::string(six_byte ? "6-byte" : "4-byte") + (with_map ? ", map, " : ", no map, ") +
                                     form.name + ", parts of " + std::to_string(part_records) + ", " +
                                     std::to_string(threads) + " threads");
                        options.threads = threads;
                        options.part_records = part_records;
                        const PassResult parallel = decode_capture(capture, options, with_map ? map : no_map);
                        ASSERT_EQ(in_line.out, parallel.out);
                        ASSERT_EQ(in_line.err, parallel.err);
                        expect_same_facts(in_line.facts, parallel.facts);
                        EXPECT_GT(parallel.parts.taken + parallel.parts.redone, 0u);
                        taken += parallel.parts.taken;
                    }
                }
            }
        }
    }
    // A pass that redid every part would pass the comparisons above and test nothing.
    EXPECT_GT(taken, 0u);
    platform_set_tone_hook(nullptr);
}
