// Fleet maps: the system's line of the fleet-map file, its definition, and the
// classification of IDs by the map.
#pragma once

#include <cstddef>
#include <cstdint>

// One defined range of IDs with the bit split of its size letter.
struct FleetBlock {
    std::uint16_t low_id;               // first ID of the range
    std::uint16_t high_id;              // last ID of the range (inclusive)
    std::uint16_t size_letter;          // 'A'..'Q'
    std::uint16_t size_kind;            // a block-form range spans 0x2000 << size_kind IDs
    std::uint16_t fleet_subfleet_mask;  // keeps fleet and subfleet, clears the member
    std::uint16_t fleet_member_mask;    // clears the subfleet
    std::uint16_t subfleet_mask;        // the subfleet bits
    std::uint16_t subfleet_shift;       // number of member bits
};

constexpr std::size_t FLEET_BLOCK_LIMIT = 8;
constexpr std::size_t FLEET_LINE_SIZE = 1024;
constexpr std::size_t KNOWN_CHANNEL_LIMIT = 50;

struct FleetMap {
    FleetBlock blocks[FLEET_BLOCK_LIMIT];
    std::uint16_t count;  // blocks defined, 0..8
};

extern FleetMap fleet_map;
// The line read from the file; after a successful lookup, the definition text alone.
extern char fleet_line[FLEET_LINE_SIZE];
// Channel numbers for the channel alert; the list ends at the first 0.
extern std::uint16_t known_channels[KNOWN_CHANNEL_LIMIT];

// 0 when the system's line was found and loaded, 1 when the file cannot be opened
// (after its message) or holds no line for the system. A definition error ends the
// program with exit code 1.
int load_fleet_map();
// Parses fleet_line into fleet_map; returns only on success.
void parse_fleet_map();
// 0 and copy replaced by the equivalent block tokens; 1 when the preset form is
// malformed. cap is the capacity of copy.
int expand_preset(char* copy, std::size_t cap);
void read_known_channels(const char* hash);
void adjust_kind_mask();

// ===== ID classification =====
extern const FleetBlock* current_fleet_block;  // block of the latest search, or nullptr
extern std::uint16_t fleet_mismatch_seen;      // an ID disagreed with the map
extern std::int16_t mismatch_block;            // block number of a note still to print, or -1

// 1 when the ID lies in a block (current_fleet_block is that block), 2 when in none.
int find_fleet_block(std::uint16_t id);
std::uint16_t fleet_subfleet_part(std::uint16_t id);
std::uint16_t id_without_subfleet(std::uint16_t id);
std::uint16_t subfleet_number(std::uint16_t id);
// Records a disagreement when kind 'j'/'o' expects the ID inside a block or 'k'/'p'
// outside every block and the map says otherwise.
void check_id_kind(std::uint16_t id, std::uint16_t kind);

void fleetmap_reset_state();
