// The parallel pass against the decoding in line: random captures cut into parts of
// a few records each, so that nearly every state the decoder can be in falls on a
// part boundary, give the same output and the same summary facts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "decode/decode_internal.h"
#include "support/decode_pass.h"

namespace {

// Words that make every kind of line: grants and updates on a few channels (reused
// within the repeat alert's reach, with the same and with other IDs), the three-word
// site broadcast, status and identifying-text words, patches, words no row takes.
constexpr unsigned COMMANDS[] = {0x308, 0x30B, 0x320, 0x321, 0x31D, 0x3B0, 0x3FF, 0x300, 0x302, 0x303, 0x304,
                                 0x309, 0x30C, 0x310, 0x318, 0x32B, 0x32E, 0x340, 0x345, 0x360, 0x37F, 0x3A0,
                                 0x3A8, 0x3BF, 0x3C0, 0x322, 0x30D, 0x311, 0x315, 0x324, 0x32D};
constexpr unsigned CHANNELS[] = {3, 17, 66, 178, 600, 601};
constexpr unsigned GROUPS[] = {0x2A50, 0x2A5C, 0x0234, 0x4031, 0x8007};

enum class Form { four_byte, six_byte, text, columns };

struct Capture {
    std::string bytes;
    Form form = Form::four_byte;
};

void put_word(std::string& bytes, unsigned value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// One record: an ordinary word, or (status above 1) a record without a word, or in
// the 4-byte form a marker of flag bits.
// A text line: the form's usual layout mostly, now and then another layout of the
// same word, a CR before the LF, a line no form takes, or one longer than a line may be.
void put_line(Capture& capture, std::mt19937& rng, unsigned cmd, unsigned id, unsigned status) {
    char line[64];
    const bool columns = capture.form == Form::columns;
    const char group = status == 1 ? 'G' : 'I';
    if (status > 1) {
        std::snprintf(line, sizeof line, columns ? "NO-WORD" : "no word here");
    } else if (rng() % 20 == 0) {
        std::snprintf(line, sizeof line, columns ? "  %X%c %X" : "%04X  %03X %c", id, columns ? group : cmd, columns ? cmd : group);
    } else {
        std::snprintf(line, sizeof line, columns ? "%04X %c %03X" : "%c %03X %04X", columns ? id : group, columns ? group : cmd,
                      columns ? cmd : id);
    }
    capture.bytes += line;
    switch (rng() % 40) {
    case 0: capture.bytes += "\r"; break;
    case 1: capture.bytes += "\njunk"; break;
    case 2: capture.bytes += std::string(140 + rng() % 200, 'x'); break;
    default: break;
    }
    capture.bytes += '\n';
}

void put_record(Capture& capture, std::mt19937& rng, unsigned cmd, unsigned id, unsigned status, unsigned marker_flags = 0) {
    if (capture.form == Form::text || capture.form == Form::columns) {
        if (marker_flags == 0) put_line(capture, rng, cmd & 0x3FF, id, status);
        return;
    }
    if (capture.form == Form::six_byte) {
        put_word(capture.bytes, cmd);
        put_word(capture.bytes, id);
        put_word(capture.bytes, status);
        return;
    }
    unsigned flags = (cmd & 0x3FF) << 6 | (status == 1 ? 0x20 : 0);
    if (status > 1) flags |= 0x08;
    flags |= marker_flags;
    put_word(capture.bytes, flags);
    put_word(capture.bytes, id);
}

Capture generate(std::uint32_t seed, int records, Form form) {
    std::mt19937 rng(seed);
    Capture capture;
    capture.form = form;
    const bool markers = form == Form::four_byte;
    const auto pick = [&rng](const auto& list) { return list[rng() % std::size(list)]; };
    for (int made = 0; made < records; ++made) {
        const unsigned roll = rng() % 100;
        if (roll < 12) {
            put_record(capture, rng, 0x2F8, 0x0000, 0);  // idle
        } else if (roll < 14) {
            put_record(capture, rng, 0, rng() % 0x10000, 2 + rng() % 2);  // no word
        } else if (roll < 16 && markers) {
            // A time stamp (hour and minute in the flag word) or another marker.
            const unsigned time = (rng() % 24) << 11 | (rng() % 60) << 5;
            put_record(capture, rng, 0, 0x2B6F, 0, (rng() % 2 == 0 ? 0x04 : 0x02) | (time & 0xFFC0) >> 6 << 6);
        } else if (roll < 50) {
            // A grant: the pair word, then its channel word.
            put_record(capture, rng, 0x308, pick(GROUPS) ^ (rng() % 3 == 0 ? rng() % 16 : 0), 1);
            ++made;
            put_record(capture, rng, pick(CHANNELS), pick(GROUPS), 1);
        } else if (roll < 55) {
            // The three-word site broadcast.
            put_record(capture, rng, 0x308, 0x2A5C, 0);
            put_record(capture, rng, 0x320, (rng() % 64) << 10 | (rng() % 0x400), 0);
            put_record(capture, rng, 0x30B, 0x2000 | pick(CHANNELS), 0);
            made += 2;
        } else if (roll < 65) {
            put_record(capture, rng, rng() % 2 == 0 ? 0x3C0 : 0x3BF, (rng() % 8) << 13 | (rng() % 4), 0);
        } else {
            const unsigned cmd = rng() % 5 == 0 ? rng() % 0x400 : pick(COMMANDS);
            put_record(capture, rng, cmd, rng() % 3 == 0 ? pick(GROUPS) : rng() % 0x10000, rng() % 2);
        }
    }
    // A cut last record, now and then.
    if (seed % 3 == 0) capture.bytes += form == Form::text || form == Form::columns ? "G 30" : "\x01";
    return capture;
}

struct PassResult {
    std::string out;
    std::string err;
    std::string facts;
    PartCounts parts;
};

std::string facts_text(const SummaryFacts& facts) {
    std::string text;
    for (const std::uint64_t count : {facts.osw_search_count, facts.table_lookup_count, facts.repeat_count}) {
        text += std::to_string(count);
        text += ' ';
    }
    text += std::to_string(facts.special_number);
    for (const bool flag : {facts.special_flag_seen, facts.status_ef_seen, facts.fleet_mismatch_seen, facts.fleet_map_missing}) {
        text += flag ? " yes" : " no";
    }
    text += " [";
    text += facts.ident_text;
    text += "] sites";
    for (int n = 0; n <= SITE_NUMBER_LIMIT; ++n) {
        if (facts.numbers_seen[n] != 0) {
            text += ' ';
            text += std::to_string(n);
        }
    }
    return text;
}

// One decode pass over the capture, as a run makes it after its header.
// One pass over the capture in its form; shared_errors: standard error leads to the
// same file as standard output.
PassResult decode(const Capture& capture, Options options, const char* fleet_line, bool shared_errors = false) {
    options.six_byte = capture.form == Form::six_byte;
    options.text = capture.form == Form::text || capture.form == Form::columns;
    options.alt_text = capture.form == Form::columns;
    const DecodePassOutput pass = run_decode_pass(capture.bytes, options, fleet_line, LineEnd::lf, shared_errors);
    EXPECT_TRUE(fleet_line == nullptr || pass.map_loaded) << fleet_line;
    return PassResult{pass.out, pass.err, facts_text(pass.facts), pass.parts};
}

// Every case in every form: where messages gather their fields, a text capture's
// parts start from the records counted before them.
struct PassCase {
    const char* name;
    void (*set)(Options&);
    const char* fleet_definition;
};

const PassCase PASS_CASES[] = {
    {"log", [](Options&) {}, nullptr},
    {"log with fleet map", [](Options&) {}, "B0=A,B1=D,B2=B,B4=O # 3,17,66"},
    {"quiet", [](Options& o) { o.quiet = true; }, "B0=A,B1=D # 3,17"},
    {"json", [](Options& o) { o.form = OutputForm::json; }, "B0=A,B1=D # 3,17"},
    {"csv", [](Options& o) { o.form = OutputForm::csv; }, nullptr},
    {"talkgroup filter",
     [](Options& o) {
         o.talkgroups.values[0] = 0x2A5;
         o.talkgroups.count = 1;
     },
     nullptr},
    {"json, no idle", [](Options& o) { o.form = OutputForm::json; o.no_idle = true; }, nullptr},
    {"raw repeat", [](Options& o) { o.raw_repeat = true; }, nullptr},
    {"activity", [](Options& o) { o.activity = true; }, "B0=A,B1=D # 3,17"},
    {"json, activity, radio filter",
     [](Options& o) {
         o.form = OutputForm::json;
         o.activity = true;
         o.radios.values[0] = 0x2A5C;
         o.radios.count = 1;
     },
     nullptr},
};

struct FormCase {
    const char* name;
    Form form;
};
const FormCase FORMS[] = {
    {"4-byte", Form::four_byte},
    {"6-byte", Form::six_byte},
    {"text", Form::text},
    {"fixed columns", Form::columns},
};

// Parts of one record put a boundary between every two records; longer ones let the
// guess carry state across several.
constexpr std::uint32_t PART_SIZES[] = {1, 5, 64};

TEST(ParallelPass, GivesTheOutputAndFactsOfTheDecodingInLine) {
    for (const PassCase& pass : PASS_CASES) {
        for (const FormCase& form : FORMS) {
            for (std::uint32_t seed = 1; seed <= 2; ++seed) {
                const Capture capture = generate(seed * 7919 + static_cast<std::uint32_t>(form.form), 2500, form.form);
                Options in_line;
                pass.set(in_line);
                in_line.threads = 1;
                const PassResult expected = decode(capture, in_line, pass.fleet_definition);
                for (const std::uint32_t part_records : PART_SIZES) {
                    Options parallel;
                    pass.set(parallel);
                    parallel.threads = 3;
                    parallel.part_records = part_records;
                    const PassResult got = decode(capture, parallel, pass.fleet_definition);
                    const std::string where = std::string(pass.name) + ", " + form.name + ", seed " +
                                              std::to_string(seed) + ", parts of " +
                                              std::to_string(part_records);
                    ASSERT_EQ(got.out, expected.out) << where;
                    ASSERT_EQ(got.err, expected.err) << where;
                    ASSERT_EQ(got.facts, expected.facts) << where;
                    // Parts decoded ahead were put out, not all redone in line.
                    EXPECT_GT(got.parts.taken, 0u) << where;
                }
            }
        }
    }
}

// With little or no warm-up, a part starts from a state many records old: most
// guesses are wrong, and every one the check lets through must still be right.
TEST(ParallelPass, PutsOutOnlyPartsWhoseGuessHolds) {
    for (const PassCase& pass : PASS_CASES) {
        for (const FormCase& form : FORMS) {
            const Capture capture = generate(41 + static_cast<std::uint32_t>(form.form), 3000, form.form);
            Options in_line;
            pass.set(in_line);
            in_line.threads = 1;
            const PassResult expected = decode(capture, in_line, pass.fleet_definition);
            for (const std::int32_t warm_up : {0, 2, 12}) {
                for (const std::uint32_t part_records : {1u, 9u}) {
                    Options parallel;
                    pass.set(parallel);
                    parallel.threads = 4;
                    parallel.part_records = part_records;
                    parallel.part_warm_up = warm_up;
                    const PassResult got = decode(capture, parallel, pass.fleet_definition);
                    const std::string where = std::string(pass.name) + ", " + form.name + ", warm-up " +
                                              std::to_string(warm_up) + ", parts of " +
                                              std::to_string(part_records);
                    ASSERT_EQ(got.out, expected.out) << where;
                    ASSERT_EQ(got.err, expected.err) << where;
                    ASSERT_EQ(got.facts, expected.facts) << where;
                }
            }
        }
    }
}

// The bells of the alerts on standard error keep their places among the lines when
// both streams lead to one file.
TEST(ParallelPass, KeepsTheOrderOfBothStreamsInOneFile) {
    for (const FormCase& form : FORMS) {
        const Capture capture = generate(77 + static_cast<std::uint32_t>(form.form), 3000, form.form);
        for (const bool quiet : {false, true}) {
            Options in_line;
            in_line.quiet = quiet;
            in_line.threads = 1;
            Options parallel = in_line;
            parallel.threads = 3;
            parallel.part_records = 5;
            const PassResult expected = decode(capture, in_line, "B0=A # 3,17", true);
            const PassResult got = decode(capture, parallel, "B0=A # 3,17", true);
            ASSERT_NE(expected.out.find('\a'), std::string::npos) << form.name;
            EXPECT_EQ(got.out, expected.out) << form.name << (quiet ? ", quiet" : "");
            EXPECT_GT(got.parts.taken, 0u) << form.name;
        }
    }
}

// A capture too short for four parts, and one thread, are decoded in line.
TEST(ParallelPass, LeavesShortCapturesAndOneThreadInLine) {
    const Capture capture = generate(5, 300, Form::four_byte);
    Options short_parts;
    short_parts.part_records = 100;
    short_parts.threads = 3;
    EXPECT_EQ(decode(capture, short_parts, nullptr).parts.taken, 0u);
    Options one_thread;
    one_thread.part_records = 10;
    one_thread.threads = 1;
    EXPECT_EQ(decode(capture, one_thread, nullptr).parts.taken, 0u);
}

// A capture of grants, record by record, with one call on another channel going on
// between them (a long run of idle words would leave a state of its own that no
// warm-up learns).
struct GrantCapture {
    std::mt19937 rng{1};
    Capture capture;
    void grant(unsigned channel, unsigned group) {
        put_record(capture, rng, 0x308, group, 1);
        put_record(capture, rng, channel, group, 1);
    }
    void other_call_to(int records) {
        while (static_cast<int>(capture.bytes.size() / 4) + 2 <= records) grant(3, 0x4031);
        if (static_cast<int>(capture.bytes.size() / 4) < records) put_record(capture, rng, 0x2F8, 0x0000, 0);
    }
};

// A part's guess starts from a state some parts old, and the warm-up cannot see a
// channel that was granted long before: the guessed repeat entry then holds another
// pair than the true one, and the part's first grant on the channel renews only the
// guessed entry. That matters only when the pair changes again within the alert's
// reach: the part must then be decoded again; else it is put out, its entry mended.
TEST(ParallelPass, FollowsRepeatEntriesTheWarmUpCannotSee) {
    struct Case {
        const char* name;
        int granted_at;     // the record of the part's first grant on the channel
        int changed_after;  // records after it of a grant to another pair; 0: none
        bool redone;        // a part was decoded again
    };
    const Case cases[] = {
        {"the same pair once more", 160, 0, false},
        {"another pair out of the alert's reach", 160, 30, false},
        {"another pair within it", 160, 10, true},
        // The part's end must hold the true entry, not its own renewed one: the next
        // part, whose warm-up saw the grant, must not take the alert for true.
        {"the same pair at the part's end, another early in the next part", 196, 10, true},
    };
    for (const Case& c : cases) {
        GrantCapture built;
        built.grant(66, 0x2A50);  // before the seed of every part: the true entry of channel 66
        built.other_call_to(c.granted_at);  // in the part of records 150 to 199, unseen by its warm-up
        built.grant(66, 0x2A50);
        if (c.changed_after != 0) {
            built.other_call_to(c.granted_at + c.changed_after);
            built.grant(66, 0x0234);
        }
        built.other_call_to(400);
        const Capture& capture = built.capture;
        Options in_line;
        in_line.threads = 1;
        const PassResult expected = decode(capture, in_line, nullptr);
        Options parallel;
        parallel.threads = 3;  // its six parts are all handed out, from the first state, at once
        parallel.part_records = 50;
        const PassResult got = decode(capture, parallel, nullptr);
        EXPECT_EQ(got.out, expected.out) << c.name;
        EXPECT_EQ(got.err, expected.err) << c.name;
        EXPECT_EQ(got.facts, expected.facts) << c.name;
        EXPECT_EQ(got.parts.redone != 0, c.redone) << c.name << ": " << got.parts.redone << " parts decoded again";
    }
}

// A capture where a quarter of the parts, 40, meet a repeat entry set before their
// warm-up: the parts handed out after the first few such are warmed up longer, so
// that only those few and the ones already handed out are decoded again (how many
// of the others a warm-up held at 64 records decodes again depends on how far the
// true state has come when each is handed out), and the log is the same either way.
TEST(ParallelPass, WarmsUpLongerWhereRepeatEntriesAreOlderThanTheWarmUp) {
    GrantCapture built;
    // In each block of four parts of 50 records, the part from record 150 grants
    // channel 66 to the pair of record 60 (before a warm-up of 64 records, inside
    // one of 128), then to another pair within the alert's reach.
    for (int block = 0; block < 40; ++block) {
        const int base = block * 200;
        built.other_call_to(base + 60);
        built.grant(66, 0x2A50);
        built.other_call_to(base + 160);
        built.grant(66, 0x2A50);
        built.other_call_to(base + 170);
        built.grant(66, 0x0234);
    }
    built.other_call_to(40 * 200 + 100);
    const Capture& capture = built.capture;
    Options in_line;
    in_line.threads = 1;
    const PassResult expected = decode(capture, in_line, nullptr);
    Options parallel;
    parallel.threads = 3;
    parallel.part_records = 50;
    Options fixed = parallel;
    fixed.part_warm_up = 64;
    const PassResult got = decode(capture, parallel, nullptr);
    const PassResult got_fixed = decode(capture, fixed, nullptr);
    EXPECT_EQ(got.out, expected.out);
    EXPECT_EQ(got.err, expected.err);
    EXPECT_EQ(got_fixed.out, expected.out);
    EXPECT_LE(got.parts.redone, 10u);
}

}  // namespace
