// System and status words: the line of every handler row from chosen IDs, the
// records kept for the summary and the fleet-map check (in quiet mode too), the
// label cut, and the internal-error paths.
#include <cstdlib>
#include <string>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"
#include "fleetmap/fleetmap.h"

namespace {

using decode_test::BoundFixture;

// Calls the system-word handler directly on a two-word window and compares the text that reaches
// standard output. A test fills window and queue with set_words, picks a row from the tables with
// named or builds one with handler_row, calls handle_system_word, then reads the line through
// message or fresh. Output, options, facts and the fleet map outlive a single call, so loops over
// independent cases reset the decoder first, while the tests of remembered state leave that out on
// purpose. The last test sends a small capture through the whole decode pass instead.
class SystemWordTest : public BoundFixture {
protected:
    // Puts the words into the window and their raw records into the queue, as the
    // decode loop would have by the time cur is dispatched.
    void set_words(std::uint16_t cmd, std::uint16_t id, std::uint16_t next_cmd = 0x2F0,
                          std::uint16_t next_id = 0, std::uint16_t status = STATUS_GROUP) {
        // Both words share one status, so a test cannot mix group and individual within a pair.
        // Calling this again also refills the queue to two entries, which undoes whatever the
        // previous handler call took off it.
        state.window.cur = Osw{cmd, id, status, GAP_NONE, 0};
        state.window.next = Osw{next_cmd, next_id, status, GAP_NONE, 0};
        state.queue.count = 2;
        state.queue.entries[0] = state.window.cur;
        state.queue.entries[1] = state.window.next;
    }
    // Standard output written since the last call (the file is shared by the cases
    // of one test).
    std::string fresh() {
        // The output text only grows, so the part not yet returned starts at seen_. Resetting the
        // decoder leaves this position alone, and a loop can go on reading after each reset.
        const std::string text = out();
        const std::string tail = text.substr(seen_);
        seen_ = text.size();
        return tail;
    }
    // The message text of the first new line, after the ten-character raw form and
    // two spaces.
    std::string message() {
        // This consumes all new output though it returns one line: the second word of a pair,
        // printed on its own line, is dropped here and cannot leak into the next case. A note
        // printed ahead of the message would be returned in its place.
        const std::string text = fresh();
        const std::size_t end = text.find('\n');
        const std::string line = text.substr(0, end);
        // "308 G 0B6F" and two spaces make 12 characters. A line with nothing after them gives an
        // empty string, and the comparison then fails in the usual way.
        return line.size() > 12 ? line.substr(12) : "";
    }
    // One block per call; the map's blocks are defined in call order.
    void define_block(std::uint16_t low, std::uint16_t high, char letter) {
        // The letter is stored as its character code. 0xFFCF is the complement of 0x0030, so it
        // clears bits 4 and 5 of an ID: 0x2A5C becomes 0x2A4C.
        fleet_map.blocks[fleet_map.count++] = FleetBlock{low, high, static_cast<std::uint16_t>(letter), 0,
                                                         0xFFF0, 0xFFCF, 0x0030, 4};
    }
    // The one row of the tables with the name.
    static const RuleRow& named(RowName name) {
        // The function returns a reference, so a fatal test assertion, which needs a void
        // function, cannot be used here. A name without a row ends the whole test program.
        const RuleRow* row = rule_row(name);
        if (row == nullptr) std::abort();
        return *row;
    }
    // A row made for the test: served by the handler, with its label.
    RuleRow handler_row(RowHandler handler, std::uint16_t cmd_test, std::uint16_t next_cmd_test,
                        std::uint16_t next_id_test, const char* label) {
        // Fields not set below stay zero from the empty braces, so a test row carries no other
        // conditions or flags.
        RuleRow row{};
        row.handler = handler;
        row.cmd_test = cmd_test;
        row.next_cmd_test = next_cmd_test;
        row.next_id_test = next_id_test;
        row.flags = FLAG_HANDLER;
        row.template_text = Text(label);
        return row;
    }

    // Number of characters of standard output already handed out by fresh. It starts at zero in
    // each test, because the framework builds a new fixture object for each one.
    std::size_t seen_ = 0;
};

// ===== Status words =====

TEST_F(SystemWordTest, StatusWordLinesByForm) {
    // 0x2D3F traced for form 0: the top three bits give type 1, bits 9 to 11 give dispatch timeout
    // 6, bit 8 is set, bits 5 to 7 hold 1 for the 76.76 Hz tone, and the low five bits hold 31,
    // shown as 25. In form 1, bits 1 to 3 appear only along with bit 4: 0x500E has them set but
    // shows none, while 0x4019 has bit 4 and so reports even the clear bit 2. In form 4, bit 7
    // brings in the voice part and the number, and bit 4 adds "active".
    const struct {
        const char* name;
        RowName row;
        std::uint16_t cmd, id;
        const char* expected;
    } cases[] = {
        {"form 0, every field", RowName::site_status, 0x3C0, 0x2D3F,
         "Site status: type 1, bit 8 set, connect tone 76.76 Hz, dispatch timeout 6, interconnect timeout 25"},
        {"form 0, count 0 and no timeout field", RowName::site_status, 0x3C0, 0x2000,
         "Site status: type 1, connect tone 105.88 Hz, no interconnect timeout"},
        {"form 0, count below the cap", RowName::site_status, 0x3C0, 0x20F8,
         "Site status: type 1, connect tone 138.46 Hz, interconnect timeout 24"},
        {"form 1, all clear", RowName::site_options, 0x3C0, 0x4000, "Site status: type 2, all option bits clear"},
        {"form 1, only bits it does not show", RowName::site_options, 0x3C0, 0x500E, "Site status: type 2"},
        {"form 1, every bit", RowName::site_options, 0x3C0, 0x4FFF,
         "Site status: type 2, option field 63, option bit 4, option bit 5, option bit 3, option bit 1 value 1, "
         "option bit 0"},
        {"form 1, bit 4 with bit 2 clear", RowName::site_options, 0x3C0, 0x4019,
         "Site status: type 2, option bit 4, option bit 2 clear, option bit 3, option bit 1 value 0, option bit 0"},
        {"form 2", RowName::network_status, 0x3BF, 0x3E45,
         "Network status: type 1, connect tone 83.72 Hz, dispatch timeout 7, interconnect timeout 5"},
        {"form 3", RowName::network_status, 0x3BF, 0x4040, "Network status: type 2, option field 1"},
        {"form 4, every field", RowName::network_status, 0x3BF, 0x6E90,
         "Network status: type 3, rotation 1, wide pulse, modulation level 4, voice on control channel "
         "enabled and active, number 885"},
        {"form 4, bit 7 clear", RowName::network_status, 0x3BF, 0x6000,
         "Network status: type 3, rotation 0, narrow pulse, modulation level 2"},
        {"form 4, bit 7 without bit 4", RowName::network_status, 0x3BF, 0x6FE0,
         "Network status: type 3, rotation 1, wide pulse, modulation level 4, voice on control channel "
         "enabled, number 896"},
    };
    // With a fresh decoder per case, no word can be taken for a repeat of an earlier one and
    // shortened to "unchanged".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_decoder();
        set_words(c.cmd, c.id);
        handle_system_word(state, named(c.row));
        EXPECT_EQ(message(), c.expected);
    }
}

// The count is the low five bits, so it can reach 31. 0x2019 holds exactly 25, 0x201A holds 26 and
// 0x201F holds 31, and the three print alike; 0x2018 shows that 24 passes through unaltered.
TEST_F(SystemWordTest, CountIsCappedAt25) {
    const struct {
        std::uint16_t id;
        const char* shown;
    } cases[] = {{0x2019, "25"}, {0x201A, "25"}, {0x201F, "25"}, {0x2018, "24"}, {0x2001, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        reset_decoder();
        set_words(0x3C0, c.id);
        handle_system_word(state, named(RowName::site_status));
        EXPECT_EQ(message(),
                  std::string("Site status: type 1, connect tone 105.88 Hz, interconnect timeout ") + c.shown);
    }
}

// Details are printed when a form's word differs from the last one seen for that form; an equal
// word gives the short text.
TEST_F(SystemWordTest, RepeatedStatusWordShowsOnlyTheSameText) {
    const std::string details = "Site status: type 1, bit 8 set, connect tone 76.76 Hz, dispatch timeout 6, "
                                "interconnect timeout 25";
    const std::string same = "Site status: type 1, unchanged";
    const struct {
        RowName row;
        std::uint16_t cmd, id;
        std::string expected;
    } steps[] = {
        {RowName::site_status, 0x3C0, 0x2D3F, details},
        {RowName::site_status, 0x3C0, 0x2D3F, same},
        // Another form between keeps the repeat: each form remembers its own word.
        {RowName::site_options, 0x3C0, 0x4000, "Site status: type 2, all option bits clear"},
        {RowName::site_status, 0x3C0, 0x2D3F, same},
        // Another word of the same form replaces the remembered one.
        {RowName::site_status, 0x3C0, 0x2000, "Site status: type 1, connect tone 105.88 Hz, no interconnect timeout"},
        {RowName::site_status, 0x3C0, 0x2D3F, details},
        // The network form 2 does not share the site form 0's memory.
        {RowName::network_status, 0x3BF, 0x3D3F,
         "Network status: type 1, bit 8 set, connect tone 76.76 Hz, dispatch timeout 6, "
         "interconnect timeout 25"},
        {RowName::network_status, 0x3BF, 0x3D3F, "Network status: type 1, unchanged"},
    };
    int n = 0;
    // There is no reset between steps, since the remembered words must survive from one to the
    // next. The order of the table therefore matters: moving or removing a step changes what later
    // steps should print.
    for (const auto& s : steps) {
        SCOPED_TRACE(n++);
        set_words(s.cmd, s.id);
        handle_system_word(state, named(s.row));
        EXPECT_EQ(message(), s.expected);
    }
}

// Quiet mode is decided where lines are printed: the handler runs as usual, and
// its word leaves the queue unprinted, as its line would have taken it.
TEST_F(SystemWordTest, QuietModePrintsNothingAndTakesTheWordOffTheQueue) {
    options.quiet = 1;
    set_words(0x3C0, 0x2D3F);
    handle_system_word(state, named(RowName::site_status));
    EXPECT_EQ(fresh(), "");
    // One of the two queued words is gone: the status word itself. The word after it stays for its
    // own turn.
    EXPECT_EQ(state.queue.count, 1);
    options.quiet = 0;
    // 0x2D3E differs from the word handled quietly, so the full text is due whether or not that
    // one was remembered. Its low five bits hold 30, which the cap also turns into 25, so the text
    // equals that of 0x2D3F.
    set_words(0x3C0, 0x2D3E);
    handle_system_word(state, named(RowName::site_status));
    EXPECT_EQ(message(), "Site status: type 1, bit 8 set, connect tone 76.76 Hz, dispatch timeout 6, "
                         "interconnect timeout 25");
}

// ===== Size codes =====

TEST_F(SystemWordTest, SizeCodeLines) {
    // The size letter counts up from A at 0x340, so 0x341 is B and 0x350, sixteen further, is Q.
    // The last digit of the ID is not part of the talkgroup: it selects the wording, 7 for a
    // multiselect and 1 for a patch. For 0x340 outside a block the line names no size code, and
    // last digit 1 reads "Patch or multiselect".
    const struct {
        const char* name;
        RowName row;
        std::uint16_t next_cmd, id;
        char block_letter;  // 0: no block
        const char* expected;
    } cases[] = {
        {"340 outside, all", RowName::patch, 0x340, 0x2A57, 0, "Multiselect: patch tag 1234, talkgroup 2A5"},
        {"340 outside, one", RowName::patch, 0x340, 0x2A51, 0, "Patch or multiselect: patch tag 1234, talkgroup 2A5"},
        {"340 in an A block", RowName::patch, 0x340, 0x2A51, 'A', "Patch: patch tag 1234, talkgroup 2A5, size code A"},
        {"341 in a B block, all", RowName::fleet_patch, 0x341, 0x2A57, 'B',
         "Multiselect patch: patch tag 1234, talkgroup 2A5, size code B"},
        {"350 is the last letter", RowName::fleet_patch, 0x350, 0x2A51, 'Q',
         "Patch: patch tag 1234, talkgroup 2A5, size code Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_decoder();
        // The range covers the 0x2A5x IDs of the table, and the letter agrees with the size code,
        // so no mismatch note is printed ahead of the line that message reads.
        if (c.block_letter != 0) define_block(0x2000, 0x3FFF, c.block_letter);
        set_words(0x308, c.id, c.next_cmd, 0x1234);
        handle_system_word(state, named(c.row));
        EXPECT_EQ(message(), c.expected);
        EXPECT_EQ(facts.fleet_mismatch_seen, 0);
    }
}

TEST_F(SystemWordTest, SizeCodeVerdictIsTheSameInQuietAndNormalRuns) {
    // A mismatch is a size letter that differs from that of the ID's block, or a code from 0x341
    // up for an ID outside any block. 0x340 outside a block is accepted.
    const struct {
        const char* name;
        RowName row;
        std::uint16_t next_cmd, id;
        char block_letter;  // 0: no block
        bool mismatch;
    } cases[] = {
        {"340 outside any block", RowName::patch, 0x340, 0x2A51, 0, false},
        {"340 in a block of letter A", RowName::patch, 0x340, 0x2A51, 'A', false},
        {"340 in a block of another letter", RowName::patch, 0x340, 0x2A51, 'C', true},
        {"341 outside any block", RowName::fleet_patch, 0x341, 0x2A51, 0, true},
        {"341 in a block of letter B", RowName::fleet_patch, 0x341, 0x2A51, 'B', false},
        {"341 in a block of letter A", RowName::fleet_patch, 0x341, 0x2A51, 'A', true},
        {"34F in a block of letter P", RowName::fleet_patch, 0x34F, 0xE001, 'P', false},
    };
    for (int quiet : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (quiet ? " (quiet)" : ""));
            // The reset must come before the block is defined. It also clears the block and the
            // mismatch flag left by the previous case, without which the cases outside any block
            // would find one.
            reset_decoder();
            options.quiet = static_cast<std::uint16_t>(quiet);
            // Keeping the top three bits and filling the other thirteen gives the 8192 IDs around
            // the case's ID: 0x2A51 gives 0x2000 to 0x3FFF, and 0xE001 gives 0xE000 to 0xFFFF.
            if (c.block_letter != 0) define_block(c.id & 0xE000, (c.id & 0xE000) | 0x1FFF, c.block_letter);
            set_words(0x308, c.id, c.next_cmd, 0x1234);
            handle_system_word(state, named(c.row));
            EXPECT_EQ(facts.fleet_mismatch_seen, c.mismatch ? 1 : 0);
            if (quiet) {
                // Nothing printed, so the note still waits with its block number.
                EXPECT_EQ(state.mismatch_block, c.mismatch ? static_cast<std::int16_t>(c.id >> 13) : -1);
                EXPECT_EQ(fresh(), "");
                // The row covers a pair, so both words leave the queue, where a status word takes
                // one.
                EXPECT_EQ(state.queue.count, 0);
            } else {
                const std::string text = fresh();
                // Searching backwards from position 0 can match only at the start, so this asks
                // whether the output begins with a note. Comparing the result for equality catches
                // an unwanted note as well as a missing one.
                const bool note = text.rfind("-- Note", 0) == 0;
                EXPECT_EQ(note, c.mismatch) << text;
            }
        }
    }
}

// The number comes from the ID, not from the order of definition: this block is the first in the
// map, yet 0x6A51 shifted right by 13 gives 3. Code 0x343 means D against the block's A, and quiet
// mode keeps the number pending so that it can be read.
TEST_F(SystemWordTest, SizeMismatchNamesTheBlockOfTheId) {
    define_block(0x6000, 0x7FFF, 'A');
    set_words(0x308, 0x6A51, 0x343, 0x1234);
    options.quiet = 1;
    handle_system_word(state, named(RowName::fleet_patch));
    EXPECT_EQ(state.mismatch_block, 3);
}

// ===== Pairs =====

TEST_F(SystemWordTest, DateAndTimePairKeepsItsLabel) {
    // day 15, month 11, year offset 5; 20:20 with day of week 3 in the top bits.
    set_words(0x308, 0x0B6F, 0x322, 0x7414);
    // In 0x0B6F the low five bits are day 15, the next four month 11 and the top seven year 5,
    // counted from 2000. In 0x7414 the low byte is minute 20 and the five bits above it hour 20;
    // the 3 in the top bits must not reach the hour.
    handle_system_word(state, named(RowName::date_time));
    const std::string text = message();
    const std::string detail = ": 15 Nov 2005 20:20";
    // The table's own label is left unchecked, so rewording it does not break the test. This guard
    // comes first because the subtraction below would wrap around on a shorter line.
    ASSERT_GT(text.size(), detail.size());
    EXPECT_EQ(text.substr(text.size() - detail.size()), detail);
    // The first colon in the line must be the one that opens the detail, so the label adds none of
    // its own. The colon inside 20:20 comes later and does not disturb the search.
    EXPECT_EQ(text.find(':'), text.size() - detail.size());
}

TEST_F(SystemWordTest, LabelIsCutTwoCharactersAfterTheFirstColon) {
    // The colon and the space after it are kept and the rest of the label goes; a label without a
    // colon, even an empty one, gets both added. 0xFE41 is day 1, month 2 and year 127, the
    // highest the seven bits hold, hence 2127.
    const struct {
        const char* name;
        const char* label;
        const char* expected;
    } cases[] = {
        {"label without a colon", "Date", "Date: 1 Feb 2127 00:05"},
        {"text after the colon goes", "Date: ignored part", "Date: 1 Feb 2127 00:05"},
        {"empty template", "", ": 1 Feb 2127 00:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_decoder();
        set_words(0x308, 0xFE41, 0x322, 0x0005);
        handle_system_word(state, handler_row(RowHandler::date_time, KIND_308, 0x322, 0, c.label));
        EXPECT_EQ(message(), c.expected);
    }
}

TEST_F(SystemWordTest, OverlongLabelIsCutAtTheLineBuffer) {
    const std::string label(400, 'x');
    set_words(0x308, 0x0B6F, 0x322, 0x1414);
    handle_system_word(state, handler_row(RowHandler::date_time, KIND_308, 0x322, 0, label.c_str()));
    // Read with fresh rather than message, because the raw form and the line of the second word
    // are checked too.
    const std::string text = fresh();
    const std::string first = text.substr(0, text.find('\n'));
    // Only what fits the line survives; no colon, no detail.
    EXPECT_EQ(first.find(':'), std::string::npos);
    EXPECT_LT(first.size(), 256u);
    EXPECT_EQ(first.rfind("308 G 0B6F  xxxx", 0), 0u);
    // After the cut line comes the second word on a line of its own, and nothing else: the
    // overlong label neither swallows the line end nor spills into the next line.
    EXPECT_EQ(text.substr(first.size()), "\n322 G 1414\n");
}

// As a time, 0x1729 gives hour 0x17 = 23 and minute 0x29 = 41, with the second from the low six
// bits of the other word. As a date, the high byte is the year: up to 0x59 it counts from 2000,
// giving 2089, and from 0x5A it counts from 1900, giving 1990. The day-like values expected here
// equal the second word ANDed with 0x31, so 0x0C0E gives 0 and 0x0FFF gives 49.
TEST_F(SystemWordTest, Pair0800IsATimeBelow0C00AndADateFromThere) {
    const struct {
        const char* name;
        std::uint16_t id, next_id;
        const char* expected;
    } cases[] = {
        {"0BFF: time", 0x1729, 0x0BFF, "Possibly a time: hour 23, minute 41, second 63"},
        {"0800: time, top bits dropped", 0xE0C0, 0x0800, "Possibly a time: hour 0, minute 0, second 0"},
        {"0C00: date", 0x5905, 0x0C00, "Likely a date: day-like field 0, month 5, year 2089"},
        {"year from 1900 at 5A00", 0x5A05, 0x0C31, "Likely a date: day-like field 49, month 5, year 1990"},
        {"last year", 0xFF0C, 0x0FFF, "Likely a date: day-like field 49, month 12, year 2155"},
        {"first year", 0x0001, 0x0C0E, "Likely a date: day-like field 0, month 1, year 2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_decoder();
        set_words(0x308, c.id, 0x30B, c.next_id);
        handle_system_word(state, named(RowName::time_or_date));
        EXPECT_EQ(message(), c.expected);
    }
}

TEST_F(SystemWordTest, Pair2000LineIsExpandedAsATemplate) {
    const struct {
        const char* name;
        std::uint16_t next_id, status;
        const char* expected;
    } cases[] = {
        {"group: first character, group form", 0x2001, STATUS_GROUP,
         "Extended 2001: talkgroup 2A5, character A"},
        {"individual: last character, member form", 0x2018, STATUS_INDIVIDUAL,
         "Extended 2018: radio 2A5C, character X"},
        {"0x2009", 0x2009, STATUS_GROUP, "Extended 2009: talkgroup 2A5, character I"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_decoder();
        set_words(0x308, 0x2A5C, 0x30B, c.next_id, c.status);
        // The label's own field codes are expanded along with the detail.
        handle_system_word(state, handler_row(RowHandler::pair_function_code, KIND_308, 0x30B, 0x2000, "Extended &i"));
        EXPECT_EQ(message(), c.expected);
    }
}

TEST_F(SystemWordTest, Pair2000WithTheTablesRowUsesTheFleetMapForms) {
    // With a block defined, the radio ID loses its subfleet bits; the individual case of the
    // previous test, run without a block, shows 2A5C whole.
    define_block(0x2000, 0x3FFF, 'A');
    set_words(0x308, 0x2A5C, 0x30B, 0x2002, STATUS_INDIVIDUAL);
    handle_system_word(state, named(RowName::extended_function_character));
    const std::string text = message();
    const std::string detail = ": radio 2A4C, character B";  // subfleet bits 4-5 cleared
    ASSERT_GT(text.size(), detail.size());
    EXPECT_EQ(text.substr(text.size() - detail.size()), detail);
}

TEST_F(SystemWordTest, Pair2000CharactersAreDistinct) {
    std::string seen;
    for (std::uint16_t next_id = 0x2001; next_id <= 0x2018; ++next_id) {
        reset_decoder();
        set_words(0x308, 0x2A5C, 0x30B, next_id);
        handle_system_word(state, handler_row(RowHandler::pair_function_code, KIND_308, 0x30B, 0x2000, "F"));
        const std::string text = message();
        const std::size_t at = text.find("character ");
        ASSERT_NE(at, std::string::npos) << text;
        // "character " is ten characters long, so this is the one right after it. The assertion
        // above has to stop the test first if the text is absent, as the sum would otherwise wrap.
        const char code = text[at + 10];
        EXPECT_EQ(seen.find(code), std::string::npos) << next_id;
        seen.push_back(code);
    }
    EXPECT_EQ(seen.size(), 24u);
}

// ===== Identifying text =====

TEST_F(SystemWordTest, IdentifyingTextFillsItsSlot) {
    // The top two bits of the ID choose one of four slots of two characters, and two six-bit
    // values, each added to a space, give the characters. 0xC142 has slot 3, then 1 for '!' and 16
    // for '0'. The number fits the low two bits times 64, plus the distance of the command from
    // 0x360, plus 1: 2 * 64 + 5 + 1 = 134.
    EXPECT_EQ(std::string(facts.ident_text), "        ");
    set_words(0x365, 0xC142, 0x2F0, 0, STATUS_INDIVIDUAL);
    handle_system_word(state, named(RowName::site_identifier_text));
    EXPECT_EQ(message(), "Site identifier text: number 134, characters \"      !0\"");
    EXPECT_EQ(std::string(facts.ident_text), "      !0");

    // Slot 0 of another word; the slot line shows only the current word's slot.
    set_words(0x360, 0x3FFF, 0x2F0, 0, STATUS_INDIVIDUAL);
    handle_system_word(state, named(RowName::site_identifier_text));
    EXPECT_EQ(message(), "Site identifier text: number 193, characters \"__      \"");
    // The stored text gathers slots across words: slot 0 is now filled and slot 3 keeps what the
    // first word put there, although the printed line showed it blank.
    EXPECT_EQ(std::string(facts.ident_text), "__    !0");
}

TEST_F(SystemWordTest, IdentifyingTextIsKeptInQuietMode) {
    options.quiet = 1;
    set_words(0x39F, 0x4000, 0x2F0, 0, STATUS_INDIVIDUAL);
    handle_system_word(state, named(RowName::site_identifier_text));
    EXPECT_EQ(fresh(), "");
    // 0x4000 carries two spaces for slot 1, so a stored word and an empty text look alike here.
    // The next word, 0x4104, puts '!' twice into the same slot and proves the storing.
    EXPECT_EQ(std::string(facts.ident_text), "        ");
    set_words(0x39F, 0x4104, 0x2F0, 0, STATUS_INDIVIDUAL);
    handle_system_word(state, named(RowName::site_identifier_text));
    EXPECT_EQ(std::string(facts.ident_text), "  !!    ");
}

TEST_F(SystemWordTest, InitIdentTextStartsFromEightSpaces) {
    // Spoiling the text first makes sure the spaces checked below come from start_summary_facts
    // and not from the fixture's setup.
    facts.ident_text[0] = 'X';
    start_summary_facts(facts);
    EXPECT_EQ(std::string(facts.ident_text), "        ");
}

// ===== The 0x3A0 word =====

TEST_F(SystemWordTest, Word3A0Lines) {
    // The low byte is the code and bits 8 to 11 are the condition: A, B and C have words, D shows
    // nothing, and the others tried here print as a number. Numbers count from 1 at the start of a
    // range: 0x35 - 0x30 + 1 = 6 and 0x7B - 0x60 + 1 = 28. The range from 0x4C counts as if from
    // 0x40, so it opens at 13. The cases sit on both sides of the range ends, where a wrong bound
    // would show.
    const struct {
        const char* name;
        std::uint16_t id;
        const char* expected;
    } cases[] = {
        {"number, name 1, nibble entry 12", 0x0C05, "Equipment report: range 0x00-0x1E, number 6, code 0x05, malfunction"},
        {"no number, no name, nibble 13 shows nothing", 0x0D1F, "Equipment report: code 0x1F"},
        {"receiver, enabled", 0x0A35, "Equipment report: receiver 6, code 0x35, enabled"},
        {"numbering restarts at 4C, in a range of its own", 0x0B4C,
         "Equipment report: range 0x4C-0x54, number 13, code 0x4C, disabled"},
        {"last of the 4C-54 range", 0x0A54, "Equipment report: range 0x4C-0x54, number 21, code 0x54, enabled"},
        {"last receiver", 0x0A4B, "Equipment report: receiver 28, code 0x4B, enabled"},
        {"transmitter with an unnamed condition", 0x0260,
         "Equipment report: transmitter 1, code 0x60, condition code 0x2"},
        {"last transmitter", 0x097B, "Equipment report: transmitter 28, code 0x7B, condition code 0x9"},
        {"no number after 7B", 0x0D7C, "Equipment report: range 0x7C-0x7E or 0x8A, code 0x7C"},
        {"8A shares a name with 7C-7E", 0x0D8A, "Equipment report: range 0x7C-0x7E or 0x8A, code 0x8A"},
        {"8B has no name", 0x0D8B, "Equipment report: code 0x8B"},
        {"last named code", 0x0EFE, "Equipment report: range 0xF0-0xFE, code 0xFE, condition code 0xE"},
        {"FF has no name", 0x0FFF, "Equipment report: code 0xFF, condition code 0xF"},
        {"unnamed code, named nibble", 0x0426, "Equipment report: code 0x26, condition code 0x4"},
        {"single-code name", 0x055B, "Equipment report: code 0x5B, condition code 0x5"},
        {"number 31 at 1E", 0x0D1E, "Equipment report: range 0x00-0x1E, number 31, code 0x1E"},
        {"top bits below E000 are not shown", 0xDA35, "Equipment report: receiver 6, code 0x35, enabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_decoder();
        set_words(0x3A0, c.id);
        handle_system_word(state, named(RowName::diagnostic));
        EXPECT_EQ(message(), c.expected);
        EXPECT_EQ(facts.status_ef_seen, 0);
    }
}

// From 0xE000 up the word has another layout: the channel is the low ten bits, so 0xE123 gives
// 0x123 = 291 and 0xFFFF gives 1023. Bits above those ten tell start from end.
TEST_F(SystemWordTest, Word3A0FromE000IsStationIdentification) {
    set_words(0x3A0, 0xE123);
    handle_system_word(state, named(RowName::diagnostic));
    EXPECT_EQ(message(), "Morse (CW) identification ends: channel 291");
    EXPECT_EQ(facts.status_ef_seen, 1);

    // Without this reset the flag set by the first word would still be up, and the last check
    // would prove nothing about 0xFFFF.
    reset_decoder();
    set_words(0x3A0, 0xFFFF);
    handle_system_word(state, named(RowName::diagnostic));
    EXPECT_EQ(message(), "Morse (CW) identification starts: channel 1023");
    EXPECT_EQ(facts.status_ef_seen, 1);
}

TEST_F(SystemWordTest, Word3A0FlagIsSetInQuietModeWithoutOutput) {
    options.quiet = 1;
    // 0xDFFF is the last ID below the boundary and must leave the flag alone. It has to run before
    // 0xE123, since nothing here clears the flag once it is set.
    set_words(0x3A0, 0xDFFF);
    handle_system_word(state, named(RowName::diagnostic));
    EXPECT_EQ(facts.status_ef_seen, 0);
    set_words(0x3A0, 0xE123);
    handle_system_word(state, named(RowName::diagnostic));
    EXPECT_EQ(facts.status_ef_seen, 1);
    EXPECT_EQ(fresh(), "");
}

// ===== Internal errors =====

TEST_F(SystemWordTest, UnservedRowIsFatalAfterItsLine) {
    // The second row has a handler, but its ID of 0x0000 has zero in the top bits, which belongs
    // to no status form, so the failure arises inside the handler rather than in choosing one.
    const struct {
        const char* name;
        RuleRow row;
        const char* expected;
    } cases[] = {
        {"a row without a handler", handler_row(RowHandler::none, 0x3B0, 0, 0, ""),
         "Internal error: no handler case for this word"},
        {"status word outside the forms", handler_row(RowHandler::status_word, 0x3C0, 0, 0, ""),
         "Internal error: no handler case for this word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_decoder();
        // A row made with KIND_308 would test for a class of words, which is no command to put in
        // the window, so 0x308 is sent for it.
        set_words(c.row.cmd_test == KIND_308 ? 0x308 : c.row.cmd_test, 0x0000, c.row.next_cmd_test, 0x2400);
        // No successful or failed exit uses -1 here, so a handler that returns normally is told
        // apart from one that leaves with code 1. Fatal errors arrive as an exception, which lets
        // the loop go on to the next row.
        int code = -1;
        try {
            handle_system_word(state, c.row);
        } catch (const ProgramExit& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, 1);
        // The text is read after the exception was caught, so the line must have been written
        // before the exit was raised.
        EXPECT_EQ(message(), c.expected);
    }
}

// The handler does the same work in quiet mode, so a row it cannot serve is caught
// there too; only its line is not printed.
TEST_F(SystemWordTest, UnservedRowIsFatalInQuietModeToo) {
    options.quiet = 1;
    set_words(0x3B0, 0x1234);
    // Quiet mode must not hide the failure: the exit code is the one sign of it left, as the
    // output is checked to be empty.
    int code = -1;
    try {
        handle_system_word(state, handler_row(RowHandler::none, 0x3B0, 0, 0, ""));
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(fresh(), "");
}

// ===== Through the decode pass =====

TEST(SystemWordRun, StatusWordsAndIdentifierTextInAWholeRun) {
    // The same status word twice shows that the remembered word carries over between words of a
    // real pass. The identifier word comes last, so its line also depends on the end of the
    // capture being flushed.
    std::string capture;
    for (int i = 0; i < 2; ++i) capture += word4(0x3C0, 0x2D3F, true);
    capture += word4(0x365, 0xC142, false);
    const RunResult run = run_capture(capture);
    ASSERT_EQ(run.code, 0) << run.out;
    decode_test::expect_lines(decode_test::log_lines(run),
                              {"3C0 G 2D3F  Site status: type 1, bit 8 set, connect tone 76.76 Hz, dispatch timeout "
                               "6, interconnect timeout 25",
                               "3C0 G 2D3F  Site status: type 1, unchanged",
                               "365 I C142  Site identifier text: number 134, characters \"      !0\""});
    // The first and last positions differ only if the text occurs at least twice, once in the
    // word's own line and once more in the summary. If it were missing altogether, both searches
    // would return the same value and the check would fail too.
    EXPECT_NE(run.out.find("!0"), run.out.rfind("!0")) << "the summary shows the identifier text too";
}

}  // namespace
