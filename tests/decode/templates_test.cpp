// Template expansion: field codes, display kinds, modifiers, special codes, the
// decimal switch, quiet mode, the fatal bad code and the 99-character cut.
#include <string>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"
#include "fleetmap/fleetmap.h"

namespace {

using decode_test::BoundFixture;

// Value-initialises the row, so a field not set here is zero. Nothing matches the row against the
// window in these tests; its test values matter because they choose how a field is displayed, and
// special matters for the row's side effect and for the b modifier.
RuleRow make_row(const char* text, std::uint16_t id_test, std::uint16_t next_id_test = 0, std::uint16_t special = 0,
                 std::uint16_t cmd_test = 0x3B0, std::uint16_t next_cmd_test = 0) {
    RuleRow row{};
    row.cmd_test = cmd_test;
    row.next_cmd_test = next_cmd_test;
    row.id_test = id_test;
    row.next_id_test = next_id_test;
    row.special = special;
    row.template_text = Text(text);
    return row;
}

class TemplateTest : public BoundFixture {
protected:
    void SetUp() override {
        BoundFixture::SetUp();
        set_words(0x3B0, 0x2A5C, 0x31D, 0x0020);
    }
    // Replaces both words whole and marks both as group words. A test that needs another status
    // has to set it after this call, or the call undoes it.
    void set_words(std::uint16_t cmd, std::uint16_t id, std::uint16_t next_cmd, std::uint16_t next_id) {
        state.window.cur = Osw{cmd, id, STATUS_GROUP, GAP_NONE, 0};
        state.window.next = Osw{next_cmd, next_id, STATUS_GROUP, GAP_NONE, 0};
    }
    // One block 0x2000..0x3FFF with subfleet bits 5..7.
    void define_block() {
        fleet_map.count = 1;
        // Worked on 0x2A5C: & 0xFFE0 gives 0x2A40, shown as group 2A4 without its last digit; &
        // 0xFF1F gives radio 0x2A1C; & 0x00E0 gives 0x0040, which shifted right by 5 is subfleet
        // 2. Several expected texts below rest on these three results.
        fleet_map.blocks[0] = FleetBlock{0x2000, 0x3FFF, 'B', 0, 0xFFE0, 0xFF1F, 0x00E0, 5};
    }
    std::string expand(const RuleRow& row) { return expand_template(state, row); }
};

TEST_F(TemplateTest, TextWithoutCodesComesBackUnchanged) {
    EXPECT_EQ(expand(make_row("Plain words, 12 of them!", 0)), "Plain words, 12 of them!");
    EXPECT_EQ(expand(make_row("", 0)), "");
}

TEST_F(TemplateTest, DisplayKindComesFromTheRowsTestValue) {
    define_block();
    set_words(0x1C2, 0x2A5C, 0x2F0, 0x4A5C);
    const struct {
        const char* name;
        const char* text;
        std::uint16_t cmd_test, id_test, next_cmd_test, next_id_test;
        const char* expected;
    } cases[] = {
        {"f channel decimal", "ch &C", KIND_F, 0, 0, 0, "ch 450"},
        {"g channel decimal", "ch &C", KIND_G, 0, 0, 0, "ch 450"},
        {"h channel decimal", "ch &c", 0x3B0, 0, KIND_H, 0, "ch 752"},
        {"i group form in block", "tg &I", 0x3B0, KIND_I, 0, 0, "tg 2A4"},
        {"l group form outside", "tg &i", 0x3B0, 0, 0, KIND_L, "tg 4A5"},
        {"m patch tag", "tag &I", 0x3B0, KIND_M, 0, 0, "tag 2A5C"},
        {"p member form", "radio &I", 0x3B0, KIND_P, 0, 0, "radio 2A1C"},
        {"n member form outside", "radio &i", 0x3B0, 0, 0, KIND_N, "radio 4A5C"},
        {"q inside a block: group and radio", "tg &I", 0x3B0, KIND_Q, 0, 0, "tg 2A4, radio 2A1C"},
        {"q outside every block: group only", "tg &i", 0x3B0, 0, 0, KIND_Q, "tg 4A5"},
        {"r system", "system &I", 0x3B0, KIND_R, 0, 0, "system 2A5C"},
        {"literal is plain hex", "value &I", 0x3B0, 0x2000, 0, 0, "value 2A5C"},
        {"0x308 is plain hex", "cmd &C", KIND_308, 0, 0, 0, "cmd 1C2"},
        {"d and e are plain", "&I &i", 0x3B0, KIND_D, 0, KIND_E, "2A5C 4A5C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table lists the tests in window order, but make_row takes the ID tests first and the
        // command tests last, so the arguments are reordered here.
        RuleRow row = make_row(c.text, c.id_test, c.next_id_test, 0, c.cmd_test, c.next_cmd_test);
        EXPECT_EQ(expand(row), c.expected);
    }
}

TEST_F(TemplateTest, Modifiers) {
    define_block();
    set_words(0x3B0, 0x2A5C, 0x31D, 0x00A5);
    // A run of lower-case letters after a field code is read as modifiers, even a letter that does
    // nothing; a bar, capital, digit or sign ends the run and is copied. In "&Inr", n first
    // reduces 0x2A5C to 0x000C, which lies outside the block, so r prints it whole as 000C.
    // Applied the other way round, the result would be C.
    const struct {
        const char* name;
        const char* text;
        std::uint16_t id_test;
        const char* expected;
    } cases[] = {
        {"h plain hex without leading zeros", "&ih", KIND_P, "A5"},
        {"n low nibble", "&In", KIND_P, "C"},
        {"s subfleet number", "&Is", KIND_P, "2"},
        {"t group form on a literal test", "&It", 0x2000, "2A4"},
        {"r member form on a literal test", "&Ir", 0x2000, "2A1C"},
        {"a letter without effect is consumed", "&Ix|&I", KIND_P, "2A1C|2A1C"},
        {"upper case, digit and sign after a code are text", "&IX&I2&I-", 0x2000, "2A5CX2A5C22A5C-"},
        {"modifiers apply left to right", "&Inr", 0x2000, "000C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expand(make_row(c.text, c.id_test)), c.expected);
    }
}

// The modifiers that add meaning: call options (o), a label by the group flag (u),
// the digital mark (v), the whole ID (w) and the status number (e).
TEST_F(TemplateTest, ModifiersThatShowWhatAValueMeans) {
    // For o, the last digit of the ID splits into an encryption bit (8) and a call type (the low
    // three bits). 0x234A ends in A = 8 + 2: encrypted and emergency. 0x234D ends in D = 8 + 5:
    // encrypted and emergency multiselect. For e, digits 0 to 7 are shown as status 1 to 8, and
    // larger digits as a code.
    const struct {
        const char* name;
        const char* text;
        std::uint16_t id_test;
        std::uint16_t cmd, id, status;
        // The system kinds still possible. With SYSKIND_0 among them the last digit may belong to
        // the ID, so o adds nothing even when SYSKIND_1 is set too.
        std::uint16_t kind_mask;
        bool block;
        const char* expected;
    } cases[] = {
        {"o: emergency, encrypted", "tg &Io", KIND_I, 0x3B0, 0x234A, STATUS_GROUP, SYSKIND_1, false,
         "tg 234 (emergency, encrypted)"},
        {"o: encrypted alone", "tg &Io", KIND_I, 0x3B0, 0x2348, STATUS_GROUP, SYSKIND_1, false, "tg 234 (encrypted)"},
        {"o: longest", "tg &Io", KIND_I, 0x3B0, 0x234D, STATUS_GROUP, SYSKIND_4, false,
         "tg 234 (emergency multiselect, encrypted)"},
        {"o: type 6 has no name", "tg &Io", KIND_I, 0x3B0, 0x2346, STATUS_GROUP, SYSKIND_1, false,
         "tg 234 (option code 6)"},
        {"o: a normal clear call adds nothing", "tg &Io", KIND_I, 0x3B0, 0x2340, STATUS_GROUP, SYSKIND_1, false,
         "tg 234"},
        {"o: not in a system that may be the older kind", "tg &Io", KIND_I, 0x3B0, 0x234A, STATUS_GROUP,
         SYSKIND_0 | SYSKIND_1, false, "tg 234"},
        {"o: not inside a fleet block", "tg &Io", KIND_I, 0x3B0, 0x234A, STATUS_GROUP, SYSKIND_2, true, "tg 234"},
        {"o: not on an individual word", "tg &Io", KIND_I, 0x3B0, 0x234A, STATUS_INDIVIDUAL, SYSKIND_1, false,
         "tg 234"},
        {"u: a group word keeps the group form", "&Iu", KIND_Q, 0x3B0, 0x2345, STATUS_GROUP, SYSKIND_0, false,
         "talkgroup 234"},
        {"u: a group word in a block names group and radio", "&Iu", KIND_Q, 0x3B0, 0x2345, STATUS_GROUP, SYSKIND_0,
         true, "talkgroup 234, radio 2305"},
        {"u: an individual word is a radio with its whole ID", "&Iu", KIND_Q, 0x3B0, 0x2345, STATUS_INDIVIDUAL,
         SYSKIND_0, false, "radio 2345"},
        {"u then o", "&Iuo", KIND_Q, 0x3B0, 0x2342, STATUS_GROUP, SYSKIND_1, false, "talkgroup 234 (emergency)"},
        {"v: 0x321 is digital", "call&Cv", KIND_I, 0x321, 0x2345, STATUS_GROUP, SYSKIND_1, false, "call, digital"},
        {"v: 0x308 adds nothing", "call&Cv", KIND_I, 0x308, 0x2345, STATUS_GROUP, SYSKIND_1, false, "call"},
        {"w: four digits", "ID &Iw", KIND_D, 0x3B0, 0x000A, STATUS_GROUP, SYSKIND_1, false, "ID 000A"},
        {"e: status 1", "status &Ie", KIND_P, 0x3B0, 0x2340, STATUS_GROUP, SYSKIND_1, false, "status 1"},
        {"e: status 8", "status &Ie", KIND_P, 0x3B0, 0x2347, STATUS_GROUP, SYSKIND_1, false, "status 8"},
        {"e: beyond 8, the digit as a code", "status &Ie", KIND_P, 0x3B0, 0x2348, STATUS_GROUP, SYSKIND_1, false,
         "status code 0x8"},
        {"e: the last digit", "status &Ie", KIND_P, 0x3B0, 0x234F, STATUS_GROUP, SYSKIND_1, false,
         "status code 0xF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through the whole loop, so a block from an earlier case has to be
        // removed before the next one.
        fleet_map.count = 0;
        if (c.block) define_block();
        setup.kind_mask = c.kind_mask;
        set_words(c.cmd, c.id, 0x31D, 0x0020);
        // Has to follow set_words, which puts STATUS_GROUP back into the current word.
        state.window.cur.status = c.status;
        // The row's command test stays KIND_308 while the command in the window varies, so v is
        // seen to judge the received word and not the row.
        EXPECT_EQ(expand(make_row(c.text, c.id_test, 0, 0, KIND_308)), c.expected);
    }
}

TEST_F(TemplateTest, DecimalSwitchHoldsToTheEndOfTheTemplate) {
    // Decimal output is signed 16-bit: 0xFFFF prints as -1, while 0x0020 prints as 32.
    set_words(0x3B0, 0xFFFF, 0x31D, 0x0020);
    // The switch works from its own field onward; the field before it keeps its hexadecimal form.
    EXPECT_EQ(expand(make_row("&Ih &Id", 0)), "FFFF -1");
    // h after d does not bring hexadecimal back, for this field or any later one.
    EXPECT_EQ(expand(make_row("&Idh &i &ih", 0)), "-1 32 32");
    // The next expansion starts in hexadecimal again.
    EXPECT_EQ(expand(make_row("&i", 0)), "20");
    // Kinds with their own format are not affected by the switch.
    EXPECT_EQ(expand(make_row("&id &I", KIND_R)), "32 FFFF");
}

TEST_F(TemplateTest, BiasModifierSubtractsTheSpecialWord) {
    set_words(0x3B0, 0x2A5C, 0x30B, 0x2805);
    // 0x2805 - 0x2800 = 5. The row's special word is used here as a plain number to subtract.
    EXPECT_EQ(expand(make_row("&ib", 0, 0x2800, 0x2800)), "5");
    set_words(0x3B0, 0x2A5C, 0x30D, 0x0007);
    // The modifiers run in the order written: n keeps 7, b subtracts 0xFFFF, which in 16 bits is
    // the same as adding 1, and d prints 8 in decimal.
    EXPECT_EQ(expand(make_row("status &inbd", 0, KIND_I, 0xFFFF)), "status 8");
    // Subtraction wraps at 16 bits.
    set_words(0x3B0, 0x2A5C, 0x30B, 0x0001);
    EXPECT_EQ(expand(make_row("&ib", 0, 0, 0x0002)), "FFFF");
}

TEST_F(TemplateTest, SpecialNumberRowSetsTheNumberAndBiasesBy35F) {
    set_words(0x361, 0xFFFF, 0x31D, 0);
    EXPECT_EQ(facts.special_number, -1);
    // With SPECIAL_NUMBER in the row, b subtracts 0x35F and not the special word itself: 0x361 -
    // 0x35F = 2.
    EXPECT_EQ(expand(make_row("site &Cbd", 0xFFFF, 0, SPECIAL_NUMBER, 0x360)), "site 2");
    EXPECT_EQ(facts.special_number, 2);
    set_words(0x39F, 0xFFFF, 0x31D, 0);
    // The number is recorded even when the template has no field to show it: 0x39F - 0x35F = 0x40,
    // which is 64.
    EXPECT_EQ(expand(make_row("", 0xFFFF, 0, SPECIAL_NUMBER, 0x360)), "");
    EXPECT_EQ(facts.special_number, 64);
}

TEST_F(TemplateTest, FlagAndMismatchCodesRecordForTheSummary) {
    set_words(0x32B, 0x6A5C, 0, 0);
    EXPECT_EQ(expand(make_row("system &I", KIND_R, 0, SPECIAL_FLAG, 0x32B)), "system 6A5C");
    EXPECT_EQ(facts.special_flag_seen, 1);
    // Checked before the second expansion, which sets this fact; here it shows that the flag row
    // leaves it alone.
    EXPECT_EQ(facts.fleet_mismatch_seen, 0);

    set_words(0x30C, 0xE123, 0, 0);
    expand(make_row("", KIND_O, 0, SPECIAL_MISMATCH, 0x30C));
    EXPECT_EQ(facts.fleet_mismatch_seen, 1);
    // The block number is the top three bits of the ID: 0xE123 >> 13 = 7.
    EXPECT_EQ(state.mismatch_block, 7);
}

// Quiet mode is decided where lines are printed: the expansion and its side
// effect are those of a normal run.
TEST_F(TemplateTest, QuietModeExpandsTheSameTextWithTheSideEffect) {
    set_words(0x365, 0xFFFF, 0, 0);
    const std::string normal = expand(make_row("site &Cb", 0, 0, SPECIAL_NUMBER, 0x360));
    options.quiet = 1;
    // The first expansion already left 6 here. Without this reset the last check would pass even
    // if the quiet run recorded nothing.
    facts.special_number = -1;
    EXPECT_EQ(expand(make_row("site &Cb", 0, 0, SPECIAL_NUMBER, 0x360)), normal);
    EXPECT_EQ(facts.special_number, 6);
}

TEST_F(TemplateTest, BadFieldCodeIsFatal) {
    // The four texts cover an & with nothing after it, a capital that is no field code, a doubled
    // & (there is no escape for a literal one) and a digit.
    for (const char* text : {"ends in &", "&X code", "&& twice", "&1"}) {
        SCOPED_TRACE(text);
        try {
            expand(make_row(text, 0));
            // Reached only if expand comes back; the fatal path leaves through the exception
            // caught below.
            ADD_FAILURE() << "expansion returned";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.code, 1);
        }
    }
    EXPECT_NE(out().find("template"), std::string::npos);
}

TEST_F(TemplateTest, LongExpansionIsCutAt99Characters) {
    const std::string filler(97, 'x');
    // The filler takes 97 of the 99 characters, so two characters of any value still fit.
    set_words(0x3B0, 0xABCD, 0, 0x2A5C);
    // A value that straddles the end keeps what fits.
    std::string text = filler + "&Ih";
    EXPECT_EQ(expand(make_row(text.c_str(), 0)), filler + "AB");
    // A formatted value too.
    define_block();
    text = filler + "&i";
    // Uncut, the value would read "2A4, radio 2A1C", since the next word lies in the block just
    // defined. The cut may fall anywhere inside a formatted value.
    EXPECT_EQ(expand(make_row(text.c_str(), 0, KIND_Q)), filler + "2A");
    // Plain text beyond the buffer.
    const std::string longer(150, 'y');
    EXPECT_EQ(expand(make_row(longer.c_str(), 0)), std::string(TEMPLATE_BUFFER_SIZE - 1, 'y'));
    // Codes after the cut are still read (a faulty one stays fatal), and their
    // values are dropped.
    text = longer + "&I&i";
    EXPECT_EQ(expand(make_row(text.c_str(), 0)), std::string(TEMPLATE_BUFFER_SIZE - 1, 'y'));
}

}  // namespace
