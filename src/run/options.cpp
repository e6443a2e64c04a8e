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
STORED_TEXT auto spell_follow = scramble_text("--FOLLOW");
STORED_TEXT auto spell_learn = scramble_text("--LEARN=");

STORED_TEXT auto msg_title = scramble_text("oswlog: trunked radio control channel log\n");
STORED_TEXT auto msg_usage_2 = scramble_text("Usage: oswlog [options] < capture > log   (options in any case, anywhere)\n");
STORED_TEXT auto msg_usage_3 = scramble_text("  -6      the capture holds 6-byte records (default: 4-byte records)\n");
STORED_TEXT auto msg_usage_4 = scramble_text("  -T      text capture: one word per line, G or I, command, ID in hex\n");
STORED_TEXT auto msg_usage_5 = scramble_text("  -A      text capture in fixed columns: ID, G or I, command in hex\n");
STORED_TEXT auto msg_usage_6 = scramble_text("  -Q quiet, summary only  -O offsets  -ECHO echo text  -RAW10 raw repeat  -H help  -V version\n");
STORED_TEXT auto msg_usage_7 = scramble_text("The fleet map is read from fleetmap.txt in the directory of the oswlog program.\n");

STORED_TEXT auto fmt_version = scramble_text("oswlog %s\n");

bool tail_has(const char* tail, Text spelling) { return text_find(tail, spelling) != nullptr; }

// The records of --learn=N: 1 to LEARN_RECORDS_LIMIT, in decimal digits that end the
// word; 0 for anything else, which the run refuses.
std::uint32_t learn_value(const char* digits) {
    std::uint32_t value = 0;
    const char* p = digits;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
        if (value > LEARN_RECORDS_LIMIT) return 0;
    }
    if (p == digits || (*p != 0 && *p != ' ')) return 0;
    return value;
}

}  // namespace

Text run_title() { return Text(msg_title); }

Options read_options(const char* command_tail) {
    char tail[COMMAND_TAIL_SIZE] = {};
    text_copy(tail, sizeof tail, Text(command_tail));
    text_upper(tail);
    Options options;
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
    options.follow = tail_has(tail, spell_follow);
    const char* learn = text_find(tail, spell_learn);
    if (learn != nullptr) options.learn_records = learn_value(learn + text_length(spell_learn));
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
