// The command-line switches and the usage text.
#include "platform/platform.h"
#include "run/run.h"

namespace {

// Spellings are compared with the upper-cased command tail, so their letters are
// stored in upper case.
STORED_TEXT auto spell_quiet = scramble_text("-Q");
STORED_TEXT auto spell_six_byte = scramble_text("-6");
STORED_TEXT auto spell_text = scramble_text("-T");
STORED_TEXT auto spell_offsets = scramble_text("-O");
STORED_TEXT auto spell_raw_repeat = scramble_text("-RAW10");
STORED_TEXT auto spell_echo = scramble_text("-ECHO");
STORED_TEXT auto spell_alt_text = scramble_text("-A");
STORED_TEXT auto spell_help = scramble_text("-H");
STORED_TEXT auto spell_version = scramble_text("-V");

STORED_TEXT auto msg_title = scramble_text("oswlog: trunked radio control channel log\n");
STORED_TEXT auto msg_usage_2 = scramble_text("Usage: oswlog [options] < capture > log   (options in any case, anywhere)\n");
STORED_TEXT auto msg_usage_3 = scramble_text("  -6      the capture holds 6-byte records (default: 4-byte records)\n");
STORED_TEXT auto msg_usage_4 = scramble_text("  -T      text capture: one word per line, G or I, command, ID in hex\n");
STORED_TEXT auto msg_usage_5 = scramble_text("  -A      text capture in fixed columns: ID, G or I, command in hex\n");
STORED_TEXT auto msg_usage_6 = scramble_text("  -Q quiet, summary only  -O offsets  -ECHO echo text  -RAW10 raw repeat  -H help  -V version\n");
STORED_TEXT auto msg_usage_7 = scramble_text("The fleet map is read from fleetmap.txt in the directory of the oswlog program.\n");

STORED_TEXT auto fmt_version = scramble_text("oswlog %s\n");

bool tail_has(const char* tail, Text spelling) { return text_find(tail, spelling) != nullptr; }

// The long options of the structured forms, matched as whole words of the tail.
STORED_TEXT auto spell_json = scramble_text("--json");
STORED_TEXT auto spell_csv = scramble_text("--csv");
STORED_TEXT auto spell_no_idle = scramble_text("--no-idle");
STORED_TEXT auto spell_activity = scramble_text("--activity");
STORED_TEXT auto spell_talkgroup = scramble_text("--talkgroup=");
STORED_TEXT auto spell_radio = scramble_text("--radio=");
STORED_TEXT auto spell_channel = scramble_text("--channel=");
STORED_TEXT auto spell_message = scramble_text("--message=");

bool word_is(const char* word, std::size_t n, Text spelling) {
    return text_length(spelling) == n && text_compare_n(word, spelling, n) == 0;
}

// The value after "name=" when the word starts with it, else nullptr.
const char* word_value(const char* word, std::size_t n, Text spelling) {
    const std::size_t length = text_length(spelling);
    if (n < length || text_compare_n(word, spelling, length) != 0) return nullptr;
    return word + length;
}

// A comma-separated list of numbers; false when an item is no number.
bool read_list(const char* value, const char* end, bool hex, FilterList& list) {
    while (value < end) {
        const char* item_end = value;
        while (item_end < end && *item_end != ',') ++item_end;
        if (item_end > value) {
            char item[8] = {};
            if (item_end - value >= static_cast<std::ptrdiff_t>(sizeof item)) return false;
            for (const char* c = value; c < item_end; ++c) item[c - value] = *c;
            const char* stop = nullptr;
            std::uint16_t number = 0;
            const int code = hex ? parse_hex(item, &stop, &number) : parse_decimal(item, &stop, &number);
            if (code != 0 || *stop != 0) return false;
            if (list.count < FILTER_VALUE_LIMIT) list.values[list.count++] = number;
        }
        value = item_end + 1;
    }
    return true;
}

// ",a,b," from "a,b", cut at the field's size.
void read_names(const char* value, const char* end, char (&names)[MESSAGE_FILTER_SIZE]) {
    std::size_t used = 0;
    names[used++] = ',';
    for (const char* c = value; c < end && used + 2 < MESSAGE_FILTER_SIZE; ++c) names[used++] = *c;
    names[used++] = ',';
    names[used] = 0;
}

// Reads the long options of the structured forms from the tail and blanks them in
// upper, the upper-cased copy that the classic switches are sought in, so that no
// letter of them reads as a switch ("--activity" holds "-A").
void read_long_options(const char* tail, char* upper, Options& options) {
    const char* word = tail;
    while (*word != 0) {
        while (*word == ' ') ++word;
        const char* end = word;
        while (*end != 0 && *end != ' ') ++end;
        const auto n = static_cast<std::size_t>(end - word);
        bool known = true;
        const char* value = nullptr;
        if (n == 0) {
            break;
        } else if (word_is(word, n, spell_json)) {
            options.form = OutputForm::json;
        } else if (word_is(word, n, spell_csv)) {
            options.form = OutputForm::csv;
        } else if (word_is(word, n, spell_no_idle)) {
            options.no_idle = true;
        } else if (word_is(word, n, spell_activity)) {
            options.activity = true;
        } else if ((value = word_value(word, n, spell_talkgroup)) != nullptr) {
            if (!read_list(value, end, true, options.talkgroups)) options.bad_value = true;
        } else if ((value = word_value(word, n, spell_radio)) != nullptr) {
            if (!read_list(value, end, true, options.radios)) options.bad_value = true;
        } else if ((value = word_value(word, n, spell_channel)) != nullptr) {
            if (!read_list(value, end, false, options.channels)) options.bad_value = true;
        } else if ((value = word_value(word, n, spell_message)) != nullptr) {
            read_names(value, end, options.message_names);
        } else {
            known = false;
        }
        if (known) {
            for (std::size_t i = 0; i < n; ++i) upper[word - tail + static_cast<std::ptrdiff_t>(i)] = ' ';
        }
        word = end;
    }
}

}  // namespace

Text run_title() { return Text(msg_title); }

Options read_options(const char* command_tail) {
    char tail[COMMAND_TAIL_SIZE] = {};
    text_copy(tail, sizeof tail, Text(command_tail));
    text_upper(tail);
    Options options;
    read_long_options(command_tail, tail, options);
    options.quiet = tail_has(tail, spell_quiet);
    options.six_byte = tail_has(tail, spell_six_byte);
    options.text = tail_has(tail, spell_text);
    options.offsets = tail_has(tail, spell_offsets);
    options.raw_repeat = tail_has(tail, spell_raw_repeat);
    options.echo = tail_has(tail, spell_echo);
    options.alt_text = tail_has(tail, spell_alt_text);
    options.help = tail_has(tail, spell_help);
    options.version = tail_has(tail, spell_version);
    if (options.alt_text) options.text = true;
    // The text lines of a capture echoed into the log would break a structured form.
    if (options.form != OutputForm::text) options.echo = false;
    return options;
}

void show_version(std::uint16_t out) { print_to(out, fmt_version, arg_text(OSWLOG_VERSION)); }

void show_usage(std::uint16_t out) {
    write_text(out, msg_title);
    write_text(out, msg_usage_2);
    write_text(out, msg_usage_3);
    write_text(out, msg_usage_4);
    write_text(out, msg_usage_5);
    write_text(out, msg_usage_6);
    write_text(out, msg_usage_7);
}
