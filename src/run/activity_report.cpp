// The activity report after the summary: the counts of the whole capture by
// talkgroup, radio and channel, busiest first; a table of at most 100 columns in the
// text form, one object in JSON.
#include <algorithm>
#include <iterator>
#include <tuple>

#include "decode/decode.h"
#include "platform/platform.h"
#include "run/run.h"

namespace {

STORED_TEXT auto msg_talkgroup_heading = scramble_text("\nActivity by talkgroup (busiest first):\n");
STORED_TEXT auto msg_talkgroup_columns =
    scramble_text("talkgroup   calls  grants updates  radios channels  first                 last\n");
// The widths must agree with the heading above. With its spaces, a row takes 74 characters before
// the last column, so a last cell of up to 21 characters ends at 95, within the 100 columns.
STORED_TEXT auto fmt_talkgroup_row = scramble_text("%9s %7l %7l %7l %7l %8l  %21S %s\n");
STORED_TEXT auto msg_radio_heading = scramble_text("\nActivity by radio (busiest first):\n");
STORED_TEXT auto msg_radio_columns =
    scramble_text("radio  talkgroups  grants affiliations statuses emergencies messages\n");
STORED_TEXT auto fmt_radio_row = scramble_text("%5S %11l %7l %12l %8l %11l %8l\n");
STORED_TEXT auto msg_channel_heading = scramble_text("\nActivity by channel (busiest first):\n");
STORED_TEXT auto msg_channel_columns = scramble_text("channel  grants   calls messages  busiest talkgroup (calls)\n");
STORED_TEXT auto fmt_channel_row = scramble_text("%7u %7l %7l %8l  %s\n");
// The busiest cell of a channel row: talkgroup 0x1a2 with 17 calls gives "1a2 (17)".
STORED_TEXT auto fmt_busiest = scramble_text("%s (%l)");
STORED_TEXT auto msg_pairs_full =
    scramble_text("Note: too many pairs of IDs to count them all; radios, talkgroups and channels are lower bounds\n");
STORED_TEXT auto fmt_record = scramble_text("record %l");

// Keys of ten letters or more are stored like every phrase the program writes.
STORED_TEXT auto key_tg_count = scramble_text("talkgroups");
STORED_TEXT auto key_affil_count = scramble_text("affiliations");
STORED_TEXT auto key_emerg_count = scramble_text("emergencies");

// Room for the longest cell built here from an ID or a number: "record 4294967295" is 17
// characters and its end mark. The helpers take a reference to an array of exactly this size, so
// sizeof out is 32 and not the size of a pointer.
constexpr std::size_t CELL_SIZE = 32;

// A talkgroup as the log shows it (the group form), a radio in four digits.
void talkgroup_text(std::uint16_t id, char (&out)[CELL_SIZE]) { format_into(out, sizeof out, Text("%03x"), arg_u16(id)); }
void radio_text(std::uint16_t id, char (&out)[CELL_SIZE]) { format_into(out, sizeof out, Text("%04x"), arg_u16(id)); }

// The time of the record, or the record itself when no time stamp came before it.
void when_text(std::uint32_t time, std::uint32_t record, char (&out)[CELL_SIZE]) {
    // A time of 0 means that no time is known; the record number then still tells where in the
    // capture the entry was seen.
    if (time != 0) {
        format_activity_time(time, out);
    } else {
        format_into(out, sizeof out, fmt_record, arg_i64(record));
    }
}

// The entries that saw a message, into counts.order busiest first: by key, largest
// first, and the lower ID or channel on a tie. Returns how many.
template <typename Entry, std::size_t N, typename Key>
std::size_t sort_active(ActivityCounts& counts, const Entry (&entries)[N], Key key) {
    // Every entry may be active, so the order must have room for all N indexes.
    static_assert(N <= std::size(ActivityCounts{}.order));
    // The index of an entry is its talkgroup ID, radio ID or channel number, so the order ends up
    // holding IDs. Entries without a message are left out, and n stays 0 when nothing was seen.
    std::size_t n = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (entries[i].messages != 0) counts.order[n++] = static_cast<std::uint16_t>(i);
    // Only the indexes are sorted. The entries must stay where they are, because their position is
    // their ID.
    std::sort(counts.order, counts.order + n, [&entries, &key](std::uint16_t a, std::uint16_t b) {
        const auto key_a = key(entries[a]);
        const auto key_b = key(entries[b]);
        // Tuples compare member by member, so a later member counts only when the earlier ones are
        // equal. The final comparison of indexes leaves no ties, which gives the same order on
        // every run although std::sort does not keep equal elements in place.
        if (key_a != key_b) return key_a > key_b;
        return a < b;
    });
    // The order is shared by the three sorts, so a result holds only until the next sort; slots
    // from n on are left over from earlier use.
    return n;
}

// Calls decide first, then grants and updates together, then messages: 3 calls with 1 grant come
// before 2 calls with 50 grants.
std::size_t sort_by_talkgroup(ActivityCounts& counts) {
    return sort_active(counts, counts.talkgroups, [](const TalkgroupActivity& x) {
        return std::make_tuple(x.calls, x.grants + x.updates, x.messages);
    });
}

// A radio that was never granted a channel is still listed if it sent messages, after those with
// grants.
std::size_t sort_by_radio(ActivityCounts& counts) {
    return sort_active(counts, counts.radios,
                       [](const RadioActivity& x) { return std::make_tuple(x.grants, x.messages); });
}

// Grants come before calls here, unlike the talkgroup order. A channel with messages but neither
// grants nor calls is listed last.
std::size_t sort_by_channel(ActivityCounts& counts) {
    return sort_active(counts, counts.channels,
                       [](const ChannelActivity& x) { return std::make_tuple(x.grants, x.calls); });
}

// The talkgroup with the most calls on each channel (the lower ID on a tie), and its
// calls; found in one pass over the pairs.
struct Busiest {
    // Meaningful only where the calls of the same channel are not 0, since 0 is also a possible
    // talkgroup ID.
    std::uint16_t talkgroup[ACTIVITY_CHANNEL_COUNT];
    std::uint32_t calls[ACTIVITY_CHANNEL_COUNT];
};
void find_busiest(const ActivityCounts& counts, Busiest& busiest) {
    for (std::size_t i = 0; i < ACTIVITY_CHANNEL_COUNT; ++i) {
        busiest.talkgroup[i] = 0;
        busiest.calls[i] = 0;
    }
    for (const ActivityPair& pair : counts.talkgroup_channel.slots) {
        if (pair.key == 0 || pair.calls == 0) continue;
        const std::uint32_t key = pair.key - 1;
        const auto talkgroup = static_cast<std::uint16_t>(key >> 16);
        const std::size_t channel = key & 0x3FF;
        if (pair.calls > busiest.calls[channel] ||
            (pair.calls == busiest.calls[channel] && talkgroup < busiest.talkgroup[channel])) {
            busiest.talkgroup[channel] = talkgroup;
            busiest.calls[channel] = pair.calls;
        }
    }
}

// The key is a Text, so both plain literals and the stored keys can be passed.
void put_number_member(StructLine& line, Text key, std::int64_t value) {
    json_key(line, key);
    json_number(line, value);
}

// Writes the ID twice, as the string people see and as a number: 0x1a2 gives "1a2" and 418.
void put_id_member(StructLine& line, const char* key, const char* dec_key, const char* shown, std::uint16_t id) {
    json_key(line, Text(key));
    json_string(line, Text(shown));
    json_key(line, Text(dec_key));
    json_number(line, id);
}

void put_time_member(StructLine& line, const char* key, std::uint32_t time) {
    json_key(line, Text(key));
    // An unknown time is written as null instead of being dropped, so both time members are
    // present in every talkgroup entry.
    if (time == 0) {
        json_null(line);
        return;
    }
    char text[CELL_SIZE];
    format_activity_time(time, text);
    json_string(line, Text(static_cast<const char*>(text)));
}

// One entry of a list: written at once, so that the object never has to fit a line.
void write_piece(std::uint16_t out, StructLine& line) { write_text(out, static_cast<const char*>(line.text)); }

}  // namespace

// The counts are not const because each sort rewrites their order. Each table must therefore be
// printed in full before the next sort.
void print_activity_text(ActivityCounts& counts, std::uint16_t out) {
    char id[CELL_SIZE];
    char first[CELL_SIZE];
    char last[CELL_SIZE];
    write_text(out, msg_talkgroup_heading);
    write_text(out, msg_talkgroup_columns);
    std::size_t n = sort_by_talkgroup(counts);
    for (std::size_t i = 0; i < n; ++i) {
        const TalkgroupActivity& entry = counts.talkgroups[counts.order[i]];
        talkgroup_text(counts.order[i], id);
        when_text(entry.first_time, entry.first_record, first);
        when_text(entry.last_time, entry.last_record, last);
        print_to(out, fmt_talkgroup_row, arg_text(static_cast<const char*>(id)), arg_i64(entry.calls),
                 arg_i64(entry.grants), arg_i64(entry.updates), arg_i64(entry.radios), arg_i64(entry.channels),
                 arg_text(static_cast<const char*>(first)), arg_text(static_cast<const char*>(last)));
    }
    write_text(out, msg_radio_heading);
    write_text(out, msg_radio_columns);
    n = sort_by_radio(counts);
    for (std::size_t i = 0; i < n; ++i) {
        const RadioActivity& entry = counts.radios[counts.order[i]];
        radio_text(counts.order[i], id);
        print_to(out, fmt_radio_row, arg_text(static_cast<const char*>(id)), arg_i64(entry.talkgroups),
                 arg_i64(entry.grants), arg_i64(entry.affiliations), arg_i64(entry.statuses),
                 arg_i64(entry.emergencies), arg_i64(entry.messages));
    }
    write_text(out, msg_channel_heading);
    write_text(out, msg_channel_columns);
    // Being static, it is shared between calls, so two calls must not overlap.
    static Busiest busiest;  // 6 KiB of work space, outside the stack; refilled by every report
    find_busiest(counts, busiest);
    n = sort_by_channel(counts);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t channel = counts.order[i];
        const ChannelActivity& entry = counts.channels[channel];
        // Starts empty, so the last column stays blank for a channel on which no talkgroup had a
        // call.
        char cell[CELL_SIZE] = {};
        // The calls are tested and not the talkgroup, because 0 can be a real ID.
        if (busiest.calls[channel] != 0) {
            talkgroup_text(busiest.talkgroup[channel], id);
            format_into(cell, sizeof cell, fmt_busiest, arg_text(static_cast<const char*>(id)),
                        arg_i64(busiest.calls[channel]));
        }
        print_to(out, fmt_channel_row, arg_u16(channel), arg_i64(entry.grants), arg_i64(entry.calls),
                 arg_i64(entry.messages), arg_text(static_cast<const char*>(cell)));
    }
    if (counts.pairs_full) write_text(out, msg_pairs_full);
}

// The object goes out in pieces, with the line reset before each one. Only the last piece holds a
// line break, so the whole report is a single line of JSON.
void print_activity_json(ActivityCounts& counts, std::uint16_t out) {
    StructLine line;
    char id[CELL_SIZE];
    line_reset(line);
    line_put(line, Text("{\"type\":\"activity\",\"call_window\":"));
    json_number(line, CALL_WINDOW);
    line_put(line, Text(",\"pairs_full\":"));
    json_bool(line, counts.pairs_full);
    // Without this the next key would be written as the first member, with no comma before it.
    line.first = false;  // the members above were written whole
    json_key(line, key_tg_count);
    // This bracket is closed by the piece that opens the radio list; with no active talkgroup the
    // two join to an empty list.
    line_put(line, "[", 1);
    write_piece(out, line);
    std::size_t n = sort_by_talkgroup(counts);
    for (std::size_t i = 0; i < n; ++i) {
        const TalkgroupActivity& entry = counts.talkgroups[counts.order[i]];
        line_reset(line);
        // The line is reset for every entry and knows nothing of the one before, so the comma
        // between entries is put here, before all but the first.
        if (i != 0) line_put(line, ",", 1);
        json_open(line, '{');
        talkgroup_text(counts.order[i], id);
        put_id_member(line, "talkgroup", "talkgroup_dec", id, counts.order[i]);
        put_number_member(line, "calls", entry.calls);
        put_number_member(line, "grants", entry.grants);
        put_number_member(line, "updates", entry.updates);
        put_number_member(line, "radios", entry.radios);
        put_number_member(line, "channels", entry.channels);
        // The text table has no column for this count, though it is the last sort key in both
        // forms.
        put_number_member(line, "messages", entry.messages);
        put_number_member(line, "first_record", entry.first_record);
        put_number_member(line, "last_record", entry.last_record);
        put_time_member(line, "first_time", entry.first_time);
        put_time_member(line, "last_time", entry.last_time);
        json_close(line, '}');
        line_put(line, "", 0);
        write_piece(out, line);
    }
    line_reset(line);
    // Ends one list and starts the next, whether or not any entry was written.
    line_put(line, Text("],\"radios\":["));
    write_piece(out, line);
    n = sort_by_radio(counts);
    for (std::size_t i = 0; i < n; ++i) {
        const RadioActivity& entry = counts.radios[counts.order[i]];
        line_reset(line);
        if (i != 0) line_put(line, ",", 1);
        json_open(line, '{');
        radio_text(counts.order[i], id);
        put_id_member(line, "radio", "radio_dec", id, counts.order[i]);
        // The same key names the list at the top level; here it is the number of talkgroups of one
        // radio.
        put_number_member(line, key_tg_count, entry.talkgroups);
        put_number_member(line, "grants", entry.grants);
        put_number_member(line, key_affil_count, entry.affiliations);
        put_number_member(line, "statuses", entry.statuses);
        put_number_member(line, key_emerg_count, entry.emergencies);
        put_number_member(line, "messages", entry.messages);
        json_close(line, '}');
        line_put(line, "", 0);
        write_piece(out, line);
    }
    line_reset(line);
    line_put(line, Text("],\"channels\":["));
    write_piece(out, line);
    static Busiest busiest;  // 6 KiB of work space, outside the stack; refilled by every report
    find_busiest(counts, busiest);
    n = sort_by_channel(counts);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t channel = counts.order[i];
        const ChannelActivity& entry = counts.channels[channel];
        line_reset(line);
        if (i != 0) line_put(line, ",", 1);
        json_open(line, '{');
        put_number_member(line, "channel", channel);
        put_number_member(line, "grants", entry.grants);
        put_number_member(line, "calls", entry.calls);
        put_number_member(line, "messages", entry.messages);
        // The key is written in either case. Without calls its value is null and the member with
        // the number of calls is left out, so a reader must not expect that one in every entry.
        json_key(line, Text("busiest_talkgroup"));
        if (busiest.calls[channel] != 0) {
            talkgroup_text(busiest.talkgroup[channel], id);
            json_string(line, Text(static_cast<const char*>(id)));
            put_number_member(line, "busiest_talkgroup_calls", busiest.calls[channel]);
        } else {
            json_null(line);
        }
        json_close(line, '}');
        line_put(line, "", 0);
        write_piece(out, line);
    }
    line_reset(line);
    // Closes the channel list and the object opened by the first piece, then ends the line.
    line_put(line, Text("]}\n"));
    write_piece(out, line);
}
