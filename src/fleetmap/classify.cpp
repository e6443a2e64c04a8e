// ID classification by the fleet map: which block an ID lies in, its fleet and
// subfleet parts, and the check that a rule's expectation about an ID holds.
#include "fleetmap/fleetmap.h"

namespace {

// IDs outside every block are shown with their low digit cleared.
constexpr std::uint16_t NO_BLOCK_FLEET_MASK = 0xFFF0;

}  // namespace

std::uint16_t fleet_subfleet_part(const FleetMap& map, std::uint16_t id) {
    const FleetBlock* block = find_fleet_block(map, id);
    if (block != nullptr) return id & block->fleet_subfleet_mask;
    return id & NO_BLOCK_FLEET_MASK;
}

std::uint16_t id_without_subfleet(const FleetMap& map, std::uint16_t id) {
    const FleetBlock* block = find_fleet_block(map, id);
    if (block != nullptr) return id & block->fleet_member_mask;
    return id;
}

std::uint16_t subfleet_number(const FleetMap& map, std::uint16_t id) {
    const FleetBlock* block = find_fleet_block(map, id);
    if (block == nullptr) return 0;
    return static_cast<std::uint16_t>((id & block->subfleet_mask) >> block->subfleet_shift);
}

bool id_disagrees_with_map(const FleetMap& map, std::uint16_t id, std::uint16_t kind) {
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
