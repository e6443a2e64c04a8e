// Channel numbers, by the system kinds still possible.
#include "decode/decode.h"

bool is_channel(std::uint16_t cmd) {
    // A system that can only be of kind 3 uses the narrower channel plan.
    if ((system_kind_mask & ~SYSKIND_3) == 0) return cmd <= 0x1DE;
    return cmd <= 0x2F7 || (cmd >= 0x32F && cmd <= 0x33F) || cmd == 0x3BE || (cmd >= 0x3C1 && cmd <= 0x3FE);
}
