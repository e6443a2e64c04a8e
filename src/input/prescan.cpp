// The pre-scan: one pass over the whole capture, before anything is decoded, that
// learns the system ID and narrows the five candidate system kinds by the patterns
// of commands it meets.
//
// Every test looks at the window as it stands before the shift: prev, cur and next
// are the three words before the one just read into incoming. The pass keeps a mask
// of its own and leaves system_kind_mask at 0x1F throughout, so that is_channel
// accepts its widest range while the kind is still open.
#include "decode/decode.h"
#include "input/input.h"
#include "run/run.h"

std::uint16_t system_id;           // 0 while unknown; only the pre-scan sets it
std::uint16_t system_id_conflict;  // a system-ID word named another ID than system_id
std::uint16_t saw_320_30b;         // a 0x320 word directly followed by a 0x30B word
std::uint16_t system_kind_mask;    // the system kinds still possible, SYSKIND_0..SYSKIND_4

namespace {

STORED_TEXT auto msg_offset_310 = scramble_text("Offset of the word after 308+310: %l\n");
STORED_TEXT auto msg_offset_261c = scramble_text("Offset of the word after 308+30B 261C: %l\n");

// The fourth 0x309 word before a channel number settles kind 2; fewer may be chance.
constexpr std::uint16_t PATTERN_309_LIMIT = 4;
constexpr std::uint32_t STATUS_COMMAND_LIMIT = 4;
constexpr std::uint32_t COUNT_1FC0_LIMIT = 5;
constexpr std::uint32_t CHANNEL_PAIR_LIMIT = 12;

// Matches none of the tests below, so the three empty slots at the start stay inert.
constexpr std::uint16_t INERT_CMD = CMD_IDLE;

// The pass's own working state; only prescan_capture reads it.
struct PrescanCounts {
    std::uint16_t mask;             // working mask of the kinds still possible
    std::uint32_t system_id_words;  // system-ID words of either form
    std::uint32_t count_1fc0;       // system-ID words followed by an ID in 0x1FC0..0x1FFF
    std::uint32_t status_commands;  // words with one of the status commands
    std::uint32_t channel_pairs;    // channel words followed by an input-channel word
    std::uint16_t count_309;        // 0x309 words followed by a channel number
};

bool in_range(std::uint16_t value, std::uint16_t low, std::uint16_t high) {
    return value >= low && value <= high;
}

bool is_channel_command(std::uint16_t cmd) { return cmd <= 0x17B; }

bool is_status_command(std::uint16_t cmd) {
    return cmd == 0x30C || cmd == 0x30F || in_range(cmd, 0x311, 0x319) || cmd == 0x32D;
}

bool is_high_command(std::uint16_t cmd) {
    return in_range(cmd, 0x32F, 0x33F) || cmd == 0x3BE || in_range(cmd, 0x3C1, 0x3FE);
}

// A system-ID word: the first ID learned stays; a different one later is a conflict.
void learn_system_id(PrescanCounts& counts, std::uint16_t id) {
    counts.mask &= static_cast<std::uint16_t>(~SYSKIND_0);
    ++counts.system_id_words;
    if (system_id != 0 && system_id != id) {
        system_id_conflict = 1;
    } else {
        system_id = id;
    }
}

void report_offset(Text message) {
    print_to(HANDLE_STDOUT, message, arg_i64(capture_reader.record_pos));
}

// What the whole capture says once it has been read to its end.
std::uint16_t settle_mask(PrescanCounts& counts) {
    if (counts.status_commands >= STATUS_COMMAND_LIMIT) {
        counts.mask &= static_cast<std::uint16_t>(~(SYSKIND_1 | SYSKIND_3 | SYSKIND_4));
    }
    if (counts.system_id_words == 0) counts.mask = SYSKIND_0;
    if (counts.count_1fc0 >= COUNT_1FC0_LIMIT) {
        counts.mask &= static_cast<std::uint16_t>(~(SYSKIND_3 | SYSKIND_4));
    } else {
        counts.mask &= static_cast<std::uint16_t>(~SYSKIND_2);
    }
    if (counts.channel_pairs >= CHANNEL_PAIR_LIMIT && (counts.mask & SYSKIND_4) != 0) counts.mask = SYSKIND_4;
    return counts.mask;
}

}  // namespace

std::uint16_t prescan_capture() {
    system_kind_mask = SYSKIND_ALL;
    PrescanCounts counts{};
    counts.mask = SYSKIND_ALL;
    window.prev.cmd = INERT_CMD;
    window.cur.cmd = INERT_CMD;
    window.next.cmd = INERT_CMD;

    const Osw& prev = window.prev;
    const Osw& cur = window.cur;
    const Osw& next = window.next;
    const Osw& incoming = window.incoming;

    while (read_record_prescan(capture_reader, window.incoming) == 0) {
        // System-ID word, first form: 0x308 then 0x30B whose ID is 0x2800..0x2BFF.
        if (prev.cmd == 0x308 && cur.cmd == 0x30B && in_range(cur.id, 0x2800, 0x2BFF)) {
            learn_system_id(counts, prev.id);
            if (in_range(next.id, 0x1FC0, 0x1FFF) || (next.id == 0xFFFF && in_range(incoming.id, 0x1FC0, 0x1FFF))) {
                ++counts.count_1fc0;
            }
        }
        if (next.cmd == 0x320 && incoming.cmd == 0x30B) {
            counts.mask &= static_cast<std::uint16_t>(~(SYSKIND_0 | SYSKIND_2));
            saw_320_30b = 1;
        }
        // Only kind 4 follows a channel word with 0x30B; nothing later can change that.
        if (is_channel_command(cur.cmd) && next.cmd == 0x30B) {
            system_id = cur.id;
            return SYSKIND_4;
        }
        // System-ID word, second form.
        if (cur.cmd == 0x32B) learn_system_id(counts, cur.id);
        if (is_status_command(cur.cmd)) ++counts.status_commands;
        if (cur.cmd == 0x309 && is_channel(next.cmd)) {
            ++counts.count_309;
            if (counts.count_309 == PATTERN_309_LIMIT) {
                tone(1000, 200);
                return SYSKIND_2;
            }
        }
        if (cur.status == STATUS_GROUP && next.status == STATUS_GROUP && (cur.cmd == 0x308 || cur.cmd == 0x321) &&
            is_channel(next.cmd)) {
            counts.mask &= static_cast<std::uint16_t>(~SYSKIND_4);
        }
        const bool word_pair = cur.status <= STATUS_GROUP && next.status == STATUS_GROUP && is_channel_command(cur.cmd);
        const bool input_channel = in_range(next.cmd, 0x17C, 0x2F7);
        if (word_pair && !input_channel) counts.mask &= static_cast<std::uint16_t>(~SYSKIND_4);
        if (word_pair && input_channel) ++counts.channel_pairs;
        if (cur.id == 0 && cur.status == STATUS_GROUP && next.status == STATUS_INDIVIDUAL &&
            is_channel_command(cur.cmd) && input_channel) {
            ++counts.channel_pairs;
        }
        if (in_range(cur.cmd, 0x1DF, 0x2F7)) counts.mask &= static_cast<std::uint16_t>(~SYSKIND_3);
        if (is_high_command(cur.cmd)) counts.mask &= static_cast<std::uint16_t>(~(SYSKIND_3 | SYSKIND_4));
        if (opt_offsets != 0 && cur.cmd == 0x308) {
            if (next.cmd == 0x310) report_offset(msg_offset_310);
            if (next.cmd == 0x30B && next.id == 0x261C) report_offset(msg_offset_261c);
        }
        window.prev = window.cur;
        window.cur = window.next;
        window.next = window.incoming;
    }
    return settle_mask(counts);
}

void input_reset_state() {
    system_id = 0;
    system_id_conflict = 0;
    saw_320_30b = 0;
    system_kind_mask = 0;
}
