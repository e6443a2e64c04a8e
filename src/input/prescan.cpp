// STUB: replaced by the pre-scan.
#include "input/input.h"
std::uint16_t system_id, system_id_conflict, saw_320_30b, system_kind_mask;
std::uint16_t prescan_capture() { system_kind_mask = SYSKIND_ALL; return SYSKIND_0; }
void input_reset_state() { system_id = system_id_conflict = saw_320_30b = 0; system_kind_mask = 0; }
