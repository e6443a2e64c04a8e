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

// What the decode pass decodes with, fixed before it starts.
struct DecodeSetup {
    const Options& options;     // as read from the command line
    const FleetMap& fleet_map;  // the system's map; empty when no line was loaded
    std::uint16_t kind_mask;    // the system kinds still possible, never 0
    std::uint16_t out;          // the log
    std::uint16_t errors;       // the bells of the alerts
    bool fleet_map_loaded = true;  // a fleet-map line was loaded: the IDs are checked against it
};

// Decodes and prints every word of the rewound capture; fills facts from the start.
void decode_pass(InputReader& reader, const DecodeSetup& setup, SummaryFacts& facts);
