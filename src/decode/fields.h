// Named fields: the values of a message as structured output shows them.
//
// A template names its values already: every code stands right after its label
// ("talkgroup &io", "radios &I and &i", "code 0x&ih"). So a field takes its name
// from that label, through the one table below, and the text and the fields come
// from the same codes: they cannot disagree. The rule tables check at compile time
// that every code of every row finds its name. Messages built by a handler name
// their values where they format them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text.h"

// Field names, in no particular order; the text of each is its spelling.
#define OSWLOG_FIELD_NAMES(X)                                                                             \
    X(radio) X(radio_2) X(called_radio) X(talkgroup) X(channel) X(input_channel) X(output_channel)        \
    X(control_channel) X(site) X(system) X(other_system) X(status) X(message_number) X(subfleet)          \
    X(patch_id) X(size_code) X(options) X(digital) X(id) X(id_2) X(command) X(command_2) X(function)      \
    X(function_code) X(code) X(number) X(band) X(features) X(slot_text) X(date)                           \
    X(detail) X(state)

enum class FieldName : std::uint8_t {
    none,  // not a field: a label the table does not know
    by_flag,  // a code that writes its own label (the u modifier): radio or talkgroup
    second,   // "and", "+": the second value of the label before
#define OSWLOG_FIELD_ENUM(name) name,
    OSWLOG_FIELD_NAMES(OSWLOG_FIELD_ENUM)
#undef OSWLOG_FIELD_ENUM
};

#define OSWLOG_FIELD_ONE(name) +1
constexpr std::size_t FIELD_NAME_COUNT = 3 OSWLOG_FIELD_NAMES(OSWLOG_FIELD_ONE);
#undef OSWLOG_FIELD_ONE

// What a field holds, and so how it is written.
enum class FieldForm : std::uint8_t {
    id,      // hexadecimal as the log shows it, and its decimal value beside it
    number,  // a decimal number
    text,    // words (call options, a band, characters from the capture)
    flag,    // true or false
};

// Which value a filter or a column of the CSV form finds a field under.
enum class FieldClass : std::uint8_t { other, radio, talkgroup, channel, site };

// The label before a code (trimmed, without a final "0x") and the field it names.
struct FieldLabel {
    std::string_view label;
    FieldName name;
};
// clang-format off
inline constexpr FieldLabel field_labels[] = {
    {"radio", FieldName::radio},                  {"radios", FieldName::radio},
    {"called radio", FieldName::called_radio},    {"talkgroup", FieldName::talkgroup},
    {"fleet-map talkgroup", FieldName::talkgroup}, {"channel", FieldName::channel},
    {"input", FieldName::input_channel},          {"input channel", FieldName::input_channel},
    {"output", FieldName::output_channel},        {"output channel", FieldName::output_channel},
    {"control channel", FieldName::control_channel}, {"site", FieldName::site},
    {"system", FieldName::system},                {"other system", FieldName::other_system},
    {"status", FieldName::status},                {"message", FieldName::message_number},
    {"subfleet", FieldName::subfleet},            {"ID", FieldName::id},
    {"IDs", FieldName::id},                       {"Command", FieldName::command},
    {"Word pair", FieldName::command},            {"Extended function", FieldName::function},
    {"code", FieldName::code},                    {"number", FieldName::number},
    {"function code", FieldName::function_code},  {"and", FieldName::second},
    {"+", FieldName::second},                     {"", FieldName::by_flag},
};
// clang-format on

// The field a second value of a label takes ("radios &I and &i").
constexpr FieldName second_field(FieldName first) {
    switch (first) {
    case FieldName::radio:
        return FieldName::radio_2;
    case FieldName::id:
        return FieldName::id_2;
    case FieldName::command:
        return FieldName::command_2;
    default:
        return FieldName::none;
    }
}

constexpr FieldClass field_class(FieldName name) {
    switch (name) {
    case FieldName::radio:
    case FieldName::radio_2:
    case FieldName::called_radio:
        return FieldClass::radio;
    case FieldName::talkgroup:
        return FieldClass::talkgroup;
    case FieldName::channel:
    case FieldName::input_channel:
    case FieldName::output_channel:
    case FieldName::control_channel:
        return FieldClass::channel;
    case FieldName::site:
        return FieldClass::site;
    default:
        return FieldClass::other;
    }
}

constexpr bool is_field_letter(char c) { return c == 'C' || c == 'I' || c == 'c' || c == 'i'; }
constexpr bool is_modifier_letter(char c) { return c >= 'a' && c <= 'z'; }

// Where the code that starts at the '&' at code ends: past its field letter and
// its modifiers.
constexpr std::size_t code_end(std::string_view text, std::size_t code) {
    std::size_t end = code + 1;
    if (end < text.size()) ++end;
    while (end < text.size() && is_modifier_letter(text[end])) ++end;
    return end;
}

// The label of the code at position code of a template: the text back to the
// previous code, ':', ',' or '(' (or the start), trimmed, without a final "0x".
constexpr std::string_view code_label(std::string_view text, std::size_t code) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < code; ++i) {
        const char c = text[i];
        if (c == ':' || c == ',' || c == '(') {
            start = i + 1;
        } else if (c == '&') {
            start = code_end(text, i);
            i = start - 1;
        }
    }
    std::string_view label = text.substr(start, code - start);
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    if (label.size() >= 2 && label.substr(label.size() - 2) == "0x") label.remove_suffix(2);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    return label;
}

constexpr FieldName label_field(std::string_view label) {
    for (const FieldLabel& entry : field_labels)
        if (entry.label == label) return entry.name;
    return FieldName::none;
}

// The field of the code at position code; the modifiers tell the codes that name
// themselves. FieldName::none when the template does not name it.
constexpr FieldName template_code_field(std::string_view text, std::size_t code) {
    const std::size_t end = code_end(text, code);
    const std::size_t first_modifier = code + 2 <= end ? code + 2 : end;
    const std::string_view modifiers = text.substr(first_modifier, end - first_modifier);
    if (modifiers.find('v') != std::string_view::npos) return FieldName::digital;
    const FieldName name = label_field(code_label(text, code));
    if (name == FieldName::by_flag) return modifiers.find('u') != std::string_view::npos ? name : FieldName::none;
    if (name != FieldName::second) return name;
    // The second value of a label: find the code before it.
    std::size_t previous = std::string_view::npos;
    for (std::size_t i = 0; i < code; ++i) {
        if (text[i] == '&') {
            previous = i;
            i = code_end(text, i) - 1;
        }
    }
    if (previous == std::string_view::npos) return FieldName::none;
    return second_field(template_code_field(text, previous));
}

// The most codes a template of the tables holds.
constexpr std::size_t ROW_CODE_LIMIT = 6;

// The fields of a template's codes, in the order of the codes; FieldName::none
// where the template names none, and ok false when it has a code without a name or
// too many codes.
struct CodeFields {
    FieldName names[ROW_CODE_LIMIT] = {};
    bool ok = true;
};
constexpr CodeFields template_fields(std::string_view text) {
    CodeFields fields;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') continue;
        const FieldName name = template_code_field(text, i);
        if (count >= ROW_CODE_LIMIT || name == FieldName::none) {
            fields.ok = false;
            return fields;
        }
        fields.names[count++] = name;
        i = code_end(text, i) - 1;
    }
    return fields;
}

// A template cut into pieces, so that an expansion neither searches its text for
// codes nor measures it: each piece is the words before a code and the code itself;
// the last piece of a whole template is the words after its last code.
constexpr char PIECE_END = 0;     // field of the last piece: no code follows its words
constexpr char PIECE_BAD = '?';   // field of a code without a field letter

// What a code's modifiers do, read once when its template is cut: the steps that
// change its value, in order ('b' the row's bias off, 'n' the low digit, 's' the
// subfleet number), the display kind they leave, and what they add.
constexpr std::size_t VALUE_STEP_LIMIT = 4;
constexpr std::uint16_t KIND_OF_ROW = 0xFFFF;   // the kind of the row's test for the field
constexpr std::uint16_t KIND_BY_FLAG = 0xFFFE;  // 'u': a talkgroup or a radio, by the word's group flag
struct TemplatePiece {
    std::uint16_t literal_start = 0;  // in the template text
    std::uint16_t literal_length = 0;
    char field = PIECE_END;  // 'C', 'I', 'c', 'i', PIECE_END or PIECE_BAD
    char steps[VALUE_STEP_LIMIT] = {};
    std::uint8_t step_count = 0;
    std::uint16_t kind = KIND_OF_ROW;  // a kind code (0, 'i', 'n', 'r'), KIND_OF_ROW or KIND_BY_FLAG
    bool decimal = false;      // 'd': this and every later plain number of the template are decimal
    bool options = false;      // 'o'
    bool label = false;        // 'u'
    bool voice_mark = false;   // 'v'
    bool status_form = false;  // 'e'
};

// Reads the modifiers of a code into its piece; false when they change its value in
// more steps than a piece holds (no template has more than two).
constexpr bool read_modifiers(std::string_view modifiers, TemplatePiece& piece) {
    for (const char m : modifiers) {
        switch (m) {
        case 'b':
        case 'n':
        case 's':
            if (piece.step_count == VALUE_STEP_LIMIT) return false;
            piece.steps[piece.step_count++] = m;
            piece.kind = 0;
            break;
        case 'd':
            piece.decimal = true;
            piece.kind = 0;
            break;
        case 'h':
            piece.kind = 0;
            break;
        case 'r':
            piece.kind = 'n';
            break;
        case 't':
            piece.kind = 'i';
            break;
        case 'w':
            piece.kind = 'r';
            break;
        case 'o':
            piece.options = true;
            break;
        case 'u':
            piece.label = true;
            piece.kind = KIND_BY_FLAG;
            break;
        case 'v':
            piece.voice_mark = true;
            break;
        case 'e':
            piece.status_form = true;
            break;
        default:  // consumed without effect
            break;
        }
    }
    return true;
}

constexpr std::size_t TEMPLATE_PIECE_LIMIT = ROW_CODE_LIMIT + 1;
struct TemplatePieces {
    TemplatePiece items[TEMPLATE_PIECE_LIMIT] = {};
    std::uint8_t count = 0;
    std::size_t next = 0;  // where in the text cutting stopped: its end once the last piece is in
};

// Cuts text, from position from, into at most TEMPLATE_PIECE_LIMIT pieces. The
// last piece of the text has the field PIECE_END (or PIECE_BAD, where cutting
// stops); a text with more codes than that is cut again from pieces.next.
constexpr TemplatePieces cut_template(std::string_view text, std::size_t from = 0) {
    TemplatePieces pieces;
    std::size_t at = from;
    while (pieces.count < TEMPLATE_PIECE_LIMIT) {
        TemplatePiece& piece = pieces.items[pieces.count++];
        std::size_t code = at;
        while (code < text.size() && text[code] != '&') ++code;
        piece.literal_start = static_cast<std::uint16_t>(at);
        piece.literal_length = static_cast<std::uint16_t>(code - at);
        if (code >= text.size() || code + 1 >= text.size() || !is_field_letter(text[code + 1])) {
            piece.field = code >= text.size() ? PIECE_END : PIECE_BAD;
            at = text.size();
            break;
        }
        piece.field = text[code + 1];
        at = code_end(text, code);
        if (!read_modifiers(text.substr(code + 2, at - (code + 2)), piece)) {
            piece.field = PIECE_BAD;
            at = text.size();
            break;
        }
    }
    pieces.next = at;
    return pieces;
}

// The name as structured output writes it.
Text field_name_text(FieldName name);
