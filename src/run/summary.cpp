// The end-of-run summary.
#include "decode/decode.h"
#include "fleetmap/fleetmap.h"
#include "input/input.h"
#include "run/run.h"
#include "run/texts.h"

namespace {

STORED_TEXT auto msg_end_of_data = scramble_text("\nEnd of capture.\n");
STORED_TEXT auto default_system_id_text = scramble_text("none");
STORED_TEXT auto fmt_system_id = scramble_text("%04x");
STORED_TEXT auto default_number_text = scramble_text("none");
STORED_TEXT auto fmt_summary_line =
    scramble_text("Summary: system %s, last site number %s, newer-form system ID word (32B) seen: %s, CW identification seen: %s\n");
STORED_TEXT auto text_flag_set = scramble_text("yes");
STORED_TEXT auto text_flag_clear = scramble_text("no");
STORED_TEXT auto fmt_ident_line = scramble_text("Site identifier text: \"%s\"\n");
STORED_TEXT auto msg_numbers_heading = scramble_text("Sites heard in site broadcasts:");
STORED_TEXT auto fmt_number_item = scramble_text(" %u");
STORED_TEXT auto msg_no_numbers = scramble_text(" none\n");
STORED_TEXT auto msg_fleet_mismatch = scramble_text("Warning: some IDs disagreed with the fleet map\n");
STORED_TEXT auto fmt_repeat_count = scramble_text("Warning: %l channel%5p reassigned within 20 records (repeat alerts)\n");

// Plain by design: this line is the one most often read by scripts.
const char* const fmt_statistics = "%,l OSW's; %,l table lookups (%.2l per OSW).\n";

constexpr std::size_t SHORT_TEXT_SIZE = 12;

}  // namespace

void print_summary() {
    if (opt_quiet == 0) write_text(HANDLE_STDOUT, msg_end_of_data);

    char system_text[SHORT_TEXT_SIZE];
    if (system_id != 0) {
        format_into(system_text, sizeof system_text, fmt_system_id, arg_u16(system_id));
    } else {
        text_copy(system_text, sizeof system_text, default_system_id_text);
    }
    char number_text[SHORT_TEXT_SIZE];
    if (special_number != -1) {
        int_to_text(special_number, number_text);
    } else {
        text_copy(number_text, sizeof number_text, default_number_text);
    }
    print_to(HANDLE_STDOUT, fmt_summary_line, arg_text(static_cast<const char*>(system_text)),
             arg_text(static_cast<const char*>(number_text)),
             arg_text(special_flag_seen != 0 ? Text(text_flag_set) : Text(text_flag_clear)),
             arg_text(status_ef_seen != 0 ? Text(text_flag_set) : Text(text_flag_clear)));

    strip_trailing_blanks(ident_text);
    if (ident_text[0] != 0) print_to(HANDLE_STDOUT, fmt_ident_line, arg_text(static_cast<const char*>(ident_text)));

    print_to(HANDLE_STDOUT, msg_numbers_heading);
    bool any_number = false;
    for (int n = 1; n <= 64; ++n) {
        if (numbers_seen[n] == 0) continue;
        print_to(HANDLE_STDOUT, fmt_number_item, arg_u16(static_cast<std::uint16_t>(n)));
        any_number = true;
    }
    write_text(HANDLE_STDOUT, any_number ? Text("\n") : Text(msg_no_numbers));

    if (fleet_mismatch_seen != 0) {
        write_text(HANDLE_STDERR, '\a');
        write_text(HANDLE_STDOUT, msg_fleet_mismatch);
    }
    if (repeat_count != 0) {
        write_text(HANDLE_STDERR, '\a');
        show_formatted(fmt_repeat_count, arg_i64(repeat_count));
    }

    // The counters and the ratio are 64-bit so that long captures count right; for
    // counts that fit 32 bits the line is the same as with 32-bit arithmetic.
    if (osw_search_count >= 2) {
        const auto searches = static_cast<std::int64_t>(osw_search_count);
        const auto lookups = static_cast<std::int64_t>(table_lookup_count);
        print_to(HANDLE_STDERR, fmt_statistics, arg_i64(searches), arg_i64(lookups), arg_i64(lookups * 100 / searches));
    }
}
