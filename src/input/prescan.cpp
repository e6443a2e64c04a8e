// The pre-scan: one pass over the whole capture, before anything is decoded, that
// learns the system ID and narrows the five candidate system kinds by the patterns
// of commands it meets.
//
// Every test looks at the window as it stands before the shift: prev, cur and next
// are the three words before the one just read into incoming. The pass narrows a
// working mask of its own, but judges channel numbers with all five kinds open, so
// that is_channel accepts its widest range while the kind is still undecided.
//
// A long capture in a regular file is scanned in chunks by worker threads. Each
// record is tested once, in the window it completes, so a chunk's scanner first
// takes the three records before its chunk without testing them, and then
// tests the windows completed by its own records. What only adds up (counts, kinds
// ruled out, lanes seen) adds up across chunks; what depends on the order (the first
// system ID, the conflict, the patterns that end the pass) each chunk notes in the
// order it met it, and the chunks' notes are then taken in capture order, as the
// scan on one thread would have met them.
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "input/input.h"

namespace {

STORED_TEXT auto msg_offset_310 = scramble_text("Offset of the word after a 0x308+0x310 pair: %l\n");
STORED_TEXT auto msg_offset_261c = scramble_text("Offset of the word after a 0x308+0x30B pair with ID 261C: %l\n");

// The fourth 0x309 word before a channel number settles kind 2; fewer may be chance.
constexpr std::uint16_t PATTERN_309_LIMIT = 4;
// The tone that says so.
constexpr std::uint16_t TONE_309_FREQUENCY = 1000;
constexpr std::uint16_t TONE_309_HUNDREDTHS = 200;
constexpr std::uint32_t STATUS_COMMAND_LIMIT = 4;
constexpr std::uint32_t COUNT_1FC0_LIMIT = 5;
constexpr std::uint32_t CHANNEL_PAIR_LIMIT = 12;

// Matches none of the tests below, so the three empty slots at the start stay inert.
constexpr std::uint16_t INERT_CMD = CMD_IDLE;

// A pattern that ends the pass, as a chunk met it: whether the pass ends there
// depends on the 0x309 words of the chunks before.
struct ChunkEnd {
    std::uint8_t ids_before;   // the chunk's system IDs (below) learned before it
    bool saw_320_30b;          // a 0x320 word before a 0x30B word met before it, in the chunk
    bool channel_30b;          // a channel word before 0x30B (kind 4); else a 0x309 pattern
    std::uint16_t id;          // the channel word's ID, for kind 4
    std::int64_t stop;         // the file offset past the record that completed the window
};

// A chunk's first ID and two changes after it make a conflict whatever ID the
// chunks before had learned (0 stands for none, and is taken for one, then
// replaced): no later ID changes what was learned.
constexpr std::size_t CHUNK_ID_LIMIT = 3;

// What a chunk met that depends on the order, in that order. The scan of a chunk
// ends at its own fourth 0x309 pattern or at a channel word before 0x30B: the pass
// ends there or before.
struct ChunkFindings {
    std::uint16_t ids[CHUNK_ID_LIMIT];  // the system IDs learned, each other than the one before
    std::uint8_t id_count;
    ChunkEnd ends[PATTERN_309_LIMIT];   // the 0x309 patterns met, and a kind-4 pattern last
    std::uint8_t end_count;
};

// The pass's own working state; only prescan_capture reads it.
struct PrescanCounts {
    PrescanResult learned;          // system ID, conflict, 0x320/0x30B note, working mask
    std::uint32_t system_id_words;  // system-ID words of either form
    std::uint32_t count_1fc0;       // system-ID words followed by an ID in 0x1FC0..0x1FFF
    std::uint32_t status_commands;  // words with one of the status commands
    std::uint32_t channel_pairs;    // channel words followed by an input-channel word
    std::uint16_t count_309;        // 0x309 words followed by a channel number
    // For the scan of a chunk: where the IDs and the patterns that end the pass are
    // noted, as learned and the tone cannot be known there; nullptr for the whole pass.
    ChunkFindings* chunk = nullptr;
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

// The first ID learned stays; a different one later is a conflict.
void take_system_id(PrescanResult& learned, std::uint16_t id) {
    if (learned.system_id != 0 && learned.system_id != id) {
        if (!learned.system_id_conflict) learned.other_system_id = id;
        learned.system_id_conflict = true;
    } else {
        learned.system_id = id;
    }
}

// The same ID twice in a row changes nothing the second time, so a chunk keeps
// only the changes.
void note_chunk_id(ChunkFindings& found, std::uint16_t id) {
    if (found.id_count > 0 && found.ids[found.id_count - 1] == id) return;
    if (found.id_count < CHUNK_ID_LIMIT) found.ids[found.id_count++] = id;
}

// A system-ID word.
void learn_system_id(PrescanCounts& counts, std::uint16_t id) {
    drop_kinds(counts, SYSKIND_0);
    ++counts.system_id_words;
    if (counts.chunk != nullptr) {
        note_chunk_id(*counts.chunk, id);
    } else {
        take_system_id(counts.learned, id);
    }
}

// Only kind 4 follows a channel word with 0x30B; nothing later can change that.
// The ID used replaces the first one; the warning then names that one as the
// other ID seen.
void choose_kind_4(PrescanResult& learned, std::uint16_t id) {
    if (learned.system_id_conflict && learned.other_system_id == id) learned.other_system_id = learned.system_id;
    learned.system_id = id;
    learned.kind_mask = SYSKIND_4;
}

void note_chunk_end(PrescanCounts& counts, bool channel_30b, std::uint16_t id, std::int64_t stop) {
    ChunkFindings& found = *counts.chunk;
    found.ends[found.end_count++] = {found.id_count, counts.learned.saw_320_30b, channel_30b, id, stop};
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

// ===== The facts of a word =====
// Each test of the window looks at two neighbouring words, or at one word whatever
// follows it. A word's facts, looked up once when it is read, come in two halves:
// the low one says which pairs the word can begin, the high one which it can end,
// so that the tests of a pair are the bits set in both, one AND for all of them.
// A test of a single word is a pair whose second word may be any.
constexpr std::uint32_t PAIR_CHANNEL_INPUT = 0x0001;    // a channel word, a group input channel: counts
constexpr std::uint32_t PAIR_CHANNEL_30B = 0x0002;      // a channel word, then 0x30B: kind 4 at once
constexpr std::uint32_t PAIR_309_CHANNEL = 0x0004;      // 0x309, then a channel number
constexpr std::uint32_t PAIR_SYSTEM_ID = 0x0008;        // 0x308, then 0x30B with an ID in 0x2800..0x2BFF
constexpr std::uint32_t PAIR_320_30B = 0x0010;          // 0x320, then 0x30B
constexpr std::uint32_t PAIR_OFFSET = 0x0020;           // 0x308, then 0x310 or 0x30B: an offset report, perhaps
constexpr std::uint32_t PAIR_SYSTEM_ID_NEWER = 0x0040;  // 0x32B, anything after
constexpr std::uint32_t PAIR_GROUP_INDIVIDUAL = 0x0080; // a group channel word, an individual input channel: ID 0 counts
constexpr std::uint32_t PAIR_CHANNEL_OTHER = 0x0100;    // a channel word, a group word of another command: not kind 4
constexpr std::uint32_t PAIR_GROUP_CHANNEL = 0x0200;    // a group 0x308 or 0x321, a group channel number: not kind 4
constexpr std::uint32_t PAIR_NOT_KIND_3 = 0x0400;       // 0x1DF..0x2F7, anything after
constexpr std::uint32_t PAIR_HIGH_CHANNEL = 0x0800;     // a high channel, anything after: neither kind 3 nor 4
constexpr std::uint32_t PAIR_STATUS = 0x8000;           // a status command, anything after: counts
constexpr std::uint32_t PAIR_ANY = PAIR_SYSTEM_ID_NEWER | PAIR_STATUS | PAIR_NOT_KIND_3 | PAIR_HIGH_CHANNEL;
constexpr unsigned SECOND_SHIFT = 16;

// The facts of every word by (command, status): the command from 0x400 up (markers
// and 16-bit values of the 6-byte form included) counts as 0x400, which begins no
// pair; status 0 or 1 is the lowest bit. A word of another status, a record without
// a word, has a slot of its own after them.
constexpr std::uint16_t FACTS_COMMAND_LAST = 0x400;
constexpr std::size_t FACTS_NO_WORD = (FACTS_COMMAND_LAST + 1) * 2;
struct WordFacts {
    std::uint32_t of[FACTS_NO_WORD + 1];
};
constexpr WordFacts make_word_facts() {
    WordFacts table{};
    for (std::uint16_t cmd = 0; cmd <= FACTS_COMMAND_LAST; ++cmd) {
        for (std::uint16_t status = STATUS_INDIVIDUAL; status <= STATUS_GROUP; ++status) {
            const bool group = status == STATUS_GROUP;
            std::uint32_t first = 0;
            std::uint32_t second = PAIR_ANY;
            // A command of 0x400 or more stands for all of them: none is of these values.
            const bool real = cmd < FACTS_COMMAND_LAST;
            if (real && is_channel_command(cmd)) {
                first |= PAIR_CHANNEL_30B | PAIR_CHANNEL_INPUT | PAIR_CHANNEL_OTHER;
                if (group) first |= PAIR_GROUP_INDIVIDUAL;
            }
            if (real && cmd == 0x309) first |= PAIR_309_CHANNEL;
            if (real && cmd == CMD_PAIR_FIRST) first |= PAIR_SYSTEM_ID | PAIR_OFFSET;
            if (real && cmd == CMD_SITE_FEATURES) first |= PAIR_320_30B;
            if (real && cmd == CMD_SYSTEM_ID) first |= PAIR_SYSTEM_ID_NEWER;
            if (real && group && (cmd == CMD_PAIR_FIRST || cmd == CMD_PAIR_FIRST_ALT)) first |= PAIR_GROUP_CHANNEL;
            if (real && is_status_command(cmd)) first |= PAIR_STATUS;
            if (real && in_range(cmd, CHANNEL_KIND_3_LAST + 1, CHANNEL_INPUT_LAST)) first |= PAIR_NOT_KIND_3;
            if (real && is_high_channel(cmd)) first |= PAIR_HIGH_CHANNEL;

            const bool any_channel = real && is_any_channel(cmd);
            const bool input_channel = real && is_input_channel(cmd);
            if (real && cmd == CMD_PAIR_SECOND) second |= PAIR_CHANNEL_30B | PAIR_SYSTEM_ID | PAIR_320_30B | PAIR_OFFSET;
            if (real && cmd == 0x310) second |= PAIR_OFFSET;
            if (any_channel) second |= PAIR_309_CHANNEL;
            if (input_channel && !group) second |= PAIR_GROUP_INDIVIDUAL;
            if (input_channel && group) second |= PAIR_CHANNEL_INPUT;
            if (!input_channel && group) second |= PAIR_CHANNEL_OTHER;
            if (any_channel && group) second |= PAIR_GROUP_CHANNEL;
            table.of[cmd * 2 + status] = first | second << SECOND_SHIFT;
        }
    }
    // Nothing begins with a record without a word, and only the tests of a single word end with it.
    table.of[FACTS_NO_WORD] = PAIR_ANY << SECOND_SHIFT;
    return table;
}
constexpr WordFacts word_facts = make_word_facts();

// The ID of a system-ID word of the first form lies in 0x2800..0x2BFF, which is the
// ID's top six bits; any other ID takes the end of that pair out of the facts.
constexpr unsigned SYSTEM_ID_RANGE_SHIFT = 10;
static_assert(0x2800 >> SYSTEM_ID_RANGE_SHIFT == 0x2BFF >> SYSTEM_ID_RANGE_SHIFT);
static_assert((0x27FF >> SYSTEM_ID_RANGE_SHIFT) != (0x2800 >> SYSTEM_ID_RANGE_SHIFT));
static_assert((0x2C00 >> SYSTEM_ID_RANGE_SHIFT) != (0x2800 >> SYSTEM_ID_RANGE_SHIFT));
struct IdMasks {
    std::uint32_t of[0x10000 >> SYSTEM_ID_RANGE_SHIFT];
};
constexpr IdMasks make_id_masks() {
    IdMasks table{};
    for (std::uint32_t& mask : table.of) mask = ~(PAIR_SYSTEM_ID << SECOND_SHIFT);
    table.of[0x2800 >> SYSTEM_ID_RANGE_SHIFT] = ~std::uint32_t{0};
    return table;
}
constexpr IdMasks id_masks = make_id_masks();

inline std::uint32_t facts_of(std::size_t index, std::uint16_t id) {
    return word_facts.of[index] & id_masks.of[id >> SYSTEM_ID_RANGE_SHIFT];
}
// The index of a word as the pre-scan reads it.
constexpr std::size_t facts_index(std::uint16_t cmd, std::uint16_t status) {
    if (status > STATUS_GROUP) return FACTS_NO_WORD;
    return static_cast<std::size_t>(cmd < FACTS_COMMAND_LAST ? cmd : FACTS_COMMAND_LAST) * 2 + status;
}
// The same for a 4-byte record's flag word: the command and the group bit side by side.
constexpr std::size_t facts_index_four_byte(std::uint16_t flags) {
    if ((flags & (RECORD_FLAG_NO_WORD_B | RECORD_FLAG_NO_WORD_F)) != 0) return FACTS_NO_WORD;
    return static_cast<std::size_t>(flags >> (RECORD_COMMAND_SHIFT - 1));
}
static_assert(RECORD_FLAG_GROUP == 1u << (RECORD_COMMAND_SHIFT - 1), "the group bit sits just below the command");

// The facts by a 4-byte record's flag word down to its no-word bits, so that a record
// without a word costs no test of its own.
constexpr unsigned FOUR_BYTE_FACTS_SHIFT = 3;
static_assert((RECORD_FLAG_NO_WORD_B | RECORD_FLAG_NO_WORD_F) >> FOUR_BYTE_FACTS_SHIFT == 0x3);
struct FourByteFacts {
    std::uint32_t of[0x10000 >> FOUR_BYTE_FACTS_SHIFT];
};
constexpr FourByteFacts make_four_byte_facts() {
    FourByteFacts table{};
    for (std::uint32_t top = 0; top < std::size(table.of); ++top) {
        table.of[top] = word_facts.of[facts_index_four_byte(static_cast<std::uint16_t>(top << FOUR_BYTE_FACTS_SHIFT))];
    }
    return table;
}
constexpr FourByteFacts four_byte_facts = make_four_byte_facts();

// ===== The window =====
// The pairs of the window are kept as they were found, one per 16 bits, the newest
// lowest: lane 0 is (next, incoming), lane 1 (cur, next), lane 2 (prev, cur). Each
// test is read in the lane where the rules make it.
constexpr unsigned LANE_BITS = 16;
constexpr std::uint64_t LANE_MASK = 0xFFFF;
constexpr std::uint32_t LANE_1_EVENTS = PAIR_CHANNEL_30B | PAIR_309_CHANNEL | PAIR_SYSTEM_ID_NEWER | PAIR_GROUP_INDIVIDUAL;
constexpr std::uint64_t event_lanes(bool offsets) {
    return PAIR_320_30B | std::uint64_t{LANE_1_EVENTS | (offsets ? PAIR_OFFSET : 0)} << LANE_BITS |
           std::uint64_t{PAIR_SYSTEM_ID} << (2 * LANE_BITS);
}

// A record as the window keeps it, until a test wants its fields: the 4-byte record
// as it stands (flag word low), the 6-byte one likewise, a text line's fields packed
// as cmd, id and status.
template <RecordForm form>
Osw word_of(std::uint64_t raw) {
    Osw word{};
    if constexpr (form == RecordForm::four_byte) {
        unpack_four_byte_prescan(static_cast<std::uint16_t>(raw), static_cast<std::uint16_t>(raw >> 16), word);
    } else {
        word.cmd = static_cast<std::uint16_t>(raw);
        word.id = static_cast<std::uint16_t>(raw >> 16);
        word.status = static_cast<std::uint16_t>(raw >> 32);
        if (form == RecordForm::six_byte && word.status > STATUS_GROUP) {
            word.cmd = CMD_GAP;
            word.id = CMD_GAP;
        }
    }
    return word;
}
inline std::uint64_t raw_of_fields(const Osw& word) {
    return word.cmd | std::uint64_t{word.id} << 16 | std::uint64_t{word.status} << 32;
}
inline std::uint64_t raw_of_bytes(const char* record, std::size_t size) {
    std::uint64_t raw = 0;
    for (std::size_t i = 0; i < size; ++i) raw |= std::uint64_t{static_cast<unsigned char>(record[i])} << (8 * i);
    return raw;
}

// The four records of the window, as kept.
struct RawWindow {
    std::uint64_t prev;
    std::uint64_t cur;
    std::uint64_t next;
    std::uint64_t incoming;
};

// The tests that change more than a mask bit or a count, for the rare window whose
// lanes hold one: true when the pass is settled. They follow the rules' order; those
// that end the pass exclude the others in the same window.
template <RecordForm form>
__attribute__((noinline)) bool window_events(PrescanCounts& counts, const Options& options, std::uint16_t out,
                                             RawWindow raw, std::uint64_t lanes, std::int64_t record_pos,
                                             std::int64_t record_end) {
    const std::uint32_t lane_0 = static_cast<std::uint32_t>(lanes & LANE_MASK);
    const std::uint32_t lane_1 = static_cast<std::uint32_t>(lanes >> LANE_BITS & LANE_MASK);
    const std::uint32_t lane_2 = static_cast<std::uint32_t>(lanes >> (2 * LANE_BITS) & LANE_MASK);
    const Osw prev = word_of<form>(raw.prev);
    const Osw cur = word_of<form>(raw.cur);
    const Osw next = word_of<form>(raw.next);
    const Osw incoming = word_of<form>(raw.incoming);
    PrescanResult& learned = counts.learned;
    if ((lane_2 & PAIR_SYSTEM_ID) != 0) {
        learn_system_id(counts, prev.id);
        if (in_range(next.id, 0x1FC0, 0x1FFF) || (next.id == 0xFFFF && in_range(incoming.id, 0x1FC0, 0x1FFF))) {
            ++counts.count_1fc0;
        }
    }
    if ((lane_0 & PAIR_320_30B) != 0) {
        drop_kinds(counts, SYSKIND_0 | SYSKIND_2);
        learned.saw_320_30b = true;
    }
    if ((lane_1 & PAIR_CHANNEL_30B) != 0) {
        if (counts.chunk != nullptr) {
            note_chunk_end(counts, true, cur.id, record_end);
        } else {
            choose_kind_4(learned, cur.id);
        }
        return true;
    }
    if ((lane_1 & PAIR_SYSTEM_ID_NEWER) != 0) learn_system_id(counts, cur.id);
    if ((lane_1 & PAIR_309_CHANNEL) != 0) {
        ++counts.count_309;
        if (counts.chunk != nullptr) {
            note_chunk_end(counts, false, 0, record_end);
            return counts.count_309 == PATTERN_309_LIMIT;
        }
        if (counts.count_309 == PATTERN_309_LIMIT) {
            tone(TONE_309_FREQUENCY, TONE_309_HUNDREDTHS);
            learned.kind_mask = SYSKIND_2;
            return true;
        }
    }
    if ((lane_1 & PAIR_GROUP_INDIVIDUAL) != 0 && cur.id == 0) ++counts.channel_pairs;
    if (options.offsets && (lane_1 & PAIR_OFFSET) != 0) {
        if (next.cmd == 0x310) print_to(out, msg_offset_310, arg_i64(record_pos));
        if (next.cmd == CMD_PAIR_SECOND && next.id == 0x261C) print_to(out, msg_offset_261c, arg_i64(record_pos));
    }
    return false;
}

// The lanes, the kinds they rule out and the counts of one pass.
struct LaneState {
    std::uint64_t events;       // the lane bits that need window_events
    std::uint64_t lanes = 0;    // the inert words at the start begin no pair
    std::uint32_t facts_next;   // the facts of the latest record
    // Every lane 1 met, or-ed: the kinds that it rules out are taken from the mask at
    // the end, as nothing reads the mask before (a settled pass sets it whole).
    std::uint64_t seen = 0;
    // The two counts of lane 1, added up in one: channel pairs from bit 16, status
    // commands from bit 31, handed over before the lower one could reach the higher
    // (a buffer holds fewer records than that).
    std::uint64_t tally = 0;
};
constexpr std::uint64_t TALLY_BITS = std::uint64_t{PAIR_CHANNEL_INPUT | PAIR_STATUS} << LANE_BITS;
static_assert(PAIR_CHANNEL_INPUT == 1 && PAIR_STATUS == 1u << 15 && READER_BUFFER_SIZE / FOUR_BYTE_RECORD < PAIR_STATUS,
              "the lower count stays below the higher one within a buffer");

void hand_over_tally(LaneState& state, PrescanCounts& counts) {
    counts.channel_pairs += static_cast<std::uint32_t>(state.tally >> LANE_BITS & (PAIR_STATUS - 1));
    counts.status_commands += static_cast<std::uint32_t>(state.tally >> (LANE_BITS + 15));
    state.tally = 0;
}

// The window moved on by a record with these facts: its lanes, the kinds ruled out,
// the counts. Nonzero when the window holds a rarer pattern for window_events.
inline std::uint64_t move_window(LaneState& state, std::uint32_t facts) {
    const std::uint64_t lanes = state.lanes << LANE_BITS | (state.facts_next & facts >> SECOND_SHIFT);
    state.lanes = lanes;
    state.facts_next = facts;
    state.seen |= lanes;
    state.tally += lanes & TALLY_BITS;
    return lanes & state.events;
}

// The facts of a binary record, read the general way.
template <RecordForm form>
std::uint32_t facts_of_record(const char* bytes) {
    const std::size_t index = form == RecordForm::four_byte ? facts_index_four_byte(record_word(bytes))
                                                            : facts_index(record_word(bytes), record_word(bytes + 4));
    return facts_of(index, record_word(bytes + 2));
}

// The records of the window as kept: older[3] is the latest record read.
struct RecentRecords {
    std::uint64_t older[4];
};
inline void shift_in(RecentRecords& recent, std::uint64_t raw) {
    recent.older[0] = recent.older[1];
    recent.older[1] = recent.older[2];
    recent.older[2] = recent.older[3];
    recent.older[3] = raw;
}

// The scan stands between two records in a place: its window and its lanes.
struct ScanPlace {
    RecentRecords recent;
    LaneState state;
};

// The place before the capture's first record: three inert records.
template <RecordForm form>
ScanPlace start_place(const Options& options) {
    const std::uint64_t inert = form == RecordForm::four_byte ? std::uint64_t{INERT_CMD} << RECORD_COMMAND_SHIFT
                                                               : std::uint64_t{INERT_CMD};
    ScanPlace place{{{inert, inert, inert, inert}}, {}};
    place.state.events = event_lanes(options.offsets);
    place.state.facts_next = word_facts.of[facts_index(INERT_CMD, STATUS_INDIVIDUAL)];
    return place;
}

// The pass over records of one form. Every record costs one look-up of its facts
// and a few steps on the window's lanes, with no branch that the mix of words can
// mislead; only a window that holds a rarer pattern leaves the loop for the tests
// above. Whole binary records are unpacked straight from the reader's buffer, where
// the window's records are found again when a test needs them; text lines keep
// theirs as they go.
// Scans up to limit records from where the reader and the place stand, text lines
// only up to the offset stop_at, and leaves the place after the last one scanned:
// true when the pass is settled. A scan that abandoned() ends between two blocks of
// records is good for nothing.
template <RecordForm form, typename Abandoned>
bool scan_span(InputReader& reader, const Options& options, std::uint16_t out, std::uint64_t limit,
               PrescanCounts& counts, ScanPlace& place, Abandoned abandoned, std::int64_t stop_at = INT64_MAX) {
    // Kept in locals for the loop, which the compiler keeps in registers.
    RecentRecords recent = place.recent;
    LaneState state = place.state;

    // One record read the general way, or a text line, into the window; true when the
    // pass is settled.
    const auto take = [&](std::uint64_t raw, std::uint32_t facts, std::int64_t record_pos, std::int64_t record_end)
                          __attribute__((always_inline)) {
        shift_in(recent, raw);
        const std::uint64_t found = move_window(state, facts);
        if (found == 0) [[likely]] return false;
        const RawWindow window{recent.older[0], recent.older[1], recent.older[2], recent.older[3]};
        return window_events<form>(counts, options, out, window, state.lanes, record_pos, record_end);
    };

    std::uint64_t taken = 0;
    bool settled = false;
    while (taken < limit && !settled && !abandoned()) {
        hand_over_tally(state, counts);
        if constexpr (form == RecordForm::four_byte || form == RecordForm::six_byte) {
            constexpr std::size_t size = form == RecordForm::four_byte ? FOUR_BYTE_RECORD : SIX_BYTE_RECORD;
            std::size_t whole = reader_buffered(reader) / size;
            if (whole > limit - taken) whole = static_cast<std::size_t>(limit - taken);
            if (whole > 0) {
                const char* const first = reader_peek(reader, whole * size);
                const char* const end = first + whole * size;
                // The record k places before the one at record, this block's or one kept.
                const auto record_back = [&](const char* record, std::size_t k) {
                    const auto index = static_cast<std::size_t>(record - first) / size;
                    return k <= index ? raw_of_bytes(record - k * size, size) : recent.older[3 - (k - index - 1)];
                };
                const char* record = first;
                while (record != end) {
                    // The flag word (or command) and the ID side by side.
                    const std::uint32_t both = record_word(record) | std::uint32_t{record_word(record + 2)} << 16;
                    std::uint32_t facts;
                    if constexpr (form == RecordForm::four_byte) {
                        facts = four_byte_facts.of[(both & 0xFFFF) >> FOUR_BYTE_FACTS_SHIFT];
                    } else {
                        facts = word_facts.of[facts_index(static_cast<std::uint16_t>(both), record_word(record + 4))];
                    }
                    facts &= id_masks.of[both >> (16 + SYSTEM_ID_RANGE_SHIFT)];
                    if (move_window(state, facts) != 0) [[unlikely]] {
                        const RawWindow window{record_back(record, 3), record_back(record, 2), record_back(record, 1),
                                               record_back(record, 0)};
                        const std::int64_t record_pos =
                            reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr) + (record - first);
                        if (window_events<form>(counts, options, out, window, state.lanes, record_pos,
                                                record_pos + static_cast<std::int64_t>(size))) {
                            settled = true;
                            record += size;
                            break;
                        }
                    }
                    record += size;
                }
                const auto done = static_cast<std::size_t>(record - first) / size;
                RecentRecords moved;
                for (std::size_t k = 0; k < 4; ++k) moved.older[3 - k] = record_back(record - size, k);
                recent = moved;
                // Read as far as the pass went, the last record's offset in record_pos.
                reader_skip(reader, (done - 1) * size);
                reader_skip(reader, size);
                taken += done;
                continue;
            }
            // A record across a refill, or the end.
            char bytes[size];
            if (reader_read(reader, bytes, size) != static_cast<int>(size)) break;
            ++taken;
            settled = take(raw_of_bytes(bytes, size), facts_of_record<form>(bytes), reader.record_pos, reader_offset(reader));
        } else {
            // Lines of ten characters, as the recorder writes them, straight from the buffer.
            const std::size_t buffered = reader_buffered(reader);
            const char* const first = reader_peek(reader, buffered);
            const std::int64_t first_pos = reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr);
            std::size_t used = 0;
            std::size_t last = 0;
            // A chunk's lines end at its border, where a line starts.
            const std::size_t reach =
                stop_at - first_pos < static_cast<std::int64_t>(buffered) ? static_cast<std::size_t>(stop_at - first_pos) : buffered;
            while (taken < limit) {
                const char* const line = first + used;
                const std::size_t bytes = text_usual_line_bytes(line, reach - used);
                Osw word{};
                if (bytes == 0) break;
                if (!(form == RecordForm::columns ? usual_column_fields(line, word) : usual_text_fields(line, word))) break;
                last = used;
                used += bytes;
                ++taken;
                if (take(raw_of_fields(word), facts_of(facts_index(word.cmd, word.status), word.id),
                         first_pos + static_cast<std::int64_t>(last), first_pos + static_cast<std::int64_t>(used))) {
                    settled = true;
                    break;
                }
            }
            if (used > 0) {
                // Read as far as the pass went, the last line's offset in record_pos.
                reader_skip(reader, last);
                reader_skip(reader, used - last);
                continue;
            }
            // A line across a refill, the end, or a line of another layout. A line
            // may leave a field unwritten: it keeps what the line before gave.
            if (reader_offset(reader) >= stop_at) break;
            Osw word = taken > 0 ? word_of<form>(recent.older[3]) : Osw{};
            if (read_record_prescan_general(reader, options, word) != 0) break;
            ++taken;
            settled = take(raw_of_fields(word), facts_of(facts_index(word.cmd, word.status), word.id), reader.record_pos,
                           reader_offset(reader));
        }
    }
    hand_over_tally(state, counts);
    place = {recent, state};
    return settled;
}

// What the whole capture says once it has been read to its end: the kinds that the
// lanes met rule out, then the counts.
PrescanResult settle_scan(PrescanCounts& counts, std::uint64_t seen) {
    const std::uint32_t seen_1 = static_cast<std::uint32_t>(seen >> LANE_BITS & LANE_MASK);
    if ((seen_1 & (PAIR_CHANNEL_OTHER | PAIR_GROUP_CHANNEL)) != 0) drop_kinds(counts, SYSKIND_4);
    if ((seen_1 & PAIR_NOT_KIND_3) != 0) drop_kinds(counts, SYSKIND_3);
    if ((seen_1 & PAIR_HIGH_CHANNEL) != 0) drop_kinds(counts, SYSKIND_3 | SYSKIND_4);
    return settle_mask(counts);
}

// The pass on the program's thread alone.
template <RecordForm form>
PrescanResult scan_records(InputReader& reader, const Options& options, std::uint16_t out) {
    PrescanCounts counts{};
    ScanPlace place = start_place<form>(options);
    // A followed capture has no end to wait for: its first records stand for it.
    const std::uint64_t limit = options.follow ? options.learn_records : UINT64_MAX;
    if (scan_span<form>(reader, options, out, limit, counts, place, [] { return false; })) return counts.learned;
    return settle_scan(counts, place.state.seen);
}

// ===== The pass shared among threads =====
// A chunk holds this many records at least: a thread scans fewer before another
// would have started.
constexpr std::uint64_t CHUNK_RECORDS_LEAST = 256 * 1024;
// And this many at most, some milliseconds' scan: the program's thread acts on a
// signal between its chunks, however long the capture.
constexpr std::uint64_t CHUNK_RECORDS_MOST = 4 * 1024 * 1024;
// Chunks a thread, so that the threads end close together although some chunks
// take longer (a busy part of the capture, a thread that started late).
constexpr std::uint64_t CHUNKS_A_WORKER = 4;
// The first chunk, which the program's thread scans before any other thread starts:
// a capture that a pattern settles within its first records (as most of kind 2 and
// kind 4 do) is then read no further, as on one thread, and starts no thread.
constexpr std::uint64_t HEAD_RECORDS = 64 * 1024;
// The records before a chunk's first that its first windows hold: prev, cur, next.
constexpr std::uint64_t WINDOW_RECORDS_BEFORE = 3;
// More chunks than this only a test's tiny chunks make of a long capture: their
// notes would take more memory than the pass on one thread takes time.
constexpr std::uint64_t CHUNK_COUNT_LIMIT = 1 << 20;
// The last chunk reads to the end of the input, however far the file has grown.
constexpr std::uint64_t TO_THE_END = UINT64_MAX;
constexpr std::int64_t TEXT_TO_THE_END = INT64_MAX;

// One chunk's scan, written by the thread that scanned it and read by the program's
// thread once every thread has ended.
struct ChunkScan {
    std::uint64_t first = 0;     // its first record, counted from the capture's start
    std::uint64_t records = 0;   // its records, or TO_THE_END
    // A text chunk's bytes instead: from begin to stop_at (TEXT_TO_THE_END for the
    // last), after the records of the lines before begin, oldest first (none before
    // the first chunk).
    std::int64_t begin = 0;
    std::int64_t stop_at = 0;
    std::uint64_t before[WINDOW_RECORDS_BEFORE] = {};
    bool scanned = false;        // scanned to its end or to its settling, every read whole
    // Its own counts, and in learned only the kinds it ruled out and whether it saw a
    // 0x320 word before 0x30B; the order-dependent rest is in found.
    PrescanCounts counts{};
    ChunkFindings found{};
    std::uint64_t seen = 0;      // the lanes its windows met
    std::int64_t end = 0;        // where its reader stood after its last record
};

// The chunks and what the threads share.
struct ChunkPool {
    const Options& options;
    std::uint16_t out;
    std::uint16_t handle;
    std::int64_t start_pos;                     // where the capture begins in its file
    std::vector<ChunkScan> chunks;
    std::atomic<std::size_t> next{0};           // the next chunk a thread takes
    // The first chunk that settles the pass on its own: the pass ends there or before,
    // so no chunk after it is needed.
    std::atomic<std::size_t> settling{SIZE_MAX};
    // One reader a worker, made by the program's thread: one that a worker made
    // came from a heap of that thread's own, whose pages (about 70 kB a thread)
    // stayed resident after the pass, where the program's heap hands the same
    // memory to the decoding pass's readers.
    std::vector<std::unique_ptr<InputReader>> readers;
    std::atomic<std::size_t> next_reader{0};

    ChunkPool(const Options& options_, std::uint16_t out_, const InputReader& reader)
        : options(options_), out(out_), handle(reader.handle), start_pos(reader.start_pos) {}
};

// Notes that the chunk settled the pass, unless one before it did.
void note_settling(ChunkPool& pool, std::size_t index) {
    std::size_t known = pool.settling.load();
    while (index < known && !pool.settling.compare_exchange_weak(known, index)) {
    }
}

// Scans the text chunk with the thread's own reader: its lines before begin were
// found whole, so only their records fill the window.
template <RecordForm form>
void scan_text_chunk(ChunkPool& pool, std::size_t index, InputReader& reader) {
    ChunkScan& chunk = pool.chunks[index];
    const bool last = chunk.stop_at == TEXT_TO_THE_END;
    const std::int64_t hint_end = last ? regular_file_size(pool.handle) : chunk.stop_at;
    reader_init_at(reader, pool.handle, pool.start_pos, chunk.begin, hint_end);
    ScanPlace place = start_place<form>(pool.options);
    const std::size_t before = index == 0 ? 0 : WINDOW_RECORDS_BEFORE;
    for (std::size_t k = 0; k < before; ++k) {
        const Osw word = word_of<form>(chunk.before[k]);
        shift_in(place.recent, chunk.before[k]);
        move_window(place.state, facts_of(facts_index(word.cmd, word.status), word.id));
    }
    place.state.seen = 0;
    place.state.tally = 0;

    chunk.counts.chunk = &chunk.found;
    const auto abandoned = [&pool, index] { return pool.settling.load(std::memory_order_relaxed) < index; };
    const bool settled =
        scan_span<form>(reader, pool.options, pool.out, UINT64_MAX, chunk.counts, place, abandoned, chunk.stop_at);
    chunk.seen = place.state.seen;
    chunk.end = reader_offset(reader);
    chunk.scanned = reader_error(reader) == 0 && (settled || last || chunk.end == chunk.stop_at);
    if (settled) note_settling(pool, index);
}

// Scans the binary chunk with the thread's own reader.
template <RecordForm form>
void scan_binary_chunk(ChunkPool& pool, std::size_t index, InputReader& reader) {
    constexpr std::size_t size = form == RecordForm::four_byte ? FOUR_BYTE_RECORD : SIX_BYTE_RECORD;
    ChunkScan& chunk = pool.chunks[index];
    const std::uint64_t before = chunk.first < WINDOW_RECORDS_BEFORE ? chunk.first : WINDOW_RECORDS_BEFORE;
    const auto offset_of = [&pool](std::uint64_t record) {
        return pool.start_pos + static_cast<std::int64_t>(record * size);
    };
    const bool last = chunk.records == TO_THE_END;
    const std::int64_t stop = last ? regular_file_size(pool.handle) : offset_of(chunk.first + chunk.records);
    reader_init_at(reader, pool.handle, pool.start_pos, offset_of(chunk.first - before), stop);

    // The records before the chunk only fill the window: their own windows are the
    // chunk before's. A chunk near the start keeps the inert records before them.
    ScanPlace place = start_place<form>(pool.options);
    for (std::uint64_t k = 0; k < before; ++k) {
        char bytes[size];
        if (reader_read(reader, bytes, size) != static_cast<int>(size)) return;
        shift_in(place.recent, raw_of_bytes(bytes, size));
        move_window(place.state, facts_of_record<form>(bytes));
    }
    place.state.seen = 0;
    place.state.tally = 0;

    chunk.counts.chunk = &chunk.found;
    const auto abandoned = [&pool, index] { return pool.settling.load(std::memory_order_relaxed) < index; };
    const bool settled = scan_span<form>(reader, pool.options, pool.out, chunk.records, chunk.counts, place, abandoned);
    chunk.seen = place.state.seen;
    chunk.end = reader_offset(reader);
    chunk.scanned = reader_error(reader) == 0 && (settled || last || chunk.end == stop);
    if (settled) note_settling(pool, index);
}

template <RecordForm form>
void scan_chunk(ChunkPool& pool, std::size_t index, InputReader& reader) {
    if constexpr (form == RecordForm::text || form == RecordForm::columns) {
        scan_text_chunk<form>(pool, index, reader);
    } else {
        scan_binary_chunk<form>(pool, index, reader);
    }
}

// A thread's work: the next chunk, until none is left that the pass may need. The
// program's thread acts on a signal to end between its chunks, as it would between
// the blocks it reads alone.
template <RecordForm form>
void scan_chunks(ChunkPool& pool, bool program_thread, InputReader& reader) {
    for (;;) {
        if (program_thread) act_on_end_signal();
        const std::size_t index = pool.next.fetch_add(1);
        if (index >= pool.chunks.size() || index > pool.settling.load()) return;
        scan_chunk<form>(pool, index, reader);
    }
}

template <RecordForm form>
void scan_chunks_on_worker(void* context) {
    ChunkPool& pool = *static_cast<ChunkPool*>(context);
    scan_chunks<form>(pool, false, *pool.readers[pool.next_reader.fetch_add(1)]);
}

// What the pass learned from the chunks, taken in capture order.
struct SharedScan {
    bool complete = false;  // every chunk the pass needed was scanned
    PrescanResult learned;
    bool sounds = false;    // the fourth 0x309 pattern ended the pass: its tone is due
    std::int64_t stop = 0;  // where the pass on one thread leaves the reader
    std::uint32_t chunks = 0;  // the chunks the capture was cut into
};

// The chunks' findings taken in capture order, as the pass on one thread meets them.
SharedScan merge_chunks(const ChunkPool& pool) {
    SharedScan merged;
    merged.chunks = static_cast<std::uint32_t>(pool.chunks.size());
    PrescanCounts total{};
    PrescanResult& learned = total.learned;
    std::uint64_t seen = 0;
    for (const ChunkScan& chunk : pool.chunks) {
        if (!chunk.scanned) return merged;
        const ChunkFindings& found = chunk.found;
        std::uint16_t count_309 = total.count_309;
        for (std::size_t e = 0; e < found.end_count; ++e) {
            const ChunkEnd& end = found.ends[e];
            if (!end.channel_30b && ++count_309 < PATTERN_309_LIMIT) continue;
            // The pass ends here: what the chunk met before counts, its counts do not.
            for (std::size_t i = 0; i < end.ids_before; ++i) take_system_id(learned, found.ids[i]);
            learned.saw_320_30b = learned.saw_320_30b || end.saw_320_30b;
            if (end.channel_30b) {
                choose_kind_4(learned, end.id);
            } else {
                learned.kind_mask = SYSKIND_2;
                merged.sounds = true;
            }
            merged.complete = true;
            merged.learned = learned;
            merged.stop = end.stop;
            return merged;
        }
        for (std::size_t i = 0; i < found.id_count; ++i) take_system_id(learned, found.ids[i]);
        const PrescanCounts& counts = chunk.counts;
        learned.saw_320_30b = learned.saw_320_30b || counts.learned.saw_320_30b;
        learned.kind_mask &= counts.learned.kind_mask;
        total.system_id_words += counts.system_id_words;
        total.count_1fc0 += counts.count_1fc0;
        total.status_commands += counts.status_commands;
        total.channel_pairs += counts.channel_pairs;
        total.count_309 = count_309;
        seen |= chunk.seen;
        merged.stop = chunk.end;
    }
    merged.complete = true;
    merged.learned = settle_scan(total, seen);
    return merged;
}

// The chunks scanned: the first one by the program's thread alone, then the others
// by it and the workers. Without the memory for a reader, the pass on one thread
// reads the capture.
template <RecordForm form>
SharedScan scan_pool(ChunkPool& pool, unsigned workers) {
    const std::unique_ptr<InputReader> reader(new (std::nothrow) InputReader);
    if (reader == nullptr) return {};
    InputReader& own_reader = *reader;
    pool.next = 1;
    scan_chunk<form>(pool, 0, own_reader);
    if (pool.settling.load() == 0) return merge_chunks(pool);
    // The program's thread takes chunks as well.
    std::vector<WorkerThread*> threads;
    const std::size_t chunk_count = pool.chunks.size();
    const std::size_t helpers = (workers < chunk_count ? workers : chunk_count) - 1;
    // Without the memory for a reader, the chunks are left to fewer threads.
    for (std::size_t i = 0; i < helpers; ++i) {
        std::unique_ptr<InputReader> helper_reader(new (std::nothrow) InputReader);
        if (helper_reader == nullptr) break;
        pool.readers.push_back(std::move(helper_reader));
    }
    for (std::size_t i = 0; i < pool.readers.size(); ++i) {
        WorkerThread* thread = start_worker(scan_chunks_on_worker<form>, &pool);
        if (thread == nullptr) break;
        threads.push_back(thread);
    }
    scan_chunks<form>(pool, true, own_reader);
    for (WorkerThread* thread : threads) join_worker(thread);
    return merge_chunks(pool);
}

// The capture's file size when the pass may be shared out among the workers (two
// or more, a regular file read from the capture's start, not followed); else -1.
std::int64_t shareable_file_size(const InputReader& reader, unsigned workers) {
    if (workers < 2 || reader.follow != nullptr || reader_offset(reader) != reader.start_pos) return -1;
    const std::int64_t file_size = regular_file_size(reader.handle);
    return file_size > reader.start_pos ? file_size : -1;
}

// The records of a chunk and of the first one.
struct ChunkSizes {
    std::uint64_t records = 0;
    std::uint64_t head = 0;
};
// The sizes for a capture of this many records; false when it is too short to
// gain by threads.
bool choose_chunk_sizes(const Options& options, unsigned workers, std::uint64_t records, ChunkSizes& sizes) {
    std::uint64_t chunk_records = options.prescan_chunk_records;
    if (chunk_records == 0) {
        if (records < 2 * CHUNK_RECORDS_LEAST) return false;
        chunk_records = records / (workers * CHUNKS_A_WORKER);
        if (chunk_records < CHUNK_RECORDS_LEAST) chunk_records = CHUNK_RECORDS_LEAST;
        if (chunk_records > CHUNK_RECORDS_MOST) chunk_records = CHUNK_RECORDS_MOST;
    }
    // A test's tiny chunks are all of one size.
    sizes.records = chunk_records;
    sizes.head = options.prescan_chunk_records != 0 || chunk_records < HEAD_RECORDS ? chunk_records : HEAD_RECORDS;
    return records > sizes.head;
}

// The pass over a binary capture in a regular file, shared among threads; not
// complete when the capture is not one, is too short to gain by threads, or when a
// chunk it needed could not be read whole: the pass on one thread then reads it.
template <RecordForm form>
SharedScan scan_shared(const InputReader& reader, const Options& options, std::uint16_t out) {
    constexpr std::int64_t size = form == RecordForm::four_byte ? FOUR_BYTE_RECORD : SIX_BYTE_RECORD;
    const unsigned workers = pass_worker_count(options);
    const std::int64_t file_size = shareable_file_size(reader, workers);
    if (file_size < 0) return {};
    const auto records = static_cast<std::uint64_t>((file_size - reader.start_pos) / size);
    ChunkSizes sizes;
    if (!choose_chunk_sizes(options, workers, records, sizes)) return {};
    const std::uint64_t chunk_records = sizes.records;
    const std::uint64_t head = sizes.head;
    const std::uint64_t chunk_count = 1 + (records - head + chunk_records - 1) / chunk_records;
    if (chunk_count > CHUNK_COUNT_LIMIT) return {};

    ChunkPool pool(options, out, reader);
    pool.chunks.resize(chunk_count);
    pool.chunks[0].records = head;
    for (std::uint64_t i = 1; i < chunk_count; ++i) {
        pool.chunks[i].first = head + (i - 1) * chunk_records;
        pool.chunks[i].records = i + 1 < chunk_count ? chunk_records : TO_THE_END;
    }
    return scan_pool<form>(pool, workers);
}

// ----- Text chunks -----
// A text chunk begins at a line start, where the pass on one thread begins a read
// too (a read ends at a line end, or within a line too long to copy), with three
// lines of the usual layout before it and one at it. Those three give the window's
// records as the pass on one thread reads them, whatever lines came before, and the
// chunk's first line needs nothing of the lines before it. The border is looked for
// from the chunk's nominal start on; where none lies within reach, the chunk before
// takes in the next one.
constexpr std::size_t TEXT_BORDER_REACH = 4096;
// The bytes of a usual line without its CR, by which text chunks are measured.
constexpr std::int64_t TEXT_USUAL_LINE = 11;

struct TextBorder {
    std::int64_t at = -1;  // the border's offset; -1: none within reach
    std::uint64_t before[WINDOW_RECORDS_BEFORE] = {};
};

template <RecordForm form>
TextBorder find_text_border(std::uint16_t handle, std::int64_t from) {
    char bytes[TEXT_BORDER_REACH];
    std::size_t got = 0;
    TextBorder border;
    // From the byte before, so that a line starting at from is found.
    if (file_read_at(handle, bytes, sizeof bytes, from - 1, &got) != 0) return border;
    const char* const end = bytes + got;
    const char* lf = find_byte(bytes, got, '\n');
    if (lf == nullptr) return border;
    const char* line = lf + 1;
    std::size_t usual = 0;  // usual lines in a row just before line
    while (line < end) {
        const auto left = static_cast<std::size_t>(end - line);
        const std::size_t bytes_taken = text_usual_line_bytes(line, left);
        Osw word{};
        const bool is_usual = bytes_taken != 0 && (form == RecordForm::columns ? usual_column_fields(line, word)
                                                                                : usual_text_fields(line, word));
        if (is_usual && usual >= WINDOW_RECORDS_BEFORE) {
            border.at = from - 1 + (line - bytes);
            return border;
        }
        if (is_usual) {
            for (std::size_t k = 0; k + 1 < WINDOW_RECORDS_BEFORE; ++k) border.before[k] = border.before[k + 1];
            border.before[WINDOW_RECORDS_BEFORE - 1] = raw_of_fields(word);
            ++usual;
            line += bytes_taken;
            continue;
        }
        usual = 0;
        lf = find_byte(line, left, '\n');
        if (lf == nullptr) break;
        line = lf + 1;
    }
    return border;
}

// The pass over a text capture in a regular file, shared among threads, as
// scan_shared does for binary records; its chunks are measured in usual lines.
template <RecordForm form>
SharedScan scan_shared_text(const InputReader& reader, const Options& options, std::uint16_t out) {
    const unsigned workers = pass_worker_count(options);
    const std::int64_t file_size = shareable_file_size(reader, workers);
    if (file_size < 0) return {};
    const std::int64_t bytes = file_size - reader.start_pos;
    ChunkSizes sizes;
    if (!choose_chunk_sizes(options, workers, static_cast<std::uint64_t>(bytes / TEXT_USUAL_LINE), sizes)) return {};
    const auto head_bytes = static_cast<std::int64_t>(sizes.head) * TEXT_USUAL_LINE;
    const auto chunk_bytes = static_cast<std::int64_t>(sizes.records) * TEXT_USUAL_LINE;
    const std::uint64_t nominal_count = 1 + static_cast<std::uint64_t>((bytes - head_bytes + chunk_bytes - 1) / chunk_bytes);
    if (nominal_count > CHUNK_COUNT_LIMIT) return {};

    ChunkPool pool(options, out, reader);
    pool.chunks.emplace_back();
    pool.chunks[0].begin = reader.start_pos;
    for (std::uint64_t i = 1; i < nominal_count; ++i) {
        const std::int64_t nominal = reader.start_pos + head_bytes + static_cast<std::int64_t>(i - 1) * chunk_bytes;
        if (nominal <= pool.chunks.back().begin) continue;
        const TextBorder border = find_text_border<form>(reader.handle, nominal);
        if (border.at <= pool.chunks.back().begin || border.at >= file_size) continue;
        pool.chunks.back().stop_at = border.at;
        ChunkScan& chunk = pool.chunks.emplace_back();
        chunk.begin = border.at;
        std::copy(std::begin(border.before), std::end(border.before), chunk.before);
    }
    pool.chunks.back().stop_at = TEXT_TO_THE_END;
    if (pool.chunks.size() < 2) return {};
    return scan_pool<form>(pool, workers);
}

}  // namespace

PrescanResult prescan_capture(InputReader& reader, const Options& options, std::uint16_t out, PrescanSharing* sharing) {
    if (sharing != nullptr) sharing->chunks = 0;
    // The offset reports are written as the pass meets them, and a followed capture
    // is read once, as it comes: both keep to one thread.
    const RecordForm form = record_form(options);
    if (!options.offsets && !options.follow) {
        SharedScan shared;
        switch (form) {
        case RecordForm::four_byte: shared = scan_shared<RecordForm::four_byte>(reader, options, out); break;
        case RecordForm::six_byte: shared = scan_shared<RecordForm::six_byte>(reader, options, out); break;
        case RecordForm::text: shared = scan_shared_text<RecordForm::text>(reader, options, out); break;
        case RecordForm::columns: shared = scan_shared_text<RecordForm::columns>(reader, options, out); break;
        }
        if (shared.complete) {
            if (sharing != nullptr) sharing->chunks = shared.chunks;
            // Where the pass on one thread would have stopped reading.
            reader_seek(reader, shared.stop);
            // Nothing else is written during the pass, so the tone comes where it would.
            if (shared.sounds) tone(TONE_309_FREQUENCY, TONE_309_HUNDREDTHS);
            return shared.learned;
        }
    }
    switch (form) {
    case RecordForm::text: return scan_records<RecordForm::text>(reader, options, out);
    case RecordForm::columns: return scan_records<RecordForm::columns>(reader, options, out);
    case RecordForm::six_byte: return scan_records<RecordForm::six_byte>(reader, options, out);
    case RecordForm::four_byte: break;
    }
    return scan_records<RecordForm::four_byte>(reader, options, out);
}
