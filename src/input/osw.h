// The word record, the window of four words and the channel-number plan: what the
// pre-scan and the decode pass both hold, so it sits below both.
#pragma once

#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>

// One word as every part of the program holds it.
struct Osw {
    std::uint16_t cmd;        // 10-bit command, or a marker value (0x1000 and up)
    std::uint16_t id;         // 16-bit address
    std::uint16_t status;     // STATUS_INDIVIDUAL, STATUS_GROUP, or a no-word code
    std::uint16_t gap_kind;   // GAP_NONE, GAP_TIME_STAMP or GAP_OTHER (4-byte form only)
    std::uint16_t saved_cmd;  // a marker record's own command field
};

// Writes the first four fields of slot at once, saved_cmd left as it is. The decode
// pass copies a word whole right after reading it (into its queue, along its
// window); a copy that reads over several narrow stores still in flight waits for
// them all, a copy of one store of the same width does not.
inline void osw_store(Osw& slot, std::uint16_t cmd, std::uint16_t id, std::uint16_t status, std::uint16_t gap_kind) {
    static_assert(offsetof(Osw, cmd) == 0 && offsetof(Osw, id) == 2 && offsetof(Osw, status) == 4 &&
                  offsetof(Osw, gap_kind) == 6);
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t fields = std::uint64_t{cmd} | std::uint64_t{id} << 16 | std::uint64_t{status} << 32 |
                                     std::uint64_t{gap_kind} << 48;
        std::memcpy(&slot, &fields, sizeof fields);
    } else {
        slot.cmd = cmd;
        slot.id = id;
        slot.status = status;
        slot.gap_kind = gap_kind;
    }
}

// Marks slot with another command, with the same one store.
inline void osw_set_cmd(Osw& slot, std::uint16_t cmd) { osw_store(slot, cmd, slot.id, slot.status, slot.gap_kind); }

// The four slots of a pass over the capture.
struct OswWindow {
    Osw prev;      // the word decoded before cur
    Osw cur;       // the word being decoded
    Osw next;      // the word after cur
    Osw incoming;  // the word just read
};

// Marker values in place of a command.
constexpr std::uint16_t CMD_GAP = 0x1000;     // no decoded word here
constexpr std::uint16_t CMD_TAKEN = 0x2000;   // consumed by a message of several words
constexpr std::uint16_t CMD_BROKEN = 0x3000;  // reported as not decodable

// Commands that more than one part of the program knows by value.
constexpr std::uint16_t CMD_IDLE = 0x2F8;           // idle word: its own line, never in the window
constexpr std::uint16_t CMD_PAIR_FIRST = 0x308;     // first word of most two-word messages
constexpr std::uint16_t CMD_PAIR_FIRST_ALT = 0x321; // passes the 0x308 test of the rule tables
constexpr std::uint16_t CMD_PAIR_SECOND = 0x30B;    // second word of the pairs with a table of their own
constexpr std::uint16_t CMD_SITE_FEATURES = 0x320;  // middle word of the three-word site broadcast
constexpr std::uint16_t CMD_SYSTEM_ID = 0x32B;      // system-ID word of the newer form

constexpr std::uint16_t STATUS_INDIVIDUAL = 0;
constexpr std::uint16_t STATUS_GROUP = 1;
constexpr std::uint16_t STATUS_B = 'B';
constexpr std::uint16_t STATUS_F = 'F';
constexpr std::uint16_t STATUS_END = 'E';

constexpr std::uint16_t GAP_NONE = 0;
constexpr std::uint16_t GAP_TIME_STAMP = 1;
constexpr std::uint16_t GAP_OTHER = 2;

constexpr std::uint16_t SYSKIND_0 = 0x01;
constexpr std::uint16_t SYSKIND_1 = 0x02;
constexpr std::uint16_t SYSKIND_2 = 0x04;
constexpr std::uint16_t SYSKIND_3 = 0x08;
constexpr std::uint16_t SYSKIND_4 = 0x10;
constexpr std::uint16_t SYSKIND_ALL = 0x1F;

// The channel-number plan, all ranges inclusive.
constexpr std::uint16_t CHANNEL_OUTPUT_LAST = 0x17B;  // output channels 0x000..0x17B
constexpr std::uint16_t CHANNEL_INPUT_FIRST = 0x17C;  // input channels 0x17C..0x2F7
constexpr std::uint16_t CHANNEL_INPUT_LAST = 0x2F7;
constexpr std::uint16_t CHANNEL_KIND_3_LAST = 0x1DE;  // a kind-3 system's whole plan: 0x000..0x1DE
constexpr std::uint16_t CHANNEL_HIGH_FIRST = 0x32F;   // further channels 0x32F..0x33F,
constexpr std::uint16_t CHANNEL_HIGH_LAST = 0x33F;
constexpr std::uint16_t CHANNEL_SINGLE = 0x3BE;       // 0x3BE,
constexpr std::uint16_t CHANNEL_TOP_FIRST = 0x3C1;    // and 0x3C1..0x3FE
constexpr std::uint16_t CHANNEL_TOP_LAST = 0x3FE;

// A channel number outside the low plan: one of the three high ranges.
constexpr bool is_high_channel(std::uint16_t cmd) {
    return (cmd >= CHANNEL_HIGH_FIRST && cmd <= CHANNEL_HIGH_LAST) || cmd == CHANNEL_SINGLE ||
           (cmd >= CHANNEL_TOP_FIRST && cmd <= CHANNEL_TOP_LAST);
}

// Whether a command is a channel number for the system kinds in kind_mask.
constexpr bool is_channel(std::uint16_t cmd, std::uint16_t kind_mask) {
    // A system that can only be of kind 3 uses the narrower channel plan.
    if ((kind_mask & ~SYSKIND_3) == 0) return cmd <= CHANNEL_KIND_3_LAST;
    return cmd <= CHANNEL_INPUT_LAST || is_high_channel(cmd);
}
