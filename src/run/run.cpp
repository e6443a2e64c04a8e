// The run sequence: options, header, pre-scan, fleet map, decode pass, summary.
#include "run/run.h"

#include "decode/decode.h"
#include "fleetmap/fleetmap.h"
#include "input/input.h"
#include "run/texts.h"

std::uint16_t in_prescan;
InputReader capture_reader;

namespace {

STORED_TEXT auto msg_alt_text_input = scramble_text("Input: text capture in fixed columns\n");
STORED_TEXT auto msg_text_input = scramble_text("Input: text capture, three tokens per line\n");
STORED_TEXT auto msg_six_byte_input = scramble_text("Input: capture of 6-byte records\n");
STORED_TEXT auto msg_system_id_conflict = scramble_text("Warning: the capture holds more than one system ID\n");
STORED_TEXT auto fmt_fleet_map_loaded = scramble_text("Fleet map \"%s\" loaded for system %04x\n");
STORED_TEXT auto fmt_no_fleet_map = scramble_text("No fleet map for system %04x\n");
STORED_TEXT auto msg_no_system_id = scramble_text("No system ID found in the capture\n");
STORED_TEXT auto msg_kind_heading = scramble_text("System kind: ");
STORED_TEXT auto msg_320_30b_note = scramble_text("(320+30B pair seen) ");
STORED_TEXT auto msg_all_kinds = scramble_text("undetermined, any of the five kinds");
STORED_TEXT auto msg_kind_separator = scramble_text(" or ");
STORED_TEXT auto msg_kind_name_0 = scramble_text("fleet-mapped system without system ID words");
STORED_TEXT auto msg_kind_name_1 = scramble_text("talkgroup system, 800 MHz channel plan");
STORED_TEXT auto msg_kind_name_2 = scramble_text("hybrid talkgroup system with fleet-mapped blocks");
STORED_TEXT auto msg_kind_name_3 = scramble_text("talkgroup system, 900 MHz channel plan");
STORED_TEXT auto msg_kind_name_4 = scramble_text("VHF/UHF system with input and output channels");
STORED_TEXT auto msg_header_end = scramble_text("\n\n");

const Text kind_names[5] = {msg_kind_name_0, msg_kind_name_1, msg_kind_name_2, msg_kind_name_3, msg_kind_name_4};

// The definition is shown whole, and it may be as long as a fleet-map line: print_to's
// buffer would cut it and with it the system ID and the line end after it.
constexpr std::size_t LOADED_LINE_SIZE = FLEET_LINE_SIZE + 64;
char loaded_line[LOADED_LINE_SIZE];

void print_kinds() {
    write_text(HANDLE_STDOUT, msg_kind_heading);
    if (saw_320_30b != 0) write_text(HANDLE_STDOUT, msg_320_30b_note);
    if (system_kind_mask == 0) system_kind_mask = SYSKIND_ALL;
    if (system_kind_mask == SYSKIND_ALL) {
        write_text(HANDLE_STDOUT, msg_all_kinds);
    } else {
        bool written = false;
        for (int kind = 0; kind < 5; ++kind) {
            if ((system_kind_mask & (1u << kind)) == 0) continue;
            if (written) write_text(HANDLE_STDOUT, msg_kind_separator);
            write_text(HANDLE_STDOUT, kind_names[kind]);
            written = true;
        }
    }
    write_text(HANDLE_STDOUT, msg_header_end);
}

}  // namespace

int run_program() {
    init_ident_text();
    read_options();
    if (version_requested()) {
        show_version();
        return 0;
    }
    if (handle_is_file(HANDLE_STDIN) == 0 || help_requested()) {
        show_usage();
        return 0;
    }
    const int prepared = platform_prepare_input();
    if (prepared != 0) return prepared;
    reader_init(capture_reader, HANDLE_STDIN);

    write_text(HANDLE_STDOUT, run_title());
    if (opt_text != 0) write_text(HANDLE_STDOUT, opt_alt_text != 0 ? Text(msg_alt_text_input) : Text(msg_text_input));
    if (opt_six_byte != 0) write_text(HANDLE_STDOUT, msg_six_byte_input);

    in_prescan = 1;
    system_kind_mask = prescan_capture();
    in_prescan = 0;
    if (reader_error(capture_reader) != 0) return report_read_error(reader_error(capture_reader));

    if (system_id_conflict != 0) show_message(msg_system_id_conflict);
    if (system_id != 0) {
        if (load_fleet_map() == 0) {
            format_into(loaded_line, sizeof loaded_line, fmt_fleet_map_loaded,
                        arg_text(static_cast<const char*>(fleet_line)), arg_u16(system_id));
            write_text(HANDLE_STDOUT, static_cast<const char*>(loaded_line));
        } else {
            print_to(HANDLE_STDOUT, fmt_no_fleet_map, arg_u16(system_id));
        }
    } else {
        write_text(HANDLE_STDOUT, msg_no_system_id);
    }
    print_kinds();

    reader_rewind(capture_reader);
    decode_pass();
    if (reader_error(capture_reader) != 0) return report_read_error(reader_error(capture_reader));
    print_summary();
    return 0;
}

void start_program() {
    text_store_prepare();
    exit_program(run_program());
}

void reset_program_state() {
    text_store_prepare();
    platform_reset_state();
    options_reset_state();
    in_prescan = 0;
    reader_init(capture_reader, HANDLE_STDIN);
    capture_reader.record_pos = 0;
    input_reset_state();
    fleetmap_reset_state();
    decode_reset_state();
}
