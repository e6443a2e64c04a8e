// The three-word site broadcast, and the two alerts raised while words are
// dispatched: a channel reassigned to another pair of IDs within a few records, and
// a channel missing from the system's known-channel list.
//
// The alerts are written directly, in quiet mode too, so they come out ahead of the
// line of the word that raised them.
#include "decode/decode_internal.h"

namespace {

// ===== Texts =====

STORED_TEXT auto fmt_3w_head = scramble_text("Site broadcast: system %04x, site %u");
STORED_TEXT auto fmt_3w_tail_308 = scramble_text(", %s, control channel %u");
// The first word is the control channel's input channel; "input" keeps the longest
// band text within the line.
STORED_TEXT auto fmt_3w_tail_chan = scramble_text(", %s, input %u, control channel %u");

// The band plan, by bits 7-9 of the 0x320 word.
STORED_TEXT auto txt_3w_mode_0a = scramble_text("800 MHz international");
STORED_TEXT auto txt_3w_mode_0b = scramble_text("800 MHz intl. splinter");
STORED_TEXT auto txt_3w_mode_1a = scramble_text("800 MHz domestic");
STORED_TEXT auto txt_3w_mode_1b = scramble_text("800 MHz domestic splinter");
// Band values 4 and 5: 900 MHz, or 800 MHz re-banded on later systems.
STORED_TEXT auto txt_3w_mode_2 = scramble_text("900 or re-banded 800 MHz");
STORED_TEXT auto txt_3w_mode_3a = scramble_text("VHF/UHF");
STORED_TEXT auto txt_3w_mode_3b = scramble_text("band code 6");

// Site features, by bits 0-5 of the 0x320 word. Every item but the last ends with
// ',', and the last, txt_3w_nobit4, with five filler characters: the final trim
// drops either, so every combination ends on a clean item.
STORED_TEXT auto txt_3w_list_head = scramble_text("Site features:");
STORED_TEXT auto txt_3w_bit3 = scramble_text(" digital");
STORED_TEXT auto txt_3w_bits23 = scramble_text(" +");
STORED_TEXT auto txt_3w_bit2 = scramble_text(" analog");
STORED_TEXT auto txt_3w_always = scramble_text(" voice,");
STORED_TEXT auto txt_3w_bit0 = scramble_text(" active,");
STORED_TEXT auto txt_3w_bit1 = scramble_text(" secure,");
STORED_TEXT auto txt_3w_bit5 = scramble_text(" voice on control channel,");
STORED_TEXT auto txt_3w_nobit4 = scramble_text(" site trunking.....");
constexpr std::size_t NOBIT4_FILLER = 5;

STORED_TEXT auto fmt_repeat_alert = scramble_text("-- Alert: channel reassigned quickly%s\n");
// The end of the input counts as a record without a word too.
STORED_TEXT auto txt_repeat_gap_note = scramble_text(" (a record without a word or the end of the capture came between)");
STORED_TEXT auto fmt_unknown_channel = scramble_text("-- Alert: channel %u is not in the known-channel list\n");

// ===== State =====

constexpr std::size_t THREE_WORD_LINE_SIZE = 100;  // 99 characters and the zero
constexpr std::uint16_t ALERT_FREQUENCY = 400;     // Hz
constexpr std::uint16_t ALERT_DURATION = 2;        // hundredths of a second

inline Text plain(const char* text) { return Text(text); }

template <typename... Args>
void append_format(char* line, std::size_t cap, Text format, const Args&... args) {
    const std::size_t used = text_length(plain(line));
    if (used + 1 >= cap) return;
    format_into(line + used, cap - used, format, args...);
}

Text band_text(std::uint16_t id) {
    const bool bit7 = (id & 0x0080) != 0;
    switch ((id >> 8) & 3) {
    case 0:
        return bit7 ? Text(txt_3w_mode_0a) : Text(txt_3w_mode_0b);
    case 1:
        return bit7 ? Text(txt_3w_mode_1a) : Text(txt_3w_mode_1b);
    case 2:
        return txt_3w_mode_2;
    default:
        return bit7 ? Text(txt_3w_mode_3a) : Text(txt_3w_mode_3b);
    }
}

// Removes a final ',', or else the five filler characters of txt_3w_nobit4.
void trim_feature_list(char* line) {
    std::size_t length = text_length(plain(line));
    if (length == 0) return;
    if (line[length - 1] == ',') {
        line[length - 1] = 0;
        return;
    }
    line[length >= NOBIT4_FILLER ? length - NOBIT4_FILLER : 0] = 0;
}

}  // namespace

// cur: 0x308 or a channel (ID: system)   next: 0x320   incoming: 0x30B
//
//   next.id: ssssss bbb x ffffff   s site - 1, b band plan, f features
//   incoming.id: xxxxxx cccccccccc   c control channel
void handle_three_word(DecodeState& state) {
    const Osw& cur = state.window.cur;
    const Osw& next = state.window.next;
    const Osw& incoming = state.window.incoming;
    const std::uint16_t site = static_cast<std::uint16_t>((next.id >> 10) + 1);
    state.facts.numbers_seen[site] = 1;

    char line[THREE_WORD_LINE_SIZE];
    format_into(line, sizeof line, fmt_3w_head, arg_u16(cur.id), arg_u16(site));
    const Text band = band_text(next.id);
    const std::uint16_t control = incoming.id & 0x3FF;
    if (cur.cmd == CMD_PAIR_FIRST) {
        append_format(line, sizeof line, fmt_3w_tail_308, arg_text(band), arg_u16(control));
    } else {
        append_format(line, sizeof line, fmt_3w_tail_chan, arg_text(band), arg_u16(cur.cmd), arg_u16(control));
    }
    if (state.collect_fields) {
        add_id_field(state.fields, FieldName::system, Text("%04x"), cur.id);
        add_number_field(state.fields, FieldName::site, site);
        add_text_field(state.fields, FieldName::band, band.str());
        if (cur.cmd != CMD_PAIR_FIRST) add_number_field(state.fields, FieldName::input_channel, cur.cmd);
        add_number_field(state.fields, FieldName::control_channel, control);
        state.code_message = CodeMessage::site_broadcast;
    }
    output_message(state, nullptr, 1, plain(line));

    const std::uint16_t id = next.id;
    text_copy(line, sizeof line, txt_3w_list_head);
    if ((id & 0x08) != 0) text_append(line, sizeof line, txt_3w_bit3);
    if ((id & 0x0C) == 0x0C) text_append(line, sizeof line, txt_3w_bits23);
    if ((id & 0x04) != 0) text_append(line, sizeof line, txt_3w_bit2);
    text_append(line, sizeof line, txt_3w_always);
    if ((id & 0x01) != 0) text_append(line, sizeof line, txt_3w_bit0);
    if ((id & 0x02) != 0) text_append(line, sizeof line, txt_3w_bit1);
    if ((id & 0x20) != 0) text_append(line, sizeof line, txt_3w_bit5);
    if ((id & 0x10) == 0) text_append(line, sizeof line, txt_3w_nobit4);
    trim_feature_list(line);
    if (state.collect_fields) {
        const char* colon = text_find(line, Text(':'));
        add_text_field(state.fields, FieldName::features, colon != nullptr ? skip_blanks(colon + 1) : line);
        state.code_message = CodeMessage::site_features;
    }
    output_message(state, nullptr, 2, plain(line));
}

void check_repeat(DecodeState& state) {
    const OswWindow& window = state.window;
    const unsigned key = window.next.cmd & 0xFF;
    RepeatEntry& entry = state.repeat_table[key];
    const std::uint64_t key_bit = std::uint64_t{1} << (key % 64);
    const bool first = (state.repeat_keys_read[key / 64] & key_bit) == 0;
    if (first) {
        state.repeat_keys_read[key / 64] |= key_bit;
        state.repeat_first_pairs[key] = static_cast<std::uint32_t>(window.cur.id) << 16 | window.next.id;
        state.repeat_first_positions[key] = state.record_count;
        state.repeat_changes[key] = RepeatChanges{};
    }
    // The same pair again is the same call, however close.
    if (entry.cur_id == window.cur.id && entry.next_id == window.next.id) return;
    RepeatChanges& changes = state.repeat_changes[key];
    if (changes.second == 0) {
        const RecordPosition after = state.record_count - state.repeat_first_positions[key];
        const std::uint32_t at = after < UINT32_MAX - 1 ? static_cast<std::uint32_t>(after) + 1 : UINT32_MAX;
        (changes.first == 0 ? changes.first : changes.second) = at;
    }
    if (entry.position != 0 && entry.position + REPEAT_WINDOW > state.record_count) {
        ++state.facts.repeat_count;
        write_text(state.setup.errors, '\a');
        // A record without a word after the earlier message may have hidden its end.
        print_note(state, NoteKind::repeat, fmt_repeat_alert,
                   arg_text(entry.position < state.last_nonword_position ? Text(txt_repeat_gap_note) : Text()));
    }
    entry.next_id = window.next.id;
    entry.cur_id = window.cur.id;
    entry.position = state.record_count;
}

void check_alert(DecodeState& state) {
    const KnownChannels& known = state.setup.fleet_map.known_channels;
    if (state.alert_channels < 0) state.alert_channels = known.listed.any() ? 1 : 0;
    if (state.alert_channels == 0) return;
    const std::uint16_t channel = state.window.cur.cmd;
    if (channel < CHANNEL_NUMBER_COUNT && known.listed.test(channel)) return;
    print_note(state, NoteKind::unknown_channel, fmt_unknown_channel, arg_u16(channel));
    tone(ALERT_FREQUENCY, ALERT_DURATION);
}
