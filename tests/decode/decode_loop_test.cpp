// Whole decode passes over small captures: which raw word heads each line, the
// order of message, second, idle and marker lines, gaps and broken words, the
// forced flush, the end-of-input drain, quiet mode and the 6-byte end status.
//
// Words used, with rows that hold for every system kind:
//   0x3B0 any ID       one-word message (main row 82)
//   0x308 + 0x31D      two-word message (main row 40)
//   0x300, ID 0xFFFF   group, one-word; may not follow a gap (main row 51)
//   0x3FF              matches no row
#include <string>
#include <vector>

#include "decode/decode_test_util.h"

namespace {

using decode_test::expect_lines;
using decode_test::idle4;
using decode_test::log_lines;
using decode_test::record4;
using decode_test::record6;

std::string capture(std::initializer_list<std::string> records) {
    std::string bytes;
    for (const auto& r : records) bytes += r;
    return bytes;
}

std::string w(unsigned cmd, unsigned id, bool group = false) { return word4(cmd, id, group); }

const std::string B_RECORD = record4(0x0010, 0x5555);
const std::string F_RECORD = record4(0x0008, 0x1234);
const std::string OTHER_MARKER = record4(0x0002 | (0x123u << 6), 0x0000);
const std::string TIME_STAMP = record4(0xA284, 0x2B6F);

// The number of rule searches from the statistics line on standard error.
std::string searches_reported(const RunResult& r) {
    for (const auto& line : decode_test::split_lines(r.err)) {
        const std::size_t at = line.find(" OSW's;");
        if (at != std::string::npos) return line.substr(0, at);
    }
    return "none";
}

RunResult run(const std::string& bytes, const std::string& tail = "") {
    RunOptions options;
    options.tail = tail;
    RunResult result = run_capture(bytes, options);
    EXPECT_EQ(result.code, 0) << result.out;
    return result;
}

TEST(DecodeLoop, LinesFollowTheInputAroundATimeStamp) {
    // W1's line is printed only after the time stamp has been read, yet comes first.
    const RunResult r = run(capture({w(0x3B0, 0x0001), w(0x3B0, 0x0002, true), TIME_STAMP, w(0x3B0, 0x0003)}));
    expect_lines(log_lines(r), {
                                   "3B0 I 0001  *",
                                   "3B0 G 0002  *",
                                   "-- Time stamp: 15 Nov 2001 20:20",
                                   "3B0 I 0003  *",
                               });
}

TEST(DecodeLoop, EveryMarkerKindHasItsLine) {
    const RunResult r = run(capture({w(0x3B0, 0x0001), B_RECORD, F_RECORD, OTHER_MARKER, w(0x3B0, 0x0002)}));
    expect_lines(log_lines(r), {
                                   "3B0 I 0001  *",
                                   "-- Record without a word",
                                   "-- Record without a word, its ID kept",
                                   "-- Marker record in the capture",
                                   "3B0 I 0002  *",
                               });
}

TEST(DecodeLoop, TwoWordMessageAcrossIdleWords) {
    const RunResult r =
        run(capture({w(0x308, 0x2A5C, true), idle4(), idle4(), w(0x31D, 0x0007), idle4(), w(0x3B0, 0x0001)}));
    expect_lines(log_lines(r), {
                                   "308 G 2A5C  *",
                                   "2F8 I 02F8  Idle",
                                   "2F8 I 02F8  Idle",
                                   "31D I 0007",
                                   "2F8 I 02F8  Idle",
                                   "3B0 I 0001  *",
                               });
}

TEST(DecodeLoop, UnmatchedWordInCleanInputIsJudgedOnItsOwn) {
    const RunResult r = run(capture({w(0x3B0, 1), w(0x3FF, 2), w(0x3FF, 3), w(0x3B0, 4), w(0x3B0, 5), w(0x3B0, 6)}));
    expect_lines(log_lines(r), {
                                   "3B0 I 0001  *",
                                   "3FF I 0002  Unknown word",
                                   "3FF I 0003  Unknown word",
                                   "3B0 I 0004  *",
                                   "3B0 I 0005  *",
                                   "3B0 I 0006  *",
                               });
}

TEST(DecodeLoop, BrokenWordsChainFromAGap) {
    // The first word follows the empty window; each unmatched word after it is
    // judged next to a broken word, until a word matches.
    const RunResult r = run(capture(
        {w(0x3FF, 1), w(0x3FF, 2), w(0x3FF, 3), w(0x3B0, 4), w(0x3FF, 5), w(0x3B0, 6), w(0x3B0, 7), w(0x3B0, 8)}));
    expect_lines(log_lines(r), {
                                   "3FF I 0001  Unknown word near a gap or a long idle run",
                                   "3FF I 0002  Unknown word near a gap or a long idle run",
                                   "3FF I 0003  Unknown word near a gap or a long idle run",
                                   "3B0 I 0004  *",
                                   "3FF I 0005  Unknown word",
                                   "3B0 I 0006  *",
                                   "3B0 I 0007  *",
                                   "3B0 I 0008  *",
                               });
}

TEST(DecodeLoop, UnmatchedWordOneOrTwoWordsBeforeAGap) {
    const RunResult r = run(capture({w(0x3B0, 1), w(0x3B0, 2), w(0x3FF, 3), w(0x3B0, 4), B_RECORD, w(0x3B0, 5),
                                     w(0x3FF, 6), B_RECORD, w(0x3B0, 7), w(0x3B0, 8), w(0x3B0, 9)}));
    expect_lines(log_lines(r), {
                                   "3B0 I 0001  *",
                                   "3B0 I 0002  *",
                                   "3FF I 0003  Unknown word near a gap or a long idle run",
                                   "3B0 I 0004  *",
                                   "-- Record without a word",
                                   "3B0 I 0005  *",
                                   "3FF I 0006  Unknown word near a gap or a long idle run",
                                   "-- Record without a word",
                                   "3B0 I 0007  *",
                                   "3B0 I 0008  *",
                                   "3B0 I 0009  *",
                               });
}

TEST(DecodeLoop, RowThatMayNotFollowAGap) {
    const RunResult r = run(capture({w(0x300, 0xFFFF, true), w(0x300, 0xFFFF, true), B_RECORD, w(0x300, 0xFFFF, true),
                                     w(0x3B0, 1), w(0x3B0, 2)}));
    expect_lines(log_lines(r), {
                                   "300 G FFFF  Unreliable word after a gap or a long idle run",
                                   "300 G FFFF  *",
                                   "-- Record without a word",
                                   "300 G FFFF  Unreliable word after a gap or a long idle run",
                                   "3B0 I 0001  *",
                                   "3B0 I 0002  *",
                               });
    EXPECT_EQ(log_lines(r)[1].find("Unreliable"), std::string::npos);
}

TEST(DecodeLoop, LastTwoWordsAreDecodedWithGapsAfterThem) {
    const RunResult r = run(capture({w(0x3B0, 1), w(0x3FF, 2), w(0x3FF, 3)}));
    expect_lines(log_lines(r), {
                                   "3B0 I 0001  *",
                                   "3FF I 0002  Unknown word near a gap or a long idle run",
                                   "3FF I 0003  Unknown word near a gap or a long idle run",
                               });
}

TEST(DecodeLoop, EmptyCaptureHasAnEmptyLog) {
    const RunResult r = run("");
    EXPECT_TRUE(log_lines(r).empty());
}

TEST(DecodeLoop, SixIdleWordsAfterTwoWaitingWordsForceTheirDecoding) {
    // The sixth idle word brings the queue to eight entries: W2 is decoded at once,
    // with gaps after it, so its no-match report is the near-gap one.
    std::vector<std::string> expected = {"3B0 I 0001  *", "3FF I 0002  Unknown word near a gap or a long idle run"};
    std::string bytes = w(0x3B0, 1) + w(0x3FF, 2);
    for (int i = 0; i < 6; ++i) {
        bytes += idle4();
        expected.push_back("2F8 I 02F8  Idle");
    }
    bytes += w(0x3B0, 3) + w(0x3B0, 4) + w(0x3B0, 5);
    for (const char* line : {"3B0 I 0003  *", "3B0 I 0004  *", "3B0 I 0005  *"}) expected.push_back(line);
    expect_lines(log_lines(run(bytes)), expected);
}

TEST(DecodeLoop, FiveIdleWordsForceNothing) {
    std::vector<std::string> expected = {"3B0 I 0001  *", "3FF I 0002  Unknown word"};
    std::string bytes = w(0x3B0, 1) + w(0x3FF, 2);
    for (int i = 0; i < 5; ++i) {
        bytes += idle4();
        expected.push_back("2F8 I 02F8  Idle");
    }
    bytes += w(0x3B0, 3) + w(0x3B0, 4) + w(0x3B0, 5);
    for (const char* line : {"3B0 I 0003  *", "3B0 I 0004  *", "3B0 I 0005  *"}) expected.push_back(line);
    expect_lines(log_lines(run(bytes)), expected);
}

TEST(DecodeLoop, OrdinaryWordThatFillsTheQueueIsDecodedInItsTurn) {
    // W3 makes the eighth entry. Turning its window copy into a gap would leave its
    // entry in the queue for good, and every later line would show the wrong word.
    std::vector<std::string> expected = {"3B0 I 0001  *", "3FF I 0002  Unknown word"};
    std::string bytes = w(0x3B0, 1) + w(0x3FF, 2);
    for (int i = 0; i < 5; ++i) {
        bytes += idle4();
        expected.push_back("2F8 I 02F8  Idle");
    }
    bytes += w(0x3FF, 3) + w(0x3B0, 4) + w(0x3B0, 5) + w(0x3B0, 6);
    for (const char* line : {"3FF I 0003  Unknown word", "3B0 I 0004  *", "3B0 I 0005  *", "3B0 I 0006  *"})
        expected.push_back(line);
    expect_lines(log_lines(run(bytes)), expected);
}

TEST(DecodeLoop, MarkersCountTowardsTheForcedFlushToo) {
    std::vector<std::string> expected = {"3B0 I 0001  *", "3FF I 0002  Unknown word near a gap or a long idle run"};
    std::string bytes = w(0x3B0, 1) + w(0x3FF, 2);
    for (int i = 0; i < 3; ++i) {
        bytes += idle4() + TIME_STAMP;
        expected.push_back("2F8 I 02F8  Idle");
        expected.push_back("-- Time stamp: 15 Nov 2001 20:20");
    }
    bytes += w(0x3B0, 3) + w(0x3B0, 4) + w(0x3B0, 5);
    for (const char* line : {"3B0 I 0003  *", "3B0 I 0004  *", "3B0 I 0005  *"}) expected.push_back(line);
    expect_lines(log_lines(run(bytes)), expected);
}

TEST(DecodeLoop, LongIdleRunsKeepTheirPlace) {
    std::vector<std::string> expected = {"308 G 2A5C  *"};
    std::string bytes = w(0x308, 0x2A5C, true);
    for (int i = 0; i < 40; ++i) {
        bytes += idle4();
        expected.push_back("2F8 I 02F8  Idle");
    }
    // The idle run has cut the pair: 0x31D is decoded on its own.
    bytes += w(0x31D, 0x0007) + w(0x3B0, 1);
    expected.push_back("31D I 0007  *");
    expected.push_back("3B0 I 0001  *");
    const RunResult r = run(bytes);
    expect_lines(log_lines(r), expected);
}

TEST(DecodeLoop, ThreeWordMessageTakesThreeRawLines) {
    // A system-ID word first, so that a kind which knows the three-word message is
    // left possible.
    const RunResult r = run(capture(
        {w(0x32B, 0x2A5C, true), w(0x308, 0x1234, true), w(0x320, 0x0C00, true), w(0x30B, 0x0150, true),
         w(0x3B0, 1), w(0x3B0, 2)}));
    expect_lines(log_lines(r), {
                                   "32B G 2A5C  *",
                                   "308 G 1234  *",
                                   "320 G 0C00  *",
                                   "30B G 0150",
                                   "3B0 I 0001  *",
                                   "3B0 I 0002  *",
                               });
}

TEST(DecodeLoop, QuietModePrintsNoLogLine) {
    const RunResult r = run(capture({w(0x3B0, 1), idle4(), B_RECORD, w(0x3FF, 2), TIME_STAMP, w(0x308, 0x2A5C, true),
                                     w(0x31D, 7), w(0x3B0, 3)}),
                            "-Q");
    for (const auto& line : decode_test::split_lines(r.out)) {
        EXPECT_FALSE(decode_test::is_raw_line(line)) << line;
        EXPECT_NE(line.compare(0, 3, "-- "), 0) << line;
    }
}

TEST(DecodeLoop, QuietModeStopsAtTheEndWithoutDecodingTheLastTwoWords) {
    // Each word decoded is one rule search; the last two are never searched.
    const RunResult loud = run(capture({w(0x3B0, 1), w(0x3B0, 2), w(0x3B0, 3), w(0x3B0, 4)}));
    const RunResult quiet = run(capture({w(0x3B0, 1), w(0x3B0, 2), w(0x3B0, 3), w(0x3B0, 4)}), "-Q");
    EXPECT_EQ(searches_reported(loud), "4");
    EXPECT_EQ(searches_reported(quiet), "2");
}

TEST(DecodeLoop, RawRepeatOption) {
    const RunResult r = run(capture({w(0x3B0, 1), w(0x308, 0x2A5C, true), idle4(), w(0x31D, 7)}), "-RAW10");
    std::vector<std::string> expected = {"3B0 I 0001  *"};
    for (int i = 0; i < 10; ++i) expected.push_back("3B0 I 0001");
    expected.push_back("308 G 2A5C  *");
    expected.push_back("2F8 I 02F8  Idle");
    expected.push_back("31D I 0007");
    for (int i = 0; i < 10; ++i) {
        expected.push_back("308 G 2A5C");
        expected.push_back("31D I 0007");
    }
    expect_lines(log_lines(r), expected);
}

TEST(DecodeLoop, SixByteRecords) {
    // Status above 1 carries no word; a command of 0x1000 or more is no word either;
    // a command above 0x3FF is shown as it stands.
    const RunResult r = run(capture({record6(0x3B0, 1, 0), record6(0x3B0, 0x5555, 'F'), record6(0x3B0, 2, 7),
                                     record6(0x1234, 3, 1), record6(0xABC, 4, 1), record6(0x3B0, 5, 1),
                                     record6(0x3B0, 6, 0)}),
                            "-6");
    expect_lines(log_lines(r), {
                                   "3B0 I 0001  *",
                                   "-- Record without a word, its ID kept",
                                   "-- Record without a word",
                                   "-- Record without a word",
                                   "ABC G 0004  Unknown word near a gap or a long idle run",
                                   "3B0 G 0005  *",
                                   "3B0 I 0006  *",
                               });
}

TEST(DecodeLoop, SixByteEndStatusEndsThePassOnceNothingWaits) {
    // An end status with words still waiting does not end the pass.
    RunResult r = run(capture({record6(0x3B0, 1, 0), record6(0, 0, 'E'), record6(0x3B0, 2, 0)}), "-6");
    expect_lines(log_lines(r), {"3B0 I 0001  *", "3B0 I 0002  *"});
    // With nothing waiting it does: the words after it are never decoded.
    r = run(capture({record6(0, 0, 'E'), record6(0x3B0, 2, 0), record6(0x3B0, 3, 0)}), "-6");
    EXPECT_TRUE(log_lines(r).empty());
}

TEST(DecodeLoop, TextLineWithoutAnIdReadsTheSameInBothPasses) {
    // The first line lacks its ID token; the decode pass must not take the ID the
    // pre-scan left in the slot from the last line.
    const RunResult r = run("G 3B0 12\nI 3B0 1234\n", "-T");
    expect_lines(log_lines(r), {"3B0 G 0000  *", "3B0 I 1234  *"});
}

TEST(DecodeLoop, TextLineWithoutACommandReadsTheSameInBothPasses) {
    // The first line lacks its command token: both passes read command 000 from the
    // cleared slot, not a gap.
    const RunResult r = run("G 2A5C XX\nI 3B0 1234\n", "-T");
    const auto lines = log_lines(r);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 10), "000 G 2A5C");
}

}  // namespace
