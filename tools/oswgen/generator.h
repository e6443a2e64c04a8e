// The simulated control channel: one stream of capture records per seed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture.h"

// The system kinds, as the program tells them apart (see docs/oswgen.1).
enum SystemKind : std::uint8_t {
    SYSTEM_OLD,     // fleet-mapped, sends no system ID
    SYSTEM_NEWER,   // talkgroup system, 800 MHz channel plan
    SYSTEM_900,     // talkgroup system, 900 MHz channel plan (channels 0-478)
    SYSTEM_FLEET,   // fleet-mapped, with system ID words
    SYSTEM_HYBRID,  // talkgroup system with fleet-mapped blocks and 0x309 calls
    SYSTEM_VHF,     // VHF/UHF: separate input and output channel numbers
};

constexpr int VOICE_CHANNEL_LIMIT = 40;  // with the control channel, within the 50 known channels
constexpr std::size_t IDENT_LENGTH = 8;  // characters of the identifying text

struct GenConfig {
    std::uint64_t seed;
    std::uint64_t records;          // records to write, idle words and markers included
    SystemKind kind;
    std::uint16_t system_id;        // a valid ID
    int voice_channels;             // 1..VOICE_CHANNEL_LIMIT
    int load_percent;               // share of word slots that carry call updates while calls are up
    int traffic_per_second;         // new messages (grants, affiliations, ...) per second
    int damage_per_10000;           // damaged records per 10,000 words
    int site;                       // 1..64
    int year, month, day;           // start date, 2000..2107
    int hour, minute;               // start time
    char ident[IDENT_LENGTH + 1];   // blank-padded, characters 0x20..0x5F
};

// Writes config.records records in the given form. 0 on success, 1 when a write failed.
int generate_capture(const GenConfig& config, CaptureFormat format, OutputBuffer& out);

// The fleet-map line that matches the capture of config (system ID, definition, known
// channels, LF), into line; 0, or 1 when the kind sends no system ID. cap of 256 is plenty.
int fleet_map_line(const GenConfig& config, char* line, std::size_t cap);

// The system ID that a seed chooses when none is given.
std::uint16_t default_system_id(std::uint64_t seed);
