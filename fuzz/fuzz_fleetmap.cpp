// The fleet-map file lookup and definition parser on arbitrary lines, then the
// classification of IDs by whatever map was loaded.
//
// Input layout: [system ID, 2 bytes][the file's bytes...]
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "fleetmap/fleetmap.h"
#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

// What a loaded map must hold, whatever the file said.
void check_loaded_map(const FleetMap& map) {
    if (map.count > FLEET_BLOCK_LIMIT) __builtin_trap();
    for (std::size_t i = 0; i < map.count; ++i) {
        const FleetBlock& block = map.blocks[i];
        if (block.low_id > block.high_id || block.size_letter < 'A' || block.size_letter > 'Q') __builtin_trap();
    }
    for (unsigned id = 0; id <= 0xFFFF; id += 0x3F1) {
        const auto word = static_cast<std::uint16_t>(id);
        const FleetBlock* block = find_fleet_block(map, word);
        if (block != nullptr && (word < block->low_id || word > block->high_id)) __builtin_trap();
        fleet_subfleet_part(map, word);
        id_without_subfleet(map, word);
        subfleet_number(map, word);
        for (std::uint16_t kind : {'j', 'k', 'o', 'p'}) id_disagrees_with_map(map, word, kind);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const int sink = open("/dev/null", O_WRONLY);
    fuzz_write_fleet_map(data + 2, size - 2);
    platform_bind_for_test(sink, sink, sink, "", fuzz_directory().c_str());
    platform_reset_state();
    std::uint16_t system_id = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    if (system_id == 0) system_id = 1;
    FleetMapLoad load;
    try {
        if (load_fleet_map(FleetMapSource{}, system_id, HANDLE_STDOUT, load) == 0) check_loaded_map(load.map);
        platform_flush();
    } catch (const ProgramExit& exit) {
        if (exit.code != 1) __builtin_trap();
    }
    return 0;
}
