// Fleet maps: the system's line of the fleet-map file, its definition, and the
// classification of IDs by the map.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "input/osw.h"
#include "platform/platform.h"
#include "text/text.h"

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
// Every value the 10-bit command field of a channel word can carry.
constexpr std::size_t CHANNEL_NUMBER_COUNT = 0x400;

// The known-channel list of the system's line, for the channel alert. A large system
// lists many channels, so every channel a word can name has its place; an empty
// list switches the alert off.
struct KnownChannels {
    std::bitset<CHANNEL_NUMBER_COUNT> listed;  // listed[n]: channel n is on the list
};

// What the system's fleet-map line defines; all empty when no line was loaded.
struct FleetMap {
    FleetBlock blocks[FLEET_BLOCK_LIMIT];                // in the order defined
    std::uint16_t count = 0;                             // blocks defined, 0..8
    KnownChannels known_channels;                        // for the channel alert
};

// Where the fleet-map file is looked for. Without a given file, the places are tried
// in this order and the first file that exists is used: named, fleetmap.txt beside
// the program, config_home/oswlog/fleetmap.txt (home/.config/oswlog/fleetmap.txt
// when config_home is null), system_file. A null place is passed over.
struct FleetMapSource {
    const char* given = nullptr;        // this file and no other (--fleetmap=FILE)
    const char* named = nullptr;        // a file named by the user's environment
    const char* config_home = nullptr;  // the user's configuration folder
    const char* home = nullptr;         // the user's home folder
    const char* system_file = nullptr;  // the machine's fleet-map file
};

// The path of the machine's fleet-map file.
constexpr char SYSTEM_FLEET_MAP_FILE[] = "/etc/oswlog/fleetmap.txt";

// What the loader found for one system.
struct FleetMapLoad {
    FleetMap map;
    char line[FLEET_LINE_SIZE] = {};  // the definition text of the system's line, as shown in the header
    char file[PATH_BUFFER_SIZE] = {};  // the fleet-map file searched; empty when none was found
    std::int64_t line_number = 0;      // the system's line in it, from 1; 0 when none
    // The kinds a found line leaves possible: kinds 0 and 2 carry a fleet map, kinds
    // 1, 3 and 4 do not. SYSKIND_ALL when no line was found.
    std::uint16_t kinds_kept = SYSKIND_ALL;
};

// Looks for the fleet-map file and the system's line in it. The header line naming
// the file, or the missing-file line naming the places looked in, goes to out.
// 0 when the system's line was found and loaded into load; 1 when no file was found
// or it holds no line for the system; 2 after a definition error, reported with the
// file, the line number and the token in the log and on standard error: the run
// must end with exit code 1.
int load_fleet_map(const FleetMapSource& source, std::uint16_t system_id, std::uint16_t out, FleetMapLoad& load);

// What is wrong with a definition.
struct FleetMapError {
    int token = 0;  // the token's number, from 1
    Text reason;    // what is wrong with it
};
// Parses a definition text (upper-casing it in place) into map. 0, or 1 with error
// filled in.
int parse_fleet_map(char* definition_text, FleetMap& map, FleetMapError& error);
// 0 and copy replaced by the equivalent block tokens; 1 when the preset form is
// malformed. cap is the capacity of copy.
int expand_preset(char* copy, std::size_t cap);
// Reads the known-channel list that follows the '#' at hash into map.
void read_known_channels(const char* hash, FleetMap& map);

// ===== ID classification =====
// Inline, all of them: the decoder asks them several times a word, most often of a
// map with no blocks at all.

// The block an ID lies in, last defined first (a later, narrower range overrides a
// wide one before it); nullptr when it lies in none.
inline const FleetBlock* find_fleet_block(const FleetMap& map, std::uint16_t id) {
    for (std::size_t k = map.count; k > 0; --k) {
        const FleetBlock& block = map.blocks[k - 1];
        if (block.low_id <= id && id <= block.high_id) return &block;
    }
    return nullptr;
}

// IDs outside every block are shown with their low digit cleared.
constexpr std::uint16_t NO_BLOCK_FLEET_MASK = 0xFFF0;

inline std::uint16_t fleet_subfleet_part(const FleetMap& map, std::uint16_t id) {
    const FleetBlock* block = find_fleet_block(map, id);
    if (block != nullptr) return id & block->fleet_subfleet_mask;
    return id & NO_BLOCK_FLEET_MASK;
}

inline std::uint16_t id_without_subfleet(const FleetMap& map, std::uint16_t id) {
    const FleetBlock* block = find_fleet_block(map, id);
    if (block != nullptr) return id & block->fleet_member_mask;
    return id;
}

inline std::uint16_t subfleet_number(const FleetMap& map, std::uint16_t id) {
    const FleetBlock* block = find_fleet_block(map, id);
    if (block == nullptr) return 0;
    return static_cast<std::uint16_t>((id & block->subfleet_mask) >> block->subfleet_shift);
}

// True when kind 'j'/'o' expects the ID inside a block or 'k'/'p' outside every
// block and the map says otherwise.
inline bool id_disagrees_with_map(const FleetMap& map, std::uint16_t id, std::uint16_t kind) {
    switch (kind) {
    case 'j':
    case 'o':
        return find_fleet_block(map, id) == nullptr;
    case 'k':
    case 'p':
        return find_fleet_block(map, id) != nullptr;
    default:
        return false;
    }
}
// The block number (0..7) that a disagreement about the ID is noted with.
constexpr std::int16_t mismatch_block_of(std::uint16_t id) { return static_cast<std::int16_t>(id >> 13); }
