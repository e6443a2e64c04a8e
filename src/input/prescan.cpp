// The pre-scan: one pass over the whole capture, before anything is decoded, that
// learns the system ID and narrows the five candidate system kinds by the patterns
// of commands it meets.
//
// Every test looks at the window as it stands before the shift: prev, cur and next
// are the three words before the one just read into incoming. The pass narrows a
// working mask of its own, but judges channel numbers with all five kinds open, so
// that is_channel accepts its widest range while the kind is still undecided.
#include "input/input.h"

namespace {

STORED_TEXT auto msg_offset_310 = scramble_text("Offset of the word after a 0x308+0x310 pair: %l\n");
STORED_TEXT auto msg_offset_261c = scramble_text("Offset of the word after a 0x308+0x30B pair with ID 261C: %l\n");

// The fourth 0x309 word before a channel number settles kind 2; fewer may be chance.
constexpr std::uint16_t PATTERN_309_LIMIT = 4;
constexpr std::uint32_t STATUS_COMMAND_LIMIT = 4;
constexpr std::uint32_t COUNT_1FC0_LIMIT = 5;
constexpr std::uint32_t CHANNEL_PAIR_LIMIT = 12;

// Matches none of the tests below, so the three empty slots at the start stay inert.
constexpr std::uint16_t INERT_CMD = CMD_IDLE;

// The pass's own working state; only prescan_capture reads it.
struct PrescanCounts {
    PrescanResult learned;          // system ID, conflict, 0x320/0x30B note, working mask
    std::uint32_t system_id_words;  // system-ID words of either form
    std::uint32_t count_1fc0;       // system-ID words followed by an ID in 0x1FC0..0x1FFF
    std::uint32_t status_commands;  // words with one of the status commands
    std::uint32_t channel_pairs;    // channel words followed by an input-channel word
    std::uint16_t count_309;        // 0x309 words followed by a channel number
};

bool in_range(std::uint16_t value, std::uint16_t low, std::uint16_t high) {
    return value >= low && value <= high;
}

bool is_channel_command(std::uint16_t cmd) { return cmd <= CHANNEL_OUTPUT_LAST; }

bool is_input_channel(std::uint16_t cmd) { return in_range(cmd, CHANNEL_INPUT_FIRST, CHANNEL_INPUT_LAST); }

bool is_any_channel(std::uint16_t cmd) { return is_channel(cmd, SYSKIND_ALL); }

void drop_kinds(PrescanCounts& counts, std::uint16_t kinds) {
    counts.learned.kind_mask &= static_cast<std::uint16_t>(~kinds);
}

bool is_status_command(std::uint16_t cmd) {
    return cmd == 0x30C || cmd == 0x30F || in_range(cmd, 0x311, 0x319) || cmd == 0x32D;
}

// A system-ID word: the first ID learned stays; a different one later is a conflict.
void learn_system_id(PrescanCounts& counts, std::uint16_t id) {
    drop_kinds(counts, SYSKIND_0);
    ++counts.system_id_words;
    PrescanResult& learned = counts.learned;
    if (learned.system_id != 0 && learned.system_id != id) {
        if (!learned.system_id_conflict) learned.other_system_id = id;
        learned.system_id_conflict = true;
    } else {
        learned.system_id = id;
    }
}

// What the whole capture says once it has been read to its end.
PrescanResult settle_mask(PrescanCounts& counts) {
    std::uint16_t& mask = counts.learned.kind_mask;
    if (counts.status_commands >= STATUS_COMMAND_LIMIT) drop_kinds(counts, SYSKIND_1 | SYSKIND_3 | SYSKIND_4);
    if (counts.system_id_words == 0) mask = SYSKIND_0;
    if (counts.count_1fc0 >= COUNT_1FC0_LIMIT) {
        drop_kinds(counts, SYSKIND_3 | SYSKIND_4);
    } else {
        drop_kinds(counts, SYSKIND_2);
    }
    if (counts.channel_pairs >= CHANNEL_PAIR_LIMIT && (mask & SYSKIND_4) != 0) mask = SYSKIND_4;
    return counts.learned;
}

}  // namespace

PrescanResult prescan_capture(InputReader& reader, const Options& options, std::uint16_t out) {
    PrescanCounts counts{};
    OswWindow window{};
    window.prev.cmd = INERT_CMD;
    window.cur.cmd = INERT_CMD;
    window.next.cmd = INERT_CMD;

    const Osw& prev = window.prev;
    const Osw& cur = window.cur;
    const Osw& next = window.next;
    const Osw& incoming = window.incoming;

    while (read_record_prescan(reader, options, window.incoming) == 0) {
        // System-ID word, first form: 0x308 then 0x30B whose ID is 0x2800..0x2BFF.
        if (prev.cmd == CMD_PAIR_FIRST && cur.cmd == CMD_PAIR_SECOND && in_range(cur.id, 0x2800, 0x2BFF)) {
            learn_system_id(counts, prev.id);
            if (in_range(next.id, 0x1FC0, 0x1FFF) || (next.id == 0xFFFF && in_range(incoming.id, 0x1FC0, 0x1FFF))) {
                ++counts.count_1fc0;
            }
        }
        if (next.cmd == CMD_SITE_FEATURES && incoming.cmd == CMD_PAIR_SECOND) {
            drop_kinds(counts, SYSKIND_0 | SYSKIND_2);
            counts.learned.saw_320_30b = true;
        }
        // Only kind 4 follows a channel word with 0x30B; nothing later can change that.
        if (is_channel_command(cur.cmd) && next.cmd == CMD_PAIR_SECOND) {
            // The ID used replaces the first one; the warning then names that one as
            // the other ID seen.
            PrescanResult& learned = counts.learned;
            if (learned.system_id_conflict && learned.other_system_id == cur.id) learned.other_system_id = learned.system_id;
            counts.learned.system_id = cur.id;
            counts.learned.kind_mask = SYSKIND_4;
            return counts.learned;
        }
        // System-ID word, second form.
        if (cur.cmd == CMD_SYSTEM_ID) learn_system_id(counts, cur.id);
        if (is_status_command(cur.cmd)) ++counts.status_commands;
        if (cur.cmd == 0x309 && is_any_channel(next.cmd)) {
            ++counts.count_309;
            if (counts.count_309 == PATTERN_309_LIMIT) {
                tone(1000, 200);
                counts.learned.kind_mask = SYSKIND_2;
                return counts.learned;
            }
        }
        if (cur.status == STATUS_GROUP && next.status == STATUS_GROUP &&
            (cur.cmd == CMD_PAIR_FIRST || cur.cmd == CMD_PAIR_FIRST_ALT) && is_any_channel(next.cmd)) {
            drop_kinds(counts, SYSKIND_4);
        }
        const bool word_pair = cur.status <= STATUS_GROUP && next.status == STATUS_GROUP && is_channel_command(cur.cmd);
        const bool input_channel = is_input_channel(next.cmd);
        if (word_pair && !input_channel) drop_kinds(counts, SYSKIND_4);
        if (word_pair && input_channel) ++counts.channel_pairs;
        if (cur.id == 0 && cur.status == STATUS_GROUP && next.status == STATUS_INDIVIDUAL &&
            is_channel_command(cur.cmd) && input_channel) {
            ++counts.channel_pairs;
        }
        if (in_range(cur.cmd, CHANNEL_KIND_3_LAST + 1, CHANNEL_INPUT_LAST)) drop_kinds(counts, SYSKIND_3);
        if (is_high_channel(cur.cmd)) drop_kinds(counts, SYSKIND_3 | SYSKIND_4);
        if (options.offsets && cur.cmd == CMD_PAIR_FIRST) {
            if (next.cmd == 0x310) print_to(out, msg_offset_310, arg_i64(reader.record_pos));
            if (next.cmd == CMD_PAIR_SECOND && next.id == 0x261C) {
                print_to(out, msg_offset_261c, arg_i64(reader.record_pos));
            }
        }
        window.prev = window.cur;
        window.cur = window.next;
        window.next = window.incoming;
    }
    return settle_mask(counts);
}
