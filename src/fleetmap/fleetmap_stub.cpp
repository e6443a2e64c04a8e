// STUB: replaced by the fleet-map file lookup, definitions and classification.
#include "fleetmap/fleetmap.h"
FleetMap fleet_map;
char fleet_line[FLEET_LINE_SIZE];
std::uint16_t known_channels[KNOWN_CHANNEL_LIMIT];
const FleetBlock* current_fleet_block;
std::uint16_t fleet_mismatch_seen;
// No ID yields -1, since block numbers run from 0 to 7.
std::int16_t mismatch_block = -1;
// Always reports that no line was loaded, leaving the map empty.
int load_fleet_map() { return 1; }
void parse_fleet_map() {}
int expand_preset(char*, std::size_t) { return 1; }
void read_known_channels(const char*) {}
void adjust_kind_mask() {}
// Places every ID outside all blocks, dropping any earlier block pointer.
int find_fleet_block(std::uint16_t) { current_fleet_block = nullptr; return 2; }
// Clears the low hex digit: 0x2A5C gives 0x2A50.
std::uint16_t fleet_subfleet_part(std::uint16_t id) { return id & 0xFFF0; }
std::uint16_t id_without_subfleet(std::uint16_t id) { return id; }
std::uint16_t subfleet_number(std::uint16_t) { return 0; }
void check_id_kind(std::uint16_t, std::uint16_t) {}
void fleetmap_reset_state() {}
