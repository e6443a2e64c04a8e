// Structured lines of a message: JSON written in place in the output buffer, in
// parts or through a work buffer by its length, a CSV row, the digits of its record
// and offset, and the ID fields that handlers add.
#include <string>
#include <vector>

#include "decode/decode_internal.h"
#include "decode/decode_test_util.h"

namespace {

using decode_test::BoundFixture;

class StructuredTest : public BoundFixture {
protected:
    void SetUp() override {
        BoundFixture::SetUp();
        state.collect_fields = true;
        state.hold_notes = true;
        prepare_structured_names(state.names);
        state.code_message = CodeMessage::unknown;
        state.queue.entries[0] = Osw{0x308, 0x4031, STATUS_GROUP, GAP_NONE, 0};
        state.queue.count = 1;
        state.record_count = 7;
        state.offsets[7 % OFFSET_RING_SIZE] = 24;
    }

    // Standard output so far, as written: line ends included.
    std::string raw_out() {
        output_flush();
        std::string text;
        lseek(out_fd_, 0, SEEK_SET);
        char buffer[4096];
        for (ssize_t got; (got = read(out_fd_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
};

// Whatever its length, a message line comes out whole and once, with one line end:
// a short one in one piece, a longer one in two, the longest through a work buffer.
TEST_F(StructuredTest, JsonMessageLinesOfEveryLengthComeOutWhole) {
    const struct {
        const char* name;
        std::size_t text_length;
        char text_char;       // 'a' needs no escape, '"' does
        std::size_t options;  // text fields of 30 characters, each of its own name
    } cases[] = {
        {"short, one piece", 20, 'a', 0},
        {"long text and fields, two pieces", 200, 'a', 6},
        {"escaped text, two pieces", 40, '"', 2},
        {"escaped text and fields, work buffer", 250, '"', 11},
    };
    using F = FieldName;
    const FieldName text_names[] = {F::detail, F::features, F::band,  F::date,      F::slot_text, F::state,
                                    F::options, F::function, F::size_code, F::function_code, F::code};
    for (const LineEnd line_end : {LineEnd::lf, LineEnd::crlf}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            reset_decoder();
            SetUp();
            set_line_end(line_end);
            const std::string text(c.text_length, c.text_char);
            std::string fields = "{\"talkgroup\":\"234\",\"talkgroup_dec\":564";
            add_hex_field(state.fields, FieldName::talkgroup, 0x234, 3);
            const std::string option(30, c.text_char);
            for (std::size_t i = 0; i < c.options; ++i) {
                add_text_field(state.fields, text_names[i], option.c_str());
                fields += std::string(",\"") + field_name_text(text_names[i]).str() + "\":\"";
                for (char ch : option) fields += ch == '"' ? std::string("\\\"") : std::string(1, ch);
                fields += '"';
            }
            fields += '}';
            std::string json_text;
            for (char ch : text) json_text += ch == '"' ? std::string("\\\"") : std::string(1, ch);
            write_structured_message(state, nullptr, 1,
                                     MessageText{text.c_str(), text.size(), c.text_char == 'a'});
            const std::string end = line_end == LineEnd::crlf ? "\r\n" : "\n";
            EXPECT_EQ(raw_out(), "{\"type\":\"message\",\"record\":7,\"offset\":24,\"time\":null,\"name\":\"unknown\","
                                 "\"text\":\"" + json_text + "\",\"words\":[{\"cmd\":\"308\",\"group\":true,\"id\":\"4031\"}],"
                                 "\"fields\":" + fields + "}" + end);
        }
    }
    set_line_end(LineEnd::crlf);
}

// The notes held for a message come before it in JSON, and in its last column in
// CSV, joined; a note with a comma is quoted there.
TEST_F(StructuredTest, HeldNotesGoWithTheirMessage) {
    emit_note(state, NoteKind::repeat, "-- Alert: the same grant again\n");
    emit_note(state, NoteKind::unknown_channel, "-- Alert: channel 999, not in the plan\n");
    options.form = OutputForm::json;
    write_structured_message(state, nullptr, 1, MessageText{"text", 4, true});
    const std::string common = "\"record\":7,\"offset\":24,\"time\":null";
    EXPECT_EQ(out(), "{\"type\":\"alert\"," + common + ",\"kind\":\"repeat\",\"text\":\"Alert: the same grant again\"}\n"
                     "{\"type\":\"alert\"," + common +
                         ",\"kind\":\"unknown_channel\",\"text\":\"Alert: channel 999, not in the plan\"}\n"
                     "{\"type\":\"message\"," + common +
                         ",\"name\":\"unknown\",\"text\":\"text\",\"words\":[{\"cmd\":\"308\",\"group\":true,"
                         "\"id\":\"4031\"}],\"fields\":{}}\n");

    reset_decoder();
    SetUp();
    options.form = OutputForm::csv;
    emit_note(state, NoteKind::repeat, "-- Alert: the same grant again\n");
    emit_note(state, NoteKind::unknown_channel, "-- Alert: channel 999, not in the plan\n");
    add_hex_field(state.fields, FieldName::radio, 0x4031, 4);
    add_number_field(state.fields, FieldName::channel, 450);
    add_hex_field(state.fields, FieldName::radio_2, 0x12, 4);
    write_structured_message(state, nullptr, 1, MessageText{"say \"hi\"", 8, false});
    EXPECT_EQ(out(), "7,24,,308 G 4031,unknown,4031 0012,,450,,,\"say \"\"hi\"\"\","
                     "\"Alert: the same grant again | Alert: channel 999, not in the plan\"\n");
}

// The forms of ID that handlers ask for are written as the formatter writes them.
TEST(StructuredFields, IdFieldsShowTheDigitsOfTheirFormat) {
    text_store_prepare();
    for (const char* format : {"%x", "%02x", "%03x", "%04x"}) {
        for (const std::uint16_t value : {0x0, 0xF, 0x10, 0xFF, 0x100, 0xFFF, 0x1000, 0xFFFF}) {
            SCOPED_TRACE(std::string(format) + " " + std::to_string(value));
            char expected[8];
            format_into(expected, sizeof expected, Text(format), arg_u16(value));
            MessageFields fields;
            add_id_field(fields, FieldName::patch_id, Text(format), value);
            ASSERT_EQ(fields.count, 1u);
            EXPECT_EQ(std::string(fields.items[0].shown, fields.items[0].length), expected);
            EXPECT_EQ(fields.items[0].value, value);
        }
    }
}

// The digits of a line's record and offset are carried from one line to the next:
// each step, up or down, small or large, across a carry or into a new digit, must
// leave the digits of the new value.
TEST(StructuredDigits, EveryStepLeavesTheDigitsOfTheNewValue) {
    const struct {
        const char* name;
        std::vector<std::uint64_t> values;
    } cases[] = {
        {"one digit to two", {1, 2, 9, 10, 11, 19, 20}},
        {"steps below 100 that carry", {98, 99, 100, 101, 199, 200, 1099, 1100, 1199, 1298}},
        {"carries through nines into a new digit", {999, 1000, 9990, 10000, 99999, 100098}},
        {"a step of 99, and of 100", {4000, 4099, 4199, 4299}},
        {"back down, and not at all", {500, 499, 499, 12, 7, 0, 0, 3}},
        {"large jumps", {3, 1000003, 4294967295ULL, 4294967296ULL, 18446744073709551615ULL, 12}},
        {"four-byte offsets", {0, 4, 8, 12, 96, 100, 104, 9996, 10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecimalText number;
        for (const std::uint64_t value : c.values) {
            advance_digits(number, value);
            EXPECT_EQ(std::string(number.digits, number.length), std::to_string(value));
        }
    }
}

}  // namespace
