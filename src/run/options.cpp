// The command-line switches and the usage text.
#include "platform/platform.h"
#include "run/run.h"
#include "run/texts.h"

std::uint16_t opt_quiet;
std::uint16_t opt_six_byte;
std::uint16_t opt_text;
std::uint16_t opt_offsets;
std::uint16_t opt_raw_repeat;
std::uint16_t opt_echo;
std::uint16_t opt_alt_text;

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

// The tail as read and upper-cased; the help and version switches are sought in it later.
constexpr std::size_t TAIL_BUFFER_SIZE = 256;
char command_tail[TAIL_BUFFER_SIZE];

std::uint16_t tail_has(Text spelling) {
    return text_find(static_cast<const char*>(command_tail), spelling) != nullptr ? 1 : 0;
}

}  // namespace

Text run_title() { return Text(msg_title); }

void read_options() {
    read_command_tail(command_tail);
    text_upper(command_tail);
    opt_quiet = tail_has(spell_quiet);
    opt_six_byte = tail_has(spell_six_byte);
    opt_text = tail_has(spell_text);
    opt_offsets = tail_has(spell_offsets);
    opt_raw_repeat = tail_has(spell_raw_repeat);
    opt_echo = tail_has(spell_echo);
    opt_alt_text = tail_has(spell_alt_text);
    if (opt_alt_text != 0) opt_text = 1;
}

bool help_requested() { return tail_has(spell_help) != 0; }

bool version_requested() { return tail_has(spell_version) != 0; }

void show_version() { print_to(HANDLE_STDOUT, fmt_version, arg_text(OSWLOG_VERSION)); }

void show_usage() {
    write_text(HANDLE_STDERR, msg_title);
    write_text(HANDLE_STDERR, msg_usage_2);
    write_text(HANDLE_STDERR, msg_usage_3);
    write_text(HANDLE_STDERR, msg_usage_4);
    write_text(HANDLE_STDERR, msg_usage_5);
    write_text(HANDLE_STDERR, msg_usage_6);
    write_text(HANDLE_STDERR, msg_usage_7);
}

void options_reset_state() {
    opt_quiet = opt_six_byte = opt_text = opt_offsets = opt_raw_repeat = opt_echo = opt_alt_text = 0;
    command_tail[0] = 0;
}
