// ID classification by the fleet map: which block an ID lies in, its fleet and
// subfleet parts, and the check that a rule's expectation about an ID holds.
#include "fleetmap/fleetmap.h"

const FleetBlock* current_fleet_block;  // block of the latest search, or nullptr
std::uint16_t fleet_mismatch_seen;      // an ID disagreed with the map; the summary warns
std::int16_t mismatch_block = -1;       // block of a disagreement still to be noted, or -1

namespace {

// IDs outside every block are shown with their low digit cleared.
constexpr std::uint16_t NO_BLOCK_FLEET_MASK = 0xFFF0;
constexpr unsigned BLOCK_SHIFT = 13;

void record_mismatch(std::uint16_t id) {
    fleet_mismatch_seen = 1;
    mismatch_block = static_cast<std::int16_t>(id >> BLOCK_SHIFT);
}

}  // namespace

int find_fleet_block(std::uint16_t id) {
    // Last defined first: a later, narrower range overrides a wide one before it.
    for (std::size_t k = fleet_map.count; k > 0; --k) {
        const FleetBlock& block = fleet_map.blocks[k - 1];
        if (block.low_id <= id && id <= block.high_id) {
            current_fleet_block = &block;
            return 1;
        }
    }
    current_fleet_block = nullptr;
    return 2;
}

std::uint16_t fleet_subfleet_part(std::uint16_t id) {
    if (find_fleet_block(id) == 1) return id & current_fleet_block->fleet_subfleet_mask;
    return id & NO_BLOCK_FLEET_MASK;
}

std::uint16_t id_without_subfleet(std::uint16_t id) {
    if (find_fleet_block(id) == 1) return id & current_fleet_block->fleet_member_mask;
    return id;
}

std::uint16_t subfleet_number(std::uint16_t id) {
    if (find_fleet_block(id) != 1) return 0;
    return static_cast<std::uint16_t>((id & current_fleet_block->subfleet_mask) >> current_fleet_block->subfleet_shift);
}

void check_id_kind(std::uint16_t id, std::uint16_t kind) {
    switch (kind) {
    case 'j':
    case 'o':
        if (find_fleet_block(id) != 1) record_mismatch(id);
        break;
    case 'k':
    case 'p':
        if (find_fleet_block(id) != 2) record_mismatch(id);
        break;
    default:
        break;
    }
}
