// The three-word site broadcast, the repeat alert and the unknown-channel alert:
// their lines, the trim of the feature list for every bit combination, the records
// kept for the summary, and quiet mode.
#include <string>
#include <utility>
#include <vector>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"
#include "fleetmap/fleetmap.h"

namespace {

using decode_test::BoundFixture;

// The hook is a plain function with no object to write to, so the tones it receives are kept at
// namespace scope. They outlive a single test, and whoever installs record_tone empties the list
// first.
std::vector<std::pair<std::uint16_t, std::uint16_t>> tones;
void record_tone(std::uint16_t frequency, std::uint16_t hundredths) { tones.emplace_back(frequency, hundredths); }

// Tests fill the decoder state by hand, call one handler directly and then look at the output
// added since the last look. One test can thus run many cases in a row without an earlier case's
// lines showing up in a later one.
class AlertTest : public BoundFixture {
protected:
    void SetUp() override {
        BoundFixture::SetUp();
        tones.clear();
        platform_set_tone_hook(record_tone);
    }
    void TearDown() override {
        // Without this, tones from later tests would still be added to the list.
        platform_set_tone_hook(nullptr);
        BoundFixture::TearDown();
    }
    // The three words as the decode loop holds them, and their raw records queued.
    void set_three_words(std::uint16_t first_cmd, std::uint16_t system, std::uint16_t id_320,
                                std::uint16_t id_30b) {
        // Window and queue hold the same three words. A handler that takes the message must also
        // use up the three queue entries, which is why tests check that the count is back at 0.
        state.window.cur = Osw{first_cmd, system, STATUS_GROUP, GAP_NONE, 0};
        state.window.next = Osw{0x320, id_320, STATUS_GROUP, GAP_NONE, 0};
        state.window.incoming = Osw{0x30B, id_30b, STATUS_INDIVIDUAL, GAP_NONE, 0};
        state.queue.count = 3;
        state.queue.entries[0] = state.window.cur;
        state.queue.entries[1] = state.window.next;
        state.queue.entries[2] = state.window.incoming;
    }
    // Only the values that the repeat check tells apart can vary here; the first command is fixed
    // at 0x308. The queue and the incoming word are left as they were.
    void set_pair(std::uint16_t cur_id, std::uint16_t next_cmd, std::uint16_t next_id) {
        state.window.cur = Osw{0x308, cur_id, STATUS_GROUP, GAP_NONE, 0};
        state.window.next = Osw{next_cmd, next_id, STATUS_GROUP, GAP_NONE, 0};
    }
    std::string fresh_out() { return fresh(out(), seen_out_); }
    std::string fresh_err() {
        // Text still buffered would not yet be readable through the descriptor.
        platform_flush();
        std::string text;
        // The whole stream is read again from its start on each call, because fresh() counts its
        // offset from there. A read error ends the loop just as the end of the data does.
        lseek(err_fd_, 0, SEEK_SET);
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(err_fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return fresh(text, seen_err_);
    }
    // The second line's message (the feature list) of a three-word message.
    std::string feature_list() {
        const std::vector<std::string> lines = decode_test::split_lines(fresh_out());
        // A wrong number of lines comes back as text such as "(2 lines)", so the caller's
        // comparison fails and shows the count instead of indexing past the end.
        if (lines.size() != 3) return "(" + std::to_string(lines.size()) + " lines)";
        // Twelve characters precede the message: in "320 G 0C00  " these are the command, the
        // group letter, the ID and the spaces.
        return lines[1].substr(12);
    }

    // Offsets into the full text of each stream. A reset_decoder() in the middle of a test does
    // not move them, so the captured text must only grow while a test runs.
    std::size_t seen_out_ = 0;
    std::size_t seen_err_ = 0;

private:
    // Returns what lies beyond the offset and moves the offset to the end, so a second call with
    // nothing written between gives an empty string. Text shorter than the offset would make
    // substr throw.
    std::string fresh(const std::string& text, std::size_t& seen) {
        const std::string tail = text.substr(seen);
        seen = text.size();
        return tail;
    }
};

// ===== Three-word message =====

TEST_F(AlertTest, ThreeWordMessagePrintsTwoLinesOverThreeQueueEntries) {
    setup.kind_mask = SYSKIND_1;
    // The top six bits of the 0x320 word's ID hold the site less one: 0x0C00 >> 10 is 3, hence
    // site 4. The last word's ID, 0x02D0, is channel 720.
    set_three_words(0x308, 0x1234, 0x0C00, 0x02D0);
    handle_three_word(state);
    decode_test::expect_lines(decode_test::split_lines(fresh_out()),
                              {"308 G 1234  Site broadcast: system 1234, site 4, 800 MHz intl. splinter, control "
                               "channel 720",
                               "320 G 0C00  Site features: voice, site trunking", "30B I 02D0"});
    EXPECT_EQ(state.queue.count, 0);
    EXPECT_EQ(facts.numbers_seen[4], 1);
    // Index 64 is included because sites run from 1 to 64. The loop catches a count entered one
    // place off, for instance under the stored value 3 instead of site 4.
    for (int n = 0; n <= 64; ++n)
        if (n != 4) {
            EXPECT_EQ(facts.numbers_seen[n], 0) << n;
        }
}

TEST_F(AlertTest, ThreeWordMessageInQuietModeOnlySetsTheNumber) {
    options.quiet = 1;
    // 0xFC00 >> 10 is 63, so this is site 64, the highest index the count must reach.
    set_three_words(0x308, 0x1234, 0xFC00, 0x02D0);
    handle_three_word(state);
    EXPECT_EQ(facts.numbers_seen[64], 1);
    EXPECT_EQ(fresh_out(), "");
    EXPECT_EQ(state.queue.count, 0);  // its three words are taken, as by a full run
}

TEST_F(AlertTest, ThreeWordFirstLineByBandAndFirstWord) {
    // In id_320, bits 8 and 9 give the band number that starts each name, and bit 7 picks the
    // variant. In the last case 0x7780 >> 10 is 29, hence site 30, and the first command 0x0A7 is
    // printed as input 167; a first command of 0x308 adds no input item.
    const struct {
        const char* name;
        std::uint16_t first_cmd, id_320;
        const char* expected;
    } cases[] = {
        {"0, bit 7 set", 0x308, 0x0080, "system 1234, site 1, 800 MHz international, control channel 720"},
        {"0, bit 7 clear", 0x308, 0x0000, "system 1234, site 1, 800 MHz intl. splinter, control channel 720"},
        {"1, bit 7 set", 0x308, 0x0180, "system 1234, site 1, 800 MHz domestic, control channel 720"},
        {"1, bit 7 clear", 0x308, 0x0100, "system 1234, site 1, 800 MHz domestic splinter, control channel 720"},
        {"2, bit 7 set", 0x308, 0x0280, "system 1234, site 1, 900 or re-banded 800 MHz, control channel 720"},
        {"2, bit 7 clear", 0x308, 0x0200, "system 1234, site 1, 900 or re-banded 800 MHz, control channel 720"},
        {"3, bit 7 set", 0x308, 0x0380, "system 1234, site 1, VHF/UHF, control channel 720"},
        {"3, bit 7 clear", 0x308, 0x0300, "system 1234, site 1, band code 6, control channel 720"},
        {"a channel first", 0x0A7, 0x7780, "system 1234, site 30, VHF/UHF, input 167, control channel 720"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_decoder();
        // The high bits of 0xFED0 must be dropped: 0xFED0 & 0x3FF is 0x2D0, again channel 720.
        set_three_words(c.first_cmd, 0x1234, c.id_320, 0xFED0);
        handle_three_word(state);
        const std::vector<std::string> lines = decode_test::split_lines(fresh_out());
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].substr(12), std::string("Site broadcast: ") + c.expected);
    }
}

TEST_F(AlertTest, ThreeWordWidestFirstLineFits) {
    // The numbers are at their largest: input 0x3FE is 1022, site 64 comes from 0xFC00, and 0xFFFF
    // cut to ten bits is channel 1023. The resulting text has 94 characters.
    set_three_words(0x3FE, 0xFFFF, 0xFC00, 0xFFFF);
    handle_three_word(state);
    const std::vector<std::string> lines = decode_test::split_lines(fresh_out());
    ASSERT_EQ(lines.size(), 3u);
    const std::string text = lines[0].substr(12);
    EXPECT_EQ(text, "Site broadcast: system FFFF, site 64, 800 MHz intl. splinter, input 1022, control "
                    "channel 1023");
    EXPECT_LE(text.size(), 99u);
}

// Every combination of the six feature bits ends on a clean item: the trim removes
// the final comma, or the five filler characters of the last item.
TEST_F(AlertTest, FeatureListIsCleanForEveryBitCombination) {
    for (std::uint16_t bits = 0; bits < 64; ++bits) {
        SCOPED_TRACE(bits);
        std::string voice;
        if (bits & 0x08) voice += " digital";
        // The plus sign needs both voice bits, giving " digital + analog voice"; with one bit or
        // none there is nothing to join.
        if ((bits & 0x0C) == 0x0C) voice += " +";
        if (bits & 0x04) voice += " analog";
        std::string expected = "Site features:" + voice + " voice";
        if (bits & 0x01) expected += ", active";
        if (bits & 0x02) expected += ", secure";
        if (bits & 0x20) expected += ", voice on control channel";
        // This bit works the other way round: the item appears when bit 4 is clear. Bits 0x2F
        // therefore give the longest list, with every item in it, at 94 characters.
        if ((bits & 0x10) == 0) expected += ", site trunking";

        reset_decoder();
        // 0x0C80 fixes the site and bit 7 and leaves the low six bits free for the combination
        // under test.
        set_three_words(0x308, 0x1234, static_cast<std::uint16_t>(0x0C80 | bits), 0x02D0);
        handle_three_word(state);
        const std::string list = feature_list();
        EXPECT_EQ(list, expected);
        EXPECT_LE(list.size(), 99u);
    }
}

TEST_F(AlertTest, FeatureListTrims) {
    // Bit 4 set: the list ends on an item's comma, which goes.
    set_three_words(0x308, 0x1234, 0x0C11, 0x02D0);
    handle_three_word(state);
    EXPECT_EQ(feature_list(), "Site features: voice, active");
    // Bit 4 clear: the last item loses its five filler characters.
    reset_decoder();
    set_three_words(0x308, 0x1234, 0x0C01, 0x02D0);
    handle_three_word(state);
    EXPECT_EQ(feature_list(), "Site features: voice, active, site trunking");
}

// ===== Repeat alert =====

TEST_F(AlertTest, RepeatAlertWithinTwentyRecords) {
    const std::string alert = "-- Alert: channel reassigned quickly\n";
    // The steps form one run with no reset, so each depends on the position kept by those before
    // it. The fourth step must leave 139 in place: 159 is then 20 records later and stays silent,
    // whereas a stored 150 would make it 9 and raise an alert.
    const struct {
        const char* name;
        std::uint32_t position;
        std::uint16_t cur_id, next_id;
        bool alerts;
    } steps[] = {
        {"first message of its key never alerts", 100, 0x2A50, 0x1001, false},
        {"another pair 19 records later alerts", 119, 0x2A60, 0x1002, true},
        {"another pair 20 records later does not", 139, 0x2A70, 0x1003, false},
        {"the same pair never alerts and keeps the older position", 150, 0x2A70, 0x1003, false},
        {"so 20 after the kept position does not alert", 159, 0x2A80, 0x1004, false},
        {"but 19 after it does", 178, 0x2A90, 0x1005, true},
        {"a pair differing in next.id only counts as another", 180, 0x2A90, 0x1006, true},
        {"a pair differing in cur.id only counts as another", 181, 0x2A91, 0x1006, true},
    };
    std::uint32_t alerts = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        state.record_count = s.position;
        set_pair(s.cur_id, 0x105, s.next_id);
        check_repeat(state);
        if (s.alerts) ++alerts;
        EXPECT_EQ(fresh_out(), s.alerts ? alert : "");
        // The bell goes to standard error and the text to the log, so each stream is checked
        // separately.
        EXPECT_EQ(fresh_err(), s.alerts ? "\a" : "");
        EXPECT_EQ(facts.repeat_count, alerts);
    }
}

TEST_F(AlertTest, RepeatAlertNotesARecordWithoutAWordBetween) {
    state.record_count = 10;
    set_pair(0x2A50, 0x105, 0x1001);
    check_repeat(state);
    // Position 12 lies between the stored 10 and the coming 15, so the alert, 5 records apart,
    // must carry the note.
    state.last_nonword_position = 12;
    state.record_count = 15;
    set_pair(0x2A60, 0x105, 0x1002);
    check_repeat(state);
    EXPECT_EQ(fresh_out(), "-- Alert: channel reassigned quickly (a record without a word or the end of the capture came between)\n");
    // The stored position (15) now lies after the non-word record: no note.
    state.record_count = 16;
    set_pair(0x2A70, 0x105, 0x1003);
    check_repeat(state);
    EXPECT_EQ(fresh_out(), "-- Alert: channel reassigned quickly\n");
}

TEST_F(AlertTest, RepeatKeysShareByTheLowByteOfTheChannel) {
    state.record_count = 10;
    // 0x005 and 0x105 both have the low byte 0x05, so the second message meets the entry left by
    // the first. 0x106 falls under 0x06, where it is the first of its key and cannot alert.
    set_pair(0x2A50, 0x005, 0x1001);
    check_repeat(state);
    state.record_count = 11;
    set_pair(0x2A60, 0x105, 0x1002);
    check_repeat(state);
    EXPECT_EQ(facts.repeat_count, 1u);
    // Another channel has its own entry.
    state.record_count = 12;
    set_pair(0x2A70, 0x106, 0x1003);
    check_repeat(state);
    EXPECT_EQ(facts.repeat_count, 1u);
}

TEST_F(AlertTest, RepeatAlertIsWrittenInQuietModeAndTheCountDoesNotWrap) {
    options.quiet = 1;
    // One more alert would turn a 16-bit counter back to 0.
    facts.repeat_count = 65535;
    state.record_count = 10;
    set_pair(0x2A50, 0x105, 0x1001);
    check_repeat(state);
    state.record_count = 11;
    set_pair(0x2A60, 0x105, 0x1002);
    check_repeat(state);
    EXPECT_EQ(fresh_out(), "-- Alert: channel reassigned quickly\n");
    EXPECT_EQ(fresh_err(), "\a");
    EXPECT_EQ(facts.repeat_count, 65536u);
}

// A capture of 16 GiB holds more than 2^32 records: positions must not wrap.
TEST_F(AlertTest, RepeatAlertComparesWholeRecordPositions) {
    // With a 32-bit position type this shift is not a valid constant, so such a change fails when
    // the test is built, not when it runs.
    constexpr RecordPosition two_to_32 = RecordPosition{1} << 32;
    static_assert(two_to_32 + 1 > two_to_32, "a position holds more than 32 bits");
    // The distances are chosen to mislead 32-bit arithmetic. Cut to 32 bits, 2^32 records apart
    // looks like 0, and 4,294,967,294 looks like -2 when signed. Likewise, a non-word record at 12
    // would seem to lie between 2^32 + 10 and 2^32 + 15, whose low parts are 10 and 15.
    const struct {
        const char* name;
        RecordPosition first, nonword, second;
        bool alerts, notes_gap;
    } cases[] = {
        {"4,294,967,294 records apart", 100, 0, RecordPosition{100} + 4294967294u, false, false},
        {"2^32 records apart", 100, 0, 100 + two_to_32, false, false},
        {"19 records apart past 2^32", two_to_32 + 5, 0, two_to_32 + 24, true, false},
        {"20 records apart across 2^32", two_to_32 - 10, 0, two_to_32 + 10, false, false},
        {"a record without a word 2^32 records before is not between", two_to_32 + 10, 12, two_to_32 + 15, true,
         false},
        {"one between past 2^32 is", two_to_32 + 10, two_to_32 + 12, two_to_32 + 15, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same key, so an entry left by the previous case would make the first
        // message here a repeat.
        reset_decoder();
        state.record_count = c.first;
        set_pair(0x2A50, 0x105, 0x1001);
        check_repeat(state);
        state.last_nonword_position = c.nonword;
        state.record_count = c.second;
        set_pair(0x2A60, 0x105, 0x1002);
        check_repeat(state);
        const std::string note = c.notes_gap ? " (a record without a word or the end of the capture came between)" : "";
        EXPECT_EQ(fresh_out(), c.alerts ? "-- Alert: channel reassigned quickly" + note + "\n" : "");
        EXPECT_EQ(facts.repeat_count, c.alerts ? 1u : 0u);
        // The entry takes the newer position whether or not there was an alert, because the two
        // pairs differ. Its index is the low byte of 0x105.
        EXPECT_EQ(state.repeat_table[0x05].position, c.second);
    }
}

// ===== Channel alert =====

TEST_F(AlertTest, ChannelAlertForAChannelMissingFromTheList) {
    fleet_map.known_channels.listed.set(5);
    fleet_map.known_channels.listed.set(17);
    const struct {
        const char* name;
        std::uint16_t cmd;
        bool alerts;
    } cases[] = {
        {"first listed", 5, false},
        {"last listed", 17, false},
        {"unlisted", 18, true},
        {"channel 0 ends the list, so it is never found", 0, true},
    };
    // Quiet mode must not silence this alert. Decoder state is not reset between rounds, so
    // channels 18 and 0 must also alert a second time.
    for (int quiet : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (quiet ? " (quiet)" : ""));
            options.quiet = static_cast<std::uint16_t>(quiet);
            tones.clear();
            state.window.cur = Osw{c.cmd, 0x2A5C, STATUS_GROUP, GAP_NONE, 0};
            check_alert(state);
            const std::string alert = "-- Alert: channel " + std::to_string(c.cmd) + " is not in the known-channel list\n";
            EXPECT_EQ(fresh_out(), c.alerts ? alert : "");
            // This has to stop the test on a mismatch, since tones[0] is read below.
            ASSERT_EQ(tones.size(), c.alerts ? 1u : 0u);
            if (c.alerts) {
                EXPECT_EQ(tones[0], std::make_pair(std::uint16_t{400}, std::uint16_t{2}));
            }
        }
    }
}

TEST_F(AlertTest, ChannelAlertIsOffWithAnEmptyList) {
    // Channel 18 alerts when the list holds other channels, so the silence here comes from the
    // list being empty.
    state.window.cur = Osw{18, 0x2A5C, STATUS_GROUP, GAP_NONE, 0};
    check_alert(state);
    EXPECT_EQ(fresh_out(), "");
    EXPECT_TRUE(tones.empty());
}

TEST_F(AlertTest, ChannelAlertKnowsEveryListedChannel) {
    // The loop stops before 0x3FF, so 99 and 0x3FF lie just outside the listed range on either
    // side.
    for (std::uint16_t n = 100; n < 0x3FF; ++n) fleet_map.known_channels.listed.set(n);
    const struct {
        std::uint16_t cmd;
        bool alerts;
    } cases[] = {{99, true}, {100, false}, {155, false}, {0x3FE, false}, {0x3FF, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        state.window.cur = Osw{c.cmd, 0x2A5C, STATUS_GROUP, GAP_NONE, 0};
        check_alert(state);
        const std::string alert = "-- Alert: channel " + std::to_string(c.cmd) + " is not in the known-channel list\n";
        EXPECT_EQ(fresh_out(), c.alerts ? alert : "");
    }
}

// ===== Through the decode pass =====

// The alert comes before the line of the word that raised it.
TEST(AlertRun, ChannelAlertPrecedesTheWordsLine) {
    // This test runs a whole capture without the fixture, so it has to empty the tone list and
    // install and remove the hook itself.
    RunOptions options;
    options.fleetmap = "1234 #5,17\n";
    std::string capture;
    // A system ID word first, so the map's line for system 1234 is found.
    capture += word4(0x32B, 0x1234, true);
    // Command 0x012 is channel 18, which the map's list of 5 and 17 lacks.
    capture += word4(0x012, 0x2A5C, true);
    capture += word4(0x32B, 0x1234, true);
    capture += word4(0x32B, 0x1234, true);
    tones.clear();
    platform_set_tone_hook(record_tone);
    const RunResult run = run_capture(capture, options);
    // Removed before any check, so an ASSERT that leaves the test early cannot leave the hook
    // installed.
    platform_set_tone_hook(nullptr);
    // The 0x32B words must sound nothing, although 811 is not in the list either.
    EXPECT_EQ(tones.size(), 1u);
    const std::vector<std::string> log = decode_test::log_lines(run);
    // The log's size stands for "not found". If the alert is missing, alert + 1 lies past any
    // valid index and the last comparison fails.
    std::size_t alert = log.size();
    std::size_t word = log.size();
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "-- Alert: channel 18 is not in the known-channel list") alert = i;
        if (log[i].rfind("012 G 2A5C", 0) == 0) word = i;
    }
    ASSERT_LT(word, log.size()) << run.out;
    EXPECT_EQ(alert + 1, word) << run.out;
}

}  // namespace
