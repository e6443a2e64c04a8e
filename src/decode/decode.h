// Decoding: the window of words, the decode pass, the rule search and what the
// decoder records for the summary.
#pragma once

#include <cstdint>

#include "input/input.h"

// The four slots shared by the pre-scan and the decode pass.
struct OswWindow {
    Osw prev;      // the word decoded before cur
    Osw cur;       // the word being decoded
    Osw next;      // the word after cur
    Osw incoming;  // the word just read
};

extern OswWindow window;

// Whether a command is a channel number for the kinds in system_kind_mask.
bool is_channel(std::uint16_t cmd);

// Decodes and prints every word of the rewound capture.
void decode_pass();

// ===== Values the summary reads =====
extern std::uint64_t osw_search_count;     // rule searches, one per word searched
extern std::uint64_t table_lookup_count;   // rule rows examined over all searches
extern std::int16_t special_number;        // latest site number word's number, or -1
extern std::uint16_t special_flag_seen;    // a row with the flag code matched
extern std::uint16_t status_ef_seen;       // a 0x3A0 word with an ID of 0xE000 or above
extern char ident_text[9];                 // identifying text gathered from system words
extern std::uint8_t numbers_seen[65];      // numbers_seen[n] set for each number 1..64 seen
extern std::uint32_t repeat_count;         // repeat alerts raised

// Sets ident_text from its initial stored text (run sequence, before the pre-scan).
void init_ident_text();

void decode_reset_state();
