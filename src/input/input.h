// Capture input: the Osw record, the reading steps of both passes for the binary and
// text forms, and the pre-scan that learns the system before decoding.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// One word as every part of the program holds it.
struct Osw {
    std::uint16_t cmd;        // 10-bit command, or a marker value (0x1000 and up)
    std::uint16_t id;         // 16-bit address
    std::uint16_t status;     // STATUS_INDIVIDUAL, STATUS_GROUP, or a no-word code
    std::uint16_t gap_kind;   // GAP_NONE, GAP_TIME_STAMP or GAP_OTHER (4-byte form only)
    std::uint16_t saved_cmd;  // a marker record's own command field
};

constexpr std::uint16_t CMD_IDLE = 0x2F8;
constexpr std::uint16_t CMD_GAP = 0x1000;
constexpr std::uint16_t CMD_TAKEN = 0x2000;
constexpr std::uint16_t CMD_BROKEN = 0x3000;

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

// Reading step of the decode pass: 0 when a whole record was read into slot; -1 at
// the end of the input, with slot.status STATUS_END and slot.cmd CMD_GAP. A record
// that carries no word (status above 1, or a command of 0x1000 or more) comes back
// as CMD_GAP.
int read_record_decode(InputReader& reader, Osw& slot);
// Reading step of the pre-scan: 0 when a whole record was read, -1 at the end.
int read_record_prescan(InputReader& reader, Osw& slot);

// Text forms: 0 when a word was delivered, -1 at the end of the input. They write
// only cmd, id and status.
int read_text_osw(InputReader& reader, Osw& slot);
int read_alt_text_osw(InputReader& reader, Osw& slot);

// ===== Pre-scan =====
extern std::uint16_t system_id;           // 0 while unknown
extern std::uint16_t system_id_conflict;  // two different system IDs were seen
extern std::uint16_t saw_320_30b;         // a 0x320 word directly followed by 0x30B
extern std::uint16_t system_kind_mask;    // the system kinds still possible

// Reads the capture (to its end, or less after a decisive pattern) and returns the
// mask of system kinds it leaves possible.
std::uint16_t prescan_capture();

void input_reset_state();
