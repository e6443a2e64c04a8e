// The end-of-run summary.
#include "decode/decode.h"
#include "platform/platform.h"
#include "run/run.h"

namespace {

STORED_TEXT auto msg_end_of_data = scramble_text("\nEnd of capture.\n");
STORED_TEXT auto default_system_id_text = scramble_text("unknown");
// Zero-filled to four upper-case hex digits, so an ID of 0x2A shows as 002A.
STORED_TEXT auto fmt_system_id = scramble_text("%04x");
STORED_TEXT auto default_number_text = scramble_text("unknown");
// The site number is the latest one broadcast; the one-word system ID is the 0x32B form.
STORED_TEXT auto fmt_summary_line =
    scramble_text("Summary: system %s, latest site number %s, one-word system ID %s, Morse identification %s\n");
STORED_TEXT auto text_flag_set = scramble_text("seen");
STORED_TEXT auto text_flag_clear = scramble_text("not seen");
STORED_TEXT auto fmt_ident_line = scramble_text("Site identifier text: \"%s\"\n");
STORED_TEXT auto msg_numbers_heading = scramble_text("Sites heard in site broadcasts:");
// The space leads, so items follow the heading, which has no line end of its own: "broadcasts: 3
// 17".
STORED_TEXT auto fmt_number_item = scramble_text(" %u");
STORED_TEXT auto msg_no_numbers = scramble_text(" none\n");
STORED_TEXT auto msg_fleet_mismatch = scramble_text("Warning: some IDs disagreed with the fleet map\n");
STORED_TEXT auto msg_fleet_map_missing = scramble_text("Warning: some IDs were checked against a fleet map, but none is loaded\n");
// The p directive takes no argument: it looks at the number just printed, so 1 gives "1 repeat
// alert" and 2 gives "2 repeat alerts".
STORED_TEXT auto fmt_repeat_count =
    scramble_text("Warning: %l repeat alert%1p (a channel reassigned within 20 records)\n");

// Plain by design: this line is the one most often read by scripts.
const char* const fmt_statistics = "%,l OSW's; %,l table lookups (%.2l per OSW).\n";

// Room for "unknown" or a sign and five digits, with the terminator. int_to_text is given no
// capacity, so this size alone keeps it in bounds.
constexpr std::size_t SHORT_TEXT_SIZE = 12;

}  // namespace

// Turns the gathered facts into lines in a fixed order and changes none of them. The quiet option
// drops only the end-of-capture line; warnings and statistics still appear.
void print_summary(const Options& options, std::uint16_t system_id, const SummaryFacts& facts,
                   std::uint16_t out, std::uint16_t errors) {
    if (!options.quiet) write_text(out, msg_end_of_data);

    char system_text[SHORT_TEXT_SIZE];
    // ID 0 stands for none known.
    if (system_id != 0) {
        format_into(system_text, sizeof system_text, fmt_system_id, arg_u16(system_id));
    } else {
        text_copy(system_text, sizeof system_text, default_system_id_text);
    }
    char number_text[SHORT_TEXT_SIZE];
    // Here -1 marks no number; 0 would print as a number.
    if (facts.special_number != -1) {
        int_to_text(facts.special_number, number_text);
    } else {
        text_copy(number_text, sizeof number_text, default_number_text);
    }
    print_to(out, fmt_summary_line, arg_text(static_cast<const char*>(system_text)),
             arg_text(static_cast<const char*>(number_text)),
             arg_text(facts.special_flag_seen ? Text(text_flag_set) : Text(text_flag_clear)),
             arg_text(facts.status_ef_seen ? Text(text_flag_set) : Text(text_flag_clear)));

    // Trimmed in a copy because facts is const. A text of blanks alone becomes empty and gets no
    // line, and control characters print in visible form, ESC as ^[.
    char ident_text[IDENT_TEXT_SIZE];
    text_copy(ident_text, sizeof ident_text, Text(static_cast<const char*>(facts.ident_text)));
    strip_trailing_blanks(ident_text);
    if (ident_text[0] != 0) print_to(out, fmt_ident_line, arg_shown(static_cast<const char*>(ident_text)));

    print_to(out, msg_numbers_heading);
    bool any_number = false;
    // The limit itself is included, so numbers_seen needs SITE_NUMBER_LIMIT + 1 entries; entry 0
    // is never listed.
    for (int n = 1; n <= SITE_NUMBER_LIMIT; ++n) {
        if (facts.numbers_seen[n] == 0) continue;
        print_to(out, fmt_number_item, arg_u16(static_cast<std::uint16_t>(n)));
        any_number = true;
    }
    // Either text ends the line the heading began.
    write_text(out, any_number ? Text("\n") : Text(msg_no_numbers));

    // A missing map only changes the wording: without a mismatch it is not reported here.
    if (facts.fleet_mismatch_seen) {
        write_text(errors, '\a');
        write_text(out, facts.fleet_map_missing ? Text(msg_fleet_map_missing) : Text(msg_fleet_mismatch));
    }
    if (facts.repeat_count != 0) {
        write_text(errors, '\a');
        show_formatted(fmt_repeat_count, arg_i64(facts.repeat_count));
    }

    // The counters and the ratio are 64-bit so that long captures count right; for
    // counts that fit 32 bits the line is the same as with 32-bit arithmetic.
    if (facts.osw_search_count >= 2) {
        const auto searches = static_cast<std::int64_t>(facts.osw_search_count);
        const auto lookups = static_cast<std::int64_t>(facts.table_lookup_count);
        // The ratio goes out in whole hundredths, cut rather than rounded, and %.2l puts the point
        // back: 10 lookups over 3 searches give 333, shown as 3.33. The test above also keeps the
        // divisor from being zero.
        print_to(errors, fmt_statistics, arg_i64(searches), arg_i64(lookups), arg_i64(lookups * 100 / searches));
    }
}
