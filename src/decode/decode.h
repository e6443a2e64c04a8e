// Decoding: the decode pass over the rewound capture, and the facts it gathers for
// the summary.
#pragma once

#include <cstdint>

#include "fleetmap/fleetmap.h"
#include "input/input.h"

constexpr std::size_t IDENT_TEXT_SIZE = 9;  // four slots of two characters, and the zero
constexpr int SITE_NUMBER_LIMIT = 64;

// What the summary reports, filled by the decode pass.
struct SummaryFacts {
    std::uint64_t osw_search_count = 0;    // rule searches, one per word searched
    std::uint64_t table_lookup_count = 0;  // rule rows examined over all searches
    std::int16_t special_number = -1;      // latest site number word's number, or -1
    bool special_flag_seen = false;        // a row with the flag code matched
    bool status_ef_seen = false;           // a 0x3A0 word with an ID of 0xE000 or above
    bool fleet_mismatch_seen = false;      // an ID disagreed with the fleet map
    bool fleet_map_missing = false;        // no fleet map was loaded to check the IDs against
    char ident_text[IDENT_TEXT_SIZE] = {};               // identifying text gathered from system words
    std::uint8_t numbers_seen[SITE_NUMBER_LIMIT + 1] = {};  // numbers_seen[n] set for each site 1..64 heard
    std::uint64_t repeat_count = 0;        // repeat alerts raised; a long capture may raise more than 2^32
};

// ===== Activity report =====
// Counts of the whole capture by talkgroup, radio and channel, as the messages show
// them (a talkgroup by the number its text shows). Fixed arrays: the memory is set by
// the number of IDs there can be, never by the length of the capture.
constexpr std::size_t ACTIVITY_ID_COUNT = 65536;
constexpr std::size_t ACTIVITY_CHANNEL_COUNT = 1024;
constexpr std::size_t ACTIVITY_PAIR_COUNT = 65536;  // the pairs of IDs a table counts
// A pair table has twice the slots of the pairs it takes. When it took one in every
// slot, each pair it did not hold was looked for in all of them: a busy text capture
// with --activity took 19.6 s, its 4-byte twin 0.7 s.
constexpr std::size_t ACTIVITY_PAIR_SLOTS = 2 * ACTIVITY_PAIR_COUNT;  // a power of two
// A grant or update of a talkgroup on a channel within this many records of the
// last one of the same talkgroup on the same channel belongs to the same call.
constexpr std::uint32_t CALL_WINDOW = 1000;

struct TalkgroupActivity {
    std::uint32_t calls;          // calls begun, by the definition above
    std::uint32_t grants;         // group voice grants
    std::uint32_t updates;        // group call updates (late entry)
    std::uint32_t radios;         // distinct radios a message showed with it
    std::uint32_t channels;       // distinct channels a message showed with it
    std::uint32_t messages;       // messages that hold it
    std::uint32_t first_record;   // of the first such message; 0: none
    std::uint32_t last_record;
    std::uint32_t first_time;     // the time stamp before it, packed (see ActivityTime); 0: none
    std::uint32_t last_time;
};
struct RadioActivity {
    std::uint32_t talkgroups;     // distinct talkgroups a message showed with it
    std::uint32_t grants;         // group and private grants it asked for
    std::uint32_t affiliations;
    std::uint32_t statuses;       // status messages
    std::uint32_t emergencies;    // messages named emergency...
    std::uint32_t messages;       // messages that hold it
};
struct ChannelActivity {
    std::uint32_t grants;         // group and private grants on it
    std::uint32_t calls;          // calls begun on it
    std::uint32_t messages;       // messages that hold it
};
// A pair of IDs seen together: key (a << 16 | b) + 1, so that 0 is a free slot.
struct ActivityPair {
    std::uint32_t key;
    std::uint32_t last_record;  // talkgroup and channel: the last grant or update
    std::uint32_t calls;        // talkgroup and channel: calls begun
};
struct ActivityPairs {
    ActivityPair slots[ACTIVITY_PAIR_SLOTS];  // open addressing
    std::uint32_t used;                       // pairs held, at most ACTIVITY_PAIR_COUNT
};
struct ActivityCounts {
    TalkgroupActivity talkgroups[ACTIVITY_ID_COUNT];
    RadioActivity radios[ACTIVITY_ID_COUNT];
    ChannelActivity channels[ACTIVITY_CHANNEL_COUNT];
    ActivityPairs talkgroup_radio;
    ActivityPairs talkgroup_channel;
    bool pairs_full;  // a pair table filled up: distinct counts are lower bounds
    std::uint16_t order[ACTIVITY_ID_COUNT];  // the report's work space: IDs in the order shown
};

// A time of the report: a time stamp's date word and time bits, packed as
//   bit 31..16 date word   bit 15 set (0 stands for no time)   bits 10..0 saved_cmd << 1 | status
// Written "2001-11-15T20:20" into out (TIME_TEXT_SIZE bytes); the empty text for 0.
constexpr std::size_t ACTIVITY_TIME_SIZE = 20;
void format_activity_time(std::uint32_t packed, char* out);

// The parts of a parallel pass: the ones whose output decoded ahead was put out,
// and the ones decoded again in line because the guess of their start did not hold
// or their output did not fit.
struct PartCounts {
    std::uint64_t taken = 0;
    std::uint64_t redone = 0;
};

// What the decode pass decodes with, fixed before it starts.
struct DecodeSetup {
    const Options& options;     // as read from the command line
    const FleetMap& fleet_map;  // the system's map; empty when no line was loaded
    std::uint16_t kind_mask;    // the system kinds still possible, never 0
    std::uint16_t out;          // the log
    std::uint16_t errors;       // the bells of the alerts
    bool fleet_map_loaded = true;  // a fleet-map line was loaded: the IDs are checked against it
    ActivityCounts* activity = nullptr;  // the report's counts, zeroed; nullptr when no report is asked for
    PartCounts* parts = nullptr;         // what a parallel pass did, for a test to look at; nullptr: not kept
};

// Decodes and prints every word of the rewound capture; fills facts from the start.
void decode_pass(InputReader& reader, const DecodeSetup& setup, SummaryFacts& facts);
