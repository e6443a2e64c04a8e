// The run of one capture: header, pre-scan, fleet map, decode pass, summary.
#include "run/run.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "decode/decode.h"
#include "input/input.h"
#include "platform/platform.h"

namespace {

STORED_TEXT auto msg_alt_text_input = scramble_text("Input: text capture in fixed columns\n");
STORED_TEXT auto msg_text_input = scramble_text("Input: text capture, three tokens per line\n");
STORED_TEXT auto msg_six_byte_input = scramble_text("Input: capture of 6-byte records\n");
STORED_TEXT auto fmt_system_id_conflict =
    scramble_text("Warning: more than one system ID in the capture, system %04x is used, system %04x was also seen\n");
STORED_TEXT auto fmt_fleet_map_loaded = scramble_text("Fleet map \"%s\" loaded for system %04x");
STORED_TEXT auto fmt_fleet_line_empty = scramble_text("Fleet-map line for system %04x holds no blocks");
STORED_TEXT auto fmt_known_channels = scramble_text(", %u known channel%1p\n");
STORED_TEXT auto msg_no_known_channels = scramble_text(", no known-channel list\n");
STORED_TEXT auto fmt_no_fleet_map = scramble_text("No fleet map for system %04x\n");
STORED_TEXT auto msg_no_system_id = scramble_text("No system ID found in the capture\n");
// "System kind (site broadcasts seen): 800 MHz talkgroup, 900 MHz talkgroup or VHF/UHF":
// the kinds still possible, as a list; the manual page says what each name means.
STORED_TEXT auto msg_kind_heading = scramble_text("System kind");
STORED_TEXT auto msg_320_30b_note = scramble_text(" (site broadcasts seen)");
STORED_TEXT auto msg_kind_colon = scramble_text(": ");
STORED_TEXT auto msg_all_kinds = scramble_text("not determined, any of the five");
STORED_TEXT auto msg_kind_comma = scramble_text(", ");
STORED_TEXT auto msg_kind_separator = scramble_text(" or ");
STORED_TEXT auto msg_kind_name_0 = scramble_text("fleet-mapped");
STORED_TEXT auto msg_kind_name_1 = scramble_text("800 MHz talkgroup");
STORED_TEXT auto msg_kind_name_2 = scramble_text("hybrid");
STORED_TEXT auto msg_kind_name_3 = scramble_text("900 MHz talkgroup");
STORED_TEXT auto msg_kind_name_4 = scramble_text("VHF/UHF");
STORED_TEXT auto msg_header_end = scramble_text("\n\n");
STORED_TEXT auto fmt_partial_record = scramble_text("oswlog: the last %l byte%1p of the capture: too few for a whole record\n");

// Keys of ten letters or more are stored like every phrase the program writes.
STORED_TEXT auto key_site_bc_seen = scramble_text("site_broadcasts_seen");

const Text kind_names[5] = {msg_kind_name_0, msg_kind_name_1, msg_kind_name_2, msg_kind_name_3, msg_kind_name_4};

// The definition is shown whole, and it may be as long as a fleet-map line: print_to's
// buffer would cut it and with it the system ID and the line end after it.
constexpr std::size_t LOADED_LINE_SIZE = shown_size(FLEET_LINE_SIZE) + 64;

// The fleet-map line of the header, after the map is looked up for the system. The
// result of load_fleet_map: 0 loaded, 1 none, 2 a definition error that ends the run.
// show false loads the map without a line (the JSON header tells of it instead).
int print_fleet_map_line(const RunRequest& request, std::uint16_t out, bool show, std::uint16_t system_id,
                         FleetMapLoad& load, std::uint16_t& kind_mask) {
    if (system_id == 0) {
        if (show) write_text(out, msg_no_system_id);
        return 1;
    }
    const int loaded = load_fleet_map(request.fleet_map, system_id, out, load);
    if (loaded == 2) return loaded;
    if (loaded != 0) {
        if (show) print_to(out, fmt_no_fleet_map, arg_u16(system_id));
        return loaded;
    }
    kind_mask &= load.kinds_kept;
    if (!show) return 0;
    char loaded_line[LOADED_LINE_SIZE];
    if (load.line[0] != 0) {
        format_into(loaded_line, sizeof loaded_line, fmt_fleet_map_loaded,
                    arg_shown(static_cast<const char*>(load.line)), arg_u16(system_id));
    } else {
        format_into(loaded_line, sizeof loaded_line, fmt_fleet_line_empty, arg_u16(system_id));
    }
    // At most CHANNEL_NUMBER_COUNT, so it fits the 16 bits of %u.
    const auto known = static_cast<std::uint16_t>(load.map.known_channels.listed.count());
    const std::size_t used = text_length(Text(static_cast<const char*>(loaded_line)));
    if (known != 0) {
        format_into(loaded_line + used, sizeof loaded_line - used, fmt_known_channels, arg_u16(known));
    } else {
        text_append(loaded_line, sizeof loaded_line, msg_no_known_channels);
    }
    write_text(out, static_cast<const char*>(loaded_line));
    return 0;
}

void print_kinds(std::uint16_t out, bool saw_320_30b, std::uint16_t kind_mask) {
    write_text(out, msg_kind_heading);
    if (saw_320_30b) write_text(out, msg_320_30b_note);
    write_text(out, msg_kind_colon);
    if (kind_mask == SYSKIND_ALL) {
        write_text(out, msg_all_kinds);
    } else {
        int left = 0;
        for (int kind = 0; kind < 5; ++kind) {
            if ((kind_mask & (1u << kind)) != 0) ++left;
        }
        const int total = left;
        for (int kind = 0; kind < 5; ++kind) {
            if ((kind_mask & (1u << kind)) == 0) continue;
            if (left != total) write_text(out, left == 1 ? Text(msg_kind_separator) : Text(msg_kind_comma));
            write_text(out, kind_names[kind]);
            --left;
        }
    }
    write_text(out, msg_header_end);
}

// {"type":"header","program":"oswlog","version":"...","input":"4-byte","system":"2A5C",
//  "system_dec":10844,"system_id_conflict":false,"fleet_map_file":"/etc/oswlog/fleetmap.txt",
//  "fleet_map_line_number":3,"fleet_map":"B0=A ..."|null,
//  "site_broadcasts_seen":false,"kinds":[1,3],"kind_names":["...","..."]}
void print_json_header(std::uint16_t out, const Options& options, const PrescanResult& learned,
                       const FleetMapLoad& load, bool loaded, std::uint16_t kind_mask) {
    const char* fleet_line = loaded ? static_cast<const char*>(load.line) : nullptr;
    StructLine line;
    line_reset(line);
    json_open(line, '{');
    json_key(line, Text("type"));
    json_string(line, Text("header"));
    json_key(line, Text("program"));
    json_string(line, Text("oswlog"));
    json_key(line, Text("version"));
    json_string(line, Text(OSWLOG_VERSION));
    json_key(line, Text("input"));
    json_string(line, Text(options.alt_text ? "fixed-columns" : options.text ? "text" : options.six_byte ? "6-byte" : "4-byte"));
    json_key(line, Text("system"));
    if (learned.system_id != 0) {
        char digits[8];
        format_into(digits, sizeof digits, Text("%04x"), arg_u16(learned.system_id));
        json_string(line, static_cast<const char*>(digits));
        json_key_dec(line, Text("system"));
        json_number(line, learned.system_id);
    } else {
        json_null(line);
    }
    json_key(line, Text("system_id_conflict"));
    json_bool(line, learned.system_id_conflict);
    json_key(line, Text("fleet_map_file"));
    if (load.file[0] != 0) {
        json_string(line, Text(static_cast<const char*>(load.file)));
    } else {
        json_null(line);
    }
    json_key(line, Text("fleet_map_line_number"));
    if (loaded) {
        json_number(line, load.line_number);
    } else {
        json_null(line);
    }
    json_key(line, Text("fleet_map"));
    if (fleet_line != nullptr) {
        json_string(line, fleet_line, text_length(Text(fleet_line)));
    } else {
        json_null(line);
    }
    json_key(line, key_site_bc_seen);
    json_bool(line, learned.saw_320_30b);
    json_key(line, Text("kinds"));
    json_open(line, '[');
    for (int kind = 0; kind < 5; ++kind) {
        if ((kind_mask & (1u << kind)) == 0) continue;
        if (!line.first) line_put(line, ",", 1);
        json_number(line, kind);
        line.first = false;
    }
    json_close(line, ']');
    json_key(line, Text("kind_names"));
    json_open(line, '[');
    for (int kind = 0; kind < 5; ++kind) {
        if ((kind_mask & (1u << kind)) == 0) continue;
        if (!line.first) line_put(line, ",", 1);
        json_string(line, kind_names[kind]);
        line.first = false;
    }
    json_close(line, ']');
    json_close(line, '}');
    line_put(line, "\n", 1);
    write_text(out, static_cast<const char*>(line.text));
}

void print_csv_heading(std::uint16_t out) {
    write_text(out, Text("record,offset,time,words,name,radio,talkgroup,channel,site,options,text,note\n"));
}

// Frees what calloc gave.
struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

}  // namespace

int run_capture(const RunRequest& request) {
    const Options& options = request.options;
    const std::uint16_t out = request.output;
    // A structured form keeps standard output for its own lines: a CSV run writes the
    // text header and summary to standard error, a JSON run writes them as objects
    // (and what the pre-scan and the fleet-map search report to standard error).
    const bool json = options.form == OutputForm::json;
    const std::uint16_t text_out = options.form == OutputForm::text ? out : request.errors;
    // The one global of a run: the reader's buffer is as large as the stack that the
    // start-up check makes sure of, so it lives outside the stack. Runs follow each
    // other, and each starts the reader afresh.
    static InputReader reader;
    reader_init(reader, request.input);
    // A followed capture is read once, as it arrives: the reader keeps the learning
    // window for the decode pass, the finished lines go out whenever the input
    // waits, and an interrupt ends the input, not the run.
    ReaderFollow follow;
    if (options.follow) {
        follow.name = request.input_name;
        follow.tape_limit = learning_window_bytes(options);
        reader_follow(reader, follow);
        set_line_buffered(true);
        set_signals_end_input(true);
    }

    if (!json) {
        write_text(text_out, run_title());
        if (options.text) write_text(text_out, options.alt_text ? Text(msg_alt_text_input) : Text(msg_text_input));
        if (options.six_byte) write_text(text_out, msg_six_byte_input);
    }

    const PrescanResult learned = prescan_capture(reader, options, text_out);
    if (reader_error(reader) != 0) return report_read_error(reader_error(reader));
    if (learned.system_id_conflict) {
        // Standard output carries only the structured lines; the JSON header has the flag.
        if (options.form == OutputForm::text) {
            show_formatted(fmt_system_id_conflict, arg_u16(learned.system_id), arg_u16(learned.other_system_id));
        } else {
            print_to(request.errors, fmt_system_id_conflict, arg_u16(learned.system_id),
                     arg_u16(learned.other_system_id));
        }
    }

    std::uint16_t kind_mask = learned.kind_mask;
    FleetMapLoad load;
    const int loaded = print_fleet_map_line(request, text_out, !json, learned.system_id, load, kind_mask);
    if (loaded == 2) return 1;
    // No kind left means the patterns contradicted each other: any kind may apply.
    if (kind_mask == 0) kind_mask = SYSKIND_ALL;
    if (json) {
        print_json_header(out, options, learned, load, loaded == 0, kind_mask);
    } else {
        print_kinds(text_out, learned.saw_320_30b, kind_mask);
    }
    if (options.form == OutputForm::csv) print_csv_heading(out);

    reader_rewind(reader);
    SummaryFacts facts;
    // The report's counts are a few megabytes: made only when asked for, zeroed, and
    // as large for a short capture as for a long one. From calloc, whose memory the
    // system hands out zeroed a page at a time as it is written: only the pages of
    // the IDs a capture holds become resident, where zeroing them all made the
    // whole table so.
    std::unique_ptr<ActivityCounts, FreeMemory> activity;
    if (options.activity && !options.quiet) {
        activity.reset(static_cast<ActivityCounts*>(std::calloc(1, sizeof(ActivityCounts))));
        if (activity == nullptr) throw std::bad_alloc();
    }
    const DecodeSetup setup{options, load.map, kind_mask, out, request.errors, loaded == 0, activity.get()};
    decode_pass(reader, setup, facts);
    if (reader_error(reader) != 0) return report_read_error(reader_error(reader));
    // A binary pass that ended inside a record met the end of a capture cut short.
    if (!options.text) {
        const std::int64_t record_size = options.six_byte ? 6 : 4;
        const std::int64_t left = reader_delivered(reader) % record_size;
        if (left != 0) print_to(request.errors, fmt_partial_record, arg_i64(left));
    }
    if (json) {
        print_json_summary(learned.system_id, facts, out, request.errors);
    } else {
        print_summary(options, learned.system_id, facts, text_out, request.errors);
    }
    if (activity != nullptr) {
        if (json) {
            print_activity_json(*activity, out);
        } else {
            print_activity_text(*activity, text_out);
        }
    }
    return 0;
}
