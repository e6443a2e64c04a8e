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

constexpr bool in_range(std::uint16_t value, std::uint16_t low, std::uint16_t high) {
    return value >= low && value <= high;
}

constexpr bool is_channel_command(std::uint16_t cmd) { return cmd <= CHANNEL_OUTPUT_LAST; }

constexpr bool is_input_channel(std::uint16_t cmd) { return in_range(cmd, CHANNEL_INPUT_FIRST, CHANNEL_INPUT_LAST); }

constexpr bool is_any_channel(std::uint16_t cmd) { return is_channel(cmd, SYSKIND_ALL); }

void drop_kinds(PrescanCounts& counts, std::uint16_t kinds) {
    counts.learned.kind_mask &= static_cast<std::uint16_t>(~kinds);
}

constexpr bool is_status_command(std::uint16_t cmd) {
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

// What the tests need to know of a command, looked up once per word: every command
// from 0x400 up (markers and 16-bit values of the 6-byte form included) is of the
// class of 0x400, which passes none of the tests.
constexpr std::uint16_t CLASS_CHANNEL = 0x01;        // is_channel_command
constexpr std::uint16_t CLASS_INPUT_CHANNEL = 0x02;  // is_input_channel
constexpr std::uint16_t CLASS_ANY_CHANNEL = 0x04;    // is_any_channel
constexpr std::uint16_t CLASS_STATUS = 0x08;         // is_status_command
constexpr std::uint16_t CLASS_OWN_TEST = 0x10;       // a command with a test of its own as cur
constexpr unsigned CLASS_DROP_SHIFT = 8;             // above it: the kinds that the command as cur rules out
constexpr std::uint16_t CLASS_LAST = 0x400;

struct CommandClasses {
    std::uint16_t of[CLASS_LAST + 1];
};
constexpr CommandClasses make_command_classes() {
    CommandClasses table{};
    for (std::uint16_t cmd = 0; cmd <= CLASS_LAST; ++cmd) {
        std::uint16_t bits = 0;
        if (is_channel_command(cmd)) bits |= CLASS_CHANNEL;
        if (is_input_channel(cmd)) bits |= CLASS_INPUT_CHANNEL;
        if (is_any_channel(cmd)) bits |= CLASS_ANY_CHANNEL;
        if (is_status_command(cmd)) bits |= CLASS_STATUS;
        if (cmd == CMD_PAIR_FIRST || cmd == CMD_PAIR_FIRST_ALT || cmd == CMD_PAIR_SECOND || cmd == CMD_SYSTEM_ID || cmd == 0x309) {
            bits |= CLASS_OWN_TEST;
        }
        std::uint16_t dropped = 0;
        if (in_range(cmd, CHANNEL_KIND_3_LAST + 1, CHANNEL_INPUT_LAST)) dropped |= SYSKIND_3;
        if (is_high_channel(cmd)) dropped |= SYSKIND_3 | SYSKIND_4;
        table.of[cmd] = static_cast<std::uint16_t>(bits | dropped << CLASS_DROP_SHIFT);
    }
    return table;
}
constexpr CommandClasses command_classes = make_command_classes();
static_assert(command_classes.of[CLASS_LAST] == 0, "commands from 0x400 up pass no test");

inline std::uint16_t class_of(std::uint16_t cmd) { return command_classes.of[cmd < CLASS_LAST ? cmd : CLASS_LAST]; }

// The word of each slot as the tests read it.
struct ScanWord {
    std::uint16_t cmd;
    std::uint16_t id;
    std::uint16_t status;
    std::uint16_t cls;  // class_of(cmd)
};

// The pass over records of one form. Every test of the window is made as the
// general rules say; the class of each command is looked up once, and the tests of
// the few commands with tests of their own run only for those, which leaves the
// usual word a handful of steps. (The order of the tests does not matter: those
// that end the pass exclude each other and the others in the same window.)
// Binary records are unpacked straight from the reader's buffer, a whole buffer's
// worth at a time.
template <RecordForm form>
PrescanResult scan_records(InputReader& reader, const Options& options, std::uint16_t out) {
    PrescanCounts counts{};
    std::uint16_t& mask = counts.learned.kind_mask;
    const ScanWord inert{INERT_CMD, 0, 0, class_of(INERT_CMD)};
    ScanWord prev = inert;
    ScanWord cur = inert;
    ScanWord next = inert;

    // The tests with the record just read in incoming, at record_pos; true when
    // they settled the pass. Inline in both places it is called, or each record
    // would cost a call again.
    const auto decisive = [&](const Osw& incoming, std::int64_t record_pos) __attribute__((always_inline)) {
        const std::uint16_t cur_class = cur.cls;
        const std::uint16_t next_class = next.cls;
        mask &= static_cast<std::uint16_t>(~(cur_class >> CLASS_DROP_SHIFT));
        counts.status_commands += (cur_class & CLASS_STATUS) != 0 ? 1 : 0;
        if (next.cmd == CMD_SITE_FEATURES && incoming.cmd == CMD_PAIR_SECOND) {
            drop_kinds(counts, SYSKIND_0 | SYSKIND_2);
            counts.learned.saw_320_30b = true;
        }
        if ((cur_class & CLASS_CHANNEL) != 0) {
            // Only kind 4 follows a channel word with 0x30B; nothing later can change that.
            if (next.cmd == CMD_PAIR_SECOND) {
                // The ID used replaces the first one; the warning then names that one
                // as the other ID seen.
                PrescanResult& learned = counts.learned;
                if (learned.system_id_conflict && learned.other_system_id == cur.id) learned.other_system_id = learned.system_id;
                learned.system_id = cur.id;
                learned.kind_mask = SYSKIND_4;
                return true;
            }
            const bool input_channel = (next_class & CLASS_INPUT_CHANNEL) != 0;
            if (cur.status <= STATUS_GROUP && next.status == STATUS_GROUP) {
                if (input_channel) {
                    ++counts.channel_pairs;
                } else {
                    drop_kinds(counts, SYSKIND_4);
                }
            }
            if (cur.id == 0 && cur.status == STATUS_GROUP && next.status == STATUS_INDIVIDUAL && input_channel) {
                ++counts.channel_pairs;
            }
        } else if ((cur_class & CLASS_OWN_TEST) != 0) {
            // System-ID word, first form: 0x308 then 0x30B whose ID is 0x2800..0x2BFF.
            if (prev.cmd == CMD_PAIR_FIRST && cur.cmd == CMD_PAIR_SECOND && in_range(cur.id, 0x2800, 0x2BFF)) {
                learn_system_id(counts, prev.id);
                if (in_range(next.id, 0x1FC0, 0x1FFF) || (next.id == 0xFFFF && in_range(incoming.id, 0x1FC0, 0x1FFF))) {
                    ++counts.count_1fc0;
                }
            }
            // System-ID word, second form.
            if (cur.cmd == CMD_SYSTEM_ID) learn_system_id(counts, cur.id);
            if (cur.cmd == 0x309 && (next_class & CLASS_ANY_CHANNEL) != 0) {
                ++counts.count_309;
                if (counts.count_309 == PATTERN_309_LIMIT) {
                    tone(1000, 200);
                    counts.learned.kind_mask = SYSKIND_2;
                    return true;
                }
            }
            if (cur.status == STATUS_GROUP && next.status == STATUS_GROUP &&
                (cur.cmd == CMD_PAIR_FIRST || cur.cmd == CMD_PAIR_FIRST_ALT) && (next_class & CLASS_ANY_CHANNEL) != 0) {
                drop_kinds(counts, SYSKIND_4);
            }
            if (options.offsets && cur.cmd == CMD_PAIR_FIRST) {
                if (next.cmd == 0x310) print_to(out, msg_offset_310, arg_i64(record_pos));
                if (next.cmd == CMD_PAIR_SECOND && next.id == 0x261C) print_to(out, msg_offset_261c, arg_i64(record_pos));
            }
        }
        prev = cur;
        cur = next;
        next = ScanWord{incoming.cmd, incoming.id, incoming.status, class_of(incoming.cmd)};
        return false;
    };

    // A followed capture has no end to wait for: its first records stand for it.
    const std::uint64_t limit = options.follow ? options.learn_records : UINT64_MAX;
    std::uint64_t taken = 0;
    Osw incoming{};
    while (taken < limit) {
        if constexpr (form == RecordForm::four_byte || form == RecordForm::six_byte) {
            constexpr std::size_t size = form == RecordForm::four_byte ? FOUR_BYTE_RECORD : SIX_BYTE_RECORD;
            std::size_t whole = reader_buffered(reader) / size;
            if (whole > limit - taken) whole = static_cast<std::size_t>(limit - taken);
            if (whole > 0) {
                const char* const first = reader_peek(reader, whole * size);
                const std::int64_t first_pos = reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr);
                std::size_t done = 0;
                bool settled = false;
                while (done < whole && !settled) {
                    const char* const record = first + done * size;
                    // A word of its own, whose fields can stay in registers.
                    Osw word;
                    if constexpr (form == RecordForm::four_byte) {
                        unpack_four_byte_prescan(record_word(record), record_word(record + 2), word);
                    } else {
                        unpack_six_byte_prescan(record, word);
                    }
                    settled = decisive(word, first_pos + static_cast<std::int64_t>(done * size));
                    ++done;
                }
                // Read as far as the pass went, the last record's offset in record_pos.
                reader_skip(reader, (done - 1) * size);
                reader_skip(reader, size);
                if (settled) return counts.learned;
                taken += done;
                continue;
            }
        }
        if constexpr (form == RecordForm::text || form == RecordForm::columns) {
            // Into the slot that the other lines are read into: a line that leaves a
            // field unwritten keeps what the line before it gave, whatever its layout.
            const bool usual = form == RecordForm::text ? take_usual_text_line(reader, incoming) : take_usual_column_line(reader, incoming);
            if (usual) {
                ++taken;
                if (decisive(incoming, reader.record_pos)) return counts.learned;
                continue;
            }
        }
        // A record across a refill, the end, or a line of another layout.
        if (read_record_prescan_general(reader, options, incoming) != 0) break;
        ++taken;
        if (decisive(incoming, reader.record_pos)) return counts.learned;
    }
    return settle_mask(counts);
}

}  // namespace

PrescanResult prescan_capture(InputReader& reader, const Options& options, std::uint16_t out) {
    switch (record_form(options)) {
    case RecordForm::text: return scan_records<RecordForm::text>(reader, options, out);
    case RecordForm::columns: return scan_records<RecordForm::columns>(reader, options, out);
    case RecordForm::six_byte: return scan_records<RecordForm::six_byte>(reader, options, out);
    case RecordForm::four_byte: break;
    }
    return scan_records<RecordForm::four_byte>(reader, options, out);
}
