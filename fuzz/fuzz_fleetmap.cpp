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
#include "input/input.h"
#include "platform/platform.h"
#include "run/run.h"

namespace {

// What a loaded map must hold, whatever the file said.
void check_loaded_map() {
    if (fleet_map.count > FLEET_BLOCK_LIMIT) __builtin_trap();
    for (std::size_t i = 0; i < fleet_map.count; ++i) {
        const FleetBlock& block = fleet_map.blocks[i];
        if (block.low_id > block.high_id || block.size_letter < 'A' || block.size_letter > 'Q') __builtin_trap();
    }
    for (unsigned id = 0; id <= 0xFFFF; id += 0x3F1) {
        const auto word = static_cast<std::uint16_t>(id);
        const int found = find_fleet_block(word);
        if (found == 1 && (current_fleet_block == nullptr || word < current_fleet_block->low_id ||
                           word > current_fleet_block->high_id)) {
            __builtin_trap();
        }
        fleet_subfleet_part(word);
        id_without_subfleet(word);
        subfleet_number(word);
        for (std::uint16_t kind : {'j', 'k', 'o', 'p'}) check_id_kind(word, kind);
        // The note names the ID's block, B0 to B7.
        if (mismatch_block < -1 || mismatch_block >= static_cast<std::int16_t>(FLEET_BLOCK_LIMIT)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const int sink = open("/dev/null", O_WRONLY);
    fuzz_write_fleet_map(data + 2, size - 2);
    platform_bind_for_test(sink, sink, sink, "", fuzz_directory().c_str());
    reset_program_state();
    system_id = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    if (system_id == 0) system_id = 1;
    system_kind_mask = 0x1F;
    try {
        if (load_fleet_map() == 0) check_loaded_map();
        platform_flush();
    } catch (const ProgramExit& exit) {
        if (exit.code != 1) __builtin_trap();
    }
    return 0;
}
