// The fleet-map file lookup and definition parser on arbitrary lines.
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
        if (load_fleet_map() == 0) {
            // Classification must stay inside the map for every ID.
            for (unsigned id = 0; id <= 0xFFFF; id += 0x3F1) {
                find_fleet_block(static_cast<std::uint16_t>(id));
                fleet_subfleet_part(static_cast<std::uint16_t>(id));
                id_without_subfleet(static_cast<std::uint16_t>(id));
                subfleet_number(static_cast<std::uint16_t>(id));
            }
        }
        platform_flush();
    } catch (const ProgramExit& exit) {
        if (exit.code != 1) __builtin_trap();
    }
    return 0;
}
