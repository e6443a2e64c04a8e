// Named fields: the name each template code takes from its label, and the fields
// an expansion records beside its text, in the forms the text shows.
#include <string>
#include <vector>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"
#include "fleetmap/fleetmap.h"

namespace {

using decode_test::BoundFixture;

// Checks how a label in a template becomes a field name, and how expanding that template fills the
// field list beside its text. The first two tests need no decoder state: they call template_fields
// through names_of, or read the names already stored in the rule rows. The FieldTest cases set
// state.window, call expand, then read fields(), which shows what the latest expansion left in
// state.fields. names_of drops unused slots and turns a refused template into a single none, so an
// empty list means a valid template without codes.
std::vector<FieldName> names_of(const char* text) {
    const CodeFields fields = template_fields(text);
    std::vector<FieldName> names;
    if (!fields.ok) return {FieldName::none};
    for (FieldName name : fields.names)
        if (name != FieldName::none) names.push_back(name);
    return names;
}

TEST(FieldNames, EachCodeIsNamedByItsLabel) {
    using F = FieldName;
    const struct {
        const char* text;
        std::vector<FieldName> names;
    } cases[] = {
        {"No codes at all", {}},
        {"Group call: radio &I, talkgroup &io, channel &c&Cv", {F::radio, F::talkgroup, F::channel, F::digital}},
        {"Private call: radios &I and &i, input &C, output &c",
         {F::radio, F::radio_2, F::input_channel, F::output_channel}},
        {"Word pair 0x&C+0x&c: IDs &Iw and &iw", {F::command, F::command_2, F::id, F::id_2}},
        {"Request denied: radio &I, code 0x&ih", {F::radio, F::code}},
        {"System ID: system &I, control channel &ibd, input channel &C",
         {F::system, F::control_channel, F::input_channel}},
        {"Emergency call busy: &Iuo", {F::by_flag}},
        {"Roaming permitted: radio &I, other system &iw", {F::radio, F::other_system}},
        {"Hybrid group call: radio &I, fleet-map talkgroup &i, channel &c", {F::radio, F::talkgroup, F::channel}},
        {"Extended function 0x&ih: radio &I, number &ibd, subfleet &Isd",
         {F::function, F::radio, F::number, F::subfleet}},
        // Faults the tables' check must catch.
        {"Frobnicated: widget &I", {F::none}},      // a label the table does not know
        {"Emergency call busy: &I", {F::none}},     // no label and no u
        {"A lone and &I", {F::none}},               // "and" after no code
        {"values &I and &i", {F::none}},            // a label without a second form
        {"radio &I &I &I &I &I &I &I", {F::none}},  // more codes than a row keeps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(names_of(c.text), c.names);
    }
}

TEST(FieldNames, EveryRowOfBothTablesHasANameForEachCode) {
    for (const RuleRow* table : {&main_rules[0], &pair_rules[0]}) {
        // Each table ends at a row whose cmd_test is 0, so the walk needs no length.
        for (const RuleRow* row = table; row->cmd_test != 0; ++row) {
            const std::string text = row->template_text.str();
            std::size_t codes = 0;
            // Letters that follow a code as switches have no '&' of their own, so counting '&'
            // counts codes: "&c&Cv" is two codes and needs two names.
            for (char c : text) codes += c == '&';
            if (row->handler != RowHandler::none) continue;  // labels of a handler's line
            for (std::size_t i = 0; i < codes; ++i) EXPECT_NE(row->code_fields[i], FieldName::none) << text;
        }
    }
}

class FieldTest : public BoundFixture {
protected:
    // The base SetUp has to run first: it builds the decoder state anew and sets kind_mask to
    // SYSKIND_ALL, which would undo both settings made here.
    void SetUp() override {
        BoundFixture::SetUp();
        state.collect_fields = true;
        setup.kind_mask = SYSKIND_1;  // a newer system: the low bits of a talkgroup are options
    }
    // Builds a row by hand and expands it against state.window. The names are copied from
    // template_fields into the row, because a bare RuleRow has none. The caller picks the ID
    // tests, while the command tests are the same for each call.
    std::string expand(const char* text, std::uint16_t id_test, std::uint16_t next_id_test = 0) {
        RuleRow row{};
        row.cmd_test = 'f';
        row.next_cmd_test = 0x310;
        row.id_test = id_test;
        row.next_id_test = next_id_test;
        row.template_text = Text(text);
        const CodeFields fields = template_fields(text);
        for (std::size_t i = 0; i < ROW_CODE_LIMIT; ++i) row.code_fields[i] = fields.names[i];
        // Starts the list afresh, so that a test calling expand several times sees the fields of
        // its last call alone.
        state.fields.count = 0;
        return expand_template(state, row);
    }
    // "name=shown/value" for each field.
    std::string fields() { return decode_test::fields_text(state.fields); }
};

// The shown form and the value differ by kind. Radio 4031 is hex, 16433 in decimal. ID 0x234A
// loses its last digit to give talkgroup 234, value 564, and that digit A becomes the options
// field, which has text but the value 0. Command 0x1C2 is shown in decimal as channel 450.
TEST_F(FieldTest, AFieldShowsWhatTheTextShows) {
    state.window.cur = Osw{0x1C2, 0x4031, STATUS_GROUP, GAP_NONE, 0};
    state.window.next = Osw{0x310, 0x234A, STATUS_GROUP, GAP_NONE, 0};
    EXPECT_EQ(expand("Group call: radio &I, talkgroup &io, channel &C", 'n', 'i'),
              "Group call: radio 4031, talkgroup 234 (emergency, encrypted), channel 450");
    EXPECT_EQ(fields(), "radio=4031/16433 talkgroup=234/564 options=emergency, encrypted/0 channel=450/450");
}

// With the d switch the ID 0x000C is shown as 12, so the shown form and the value read alike,
// unlike the radio's hex digits beside it.
TEST_F(FieldTest, TheDecimalSwitchMakesANumber) {
    state.window.cur = Osw{0x1C2, 0x4031, STATUS_INDIVIDUAL, GAP_NONE, 0};
    state.window.next = Osw{0x310, 0x000C, STATUS_INDIVIDUAL, GAP_NONE, 0};
    EXPECT_EQ(expand("Message acknowledged: radio &I, message &ind", 'n', 0), "Message acknowledged: radio 4031, message 12");
    EXPECT_EQ(fields(), "radio=4031/16433 message_number=12/12");
}

// The template alone gives the name by_flag, which is settled when the word is expanded. An
// individual word keeps its whole ID, 0x2345, as a radio. A group word becomes a talkgroup: 0x2341
// gives 234, and its last digit 1 gives the all-call option.
TEST_F(FieldTest, ACodeWithItsOwnLabelIsNamedByTheGroupFlag) {
    state.window.cur = Osw{0x303, 0x2345, STATUS_INDIVIDUAL, GAP_NONE, 0};
    EXPECT_EQ(expand("Emergency call busy: &Iuo", 'q'), "Emergency call busy: radio 2345");
    EXPECT_EQ(fields(), "radio=2345/9029");
    state.window.cur = Osw{0x303, 0x2341, STATUS_GROUP, GAP_NONE, 0};
    EXPECT_EQ(expand("Emergency call busy: &Iuo", 'q'), "Emergency call busy: talkgroup 234 (all-call)");
    EXPECT_EQ(fields(), "talkgroup=234/564 options=all-call/0");
}

// One code yields two fields here. ID 0x5031 lies in the block 0x4000 to 0x5FFF: masked with
// 0xFFE0 it is 0x5020, shown without its last digit as talkgroup 502, and masked with 0xFF1F it is
// radio 0x5011.
TEST_F(FieldTest, AFleetBlockIdIsATalkgroupAndARadio) {
    fleet_map.count = 1;
    fleet_map.blocks[0] = FleetBlock{0x4000, 0x5FFF, 'D', 0, 0xFFE0, 0xFF1F, 0x00E0, 5};
    state.window.cur = Osw{0x1C2, 0x5031, STATUS_GROUP, GAP_NONE, 0};
    const std::string text = expand("Group call in progress: talkgroup &I", 'q');
    EXPECT_EQ(fields(), "talkgroup=502/1282 radio=5011/20497");
    EXPECT_EQ(text, "Group call in progress: talkgroup 502, radio 5011");
}

// An ID whose digits the cut at 99 characters shortens holds the number of the
// digits the text shows, and none shows 0.
TEST_F(FieldTest, AnIdCutWithTheTextHoldsTheDigitsItShows) {
    state.window.cur = Osw{0x1C2, 0x4031, STATUS_GROUP, GAP_NONE, 0};
    // The value is read from the digits that survive the cut. With the first digit at 96,
    // positions 96 to 98 hold 403, and 0x403 is 1027. At 95 all four digits just fit, and at 99
    // none does.
    const struct {
        std::size_t digits_at;  // where the ID's first digit stands
        std::uint16_t kind;
        const char* field;
    } cases[] = {
        {95, 'n', "radio=4031/16433"}, {96, 'n', "radio=403/1027"}, {97, 'n', "radio=40/64"},
        {98, 'n', "radio=4/4"},        {99, 'n', "radio=/0"},       {96, 'i', "radio=403/1027"},
        {97, 'i', "radio=40/64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The text ": radio " is 8 characters long, so digits_at - 8 filler characters put the
        // first digit of the ID exactly at digits_at.
        const std::string text = std::string(c.digits_at - 8, 'x') + ": radio &I";
        EXPECT_EQ(expand(text.c_str(), c.kind).size(), 99u);
        EXPECT_EQ(fields(), c.field);
    }
}

TEST_F(FieldTest, NothingIsRecordedWhenFieldsAreNotGathered) {
    // Switched off after SetUp has turned it on. The text is still expanded, but the count that
    // expand sets to 0 must stay there.
    state.collect_fields = false;
    state.window.cur = Osw{0x1C2, 0x4031, STATUS_GROUP, GAP_NONE, 0};
    expand("Affiliation: radio &I", 'n');
    EXPECT_EQ(state.fields.count, 0u);
}

}  // namespace
