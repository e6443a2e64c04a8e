// Capture input: the reading steps of both passes for the binary and text forms,
// and the pre-scan that learns the system before decoding.
#pragma once

#include <cstdint>

#include "input/options.h"
#include "input/osw.h"
#include "platform/platform.h"

// Where the decode pass writes echoed text lines; NO_ECHO for none.
constexpr int NO_ECHO = -1;

// Reading step of the decode pass: 0 when a whole record was read into slot; -1 at
// the end of the input, with slot.status STATUS_END and slot.cmd CMD_GAP. A record
// that carries no word (status above 1, or a command of 0x1000 or more) comes back
// as CMD_GAP. With the echo option, text lines are echoed to echo_handle.
int read_record_decode(InputReader& reader, const Options& options, int echo_handle, Osw& slot);
// Reading step of the pre-scan: 0 when a whole record was read, -1 at the end.
int read_record_prescan(InputReader& reader, const Options& options, Osw& slot);

// Text forms: 0 when a word was delivered, -1 at the end of the input. They write
// only cmd, id and status; every line read is echoed to echo_handle unless it is
// NO_ECHO. read_text_osw hands the call to the fixed-column form when the options
// ask for it.
int read_text_osw(InputReader& reader, const Options& options, int echo_handle, Osw& slot);
int read_alt_text_osw(InputReader& reader, int echo_handle, Osw& slot);

// ===== Pre-scan =====
// What the pre-scan learned about the system.
struct PrescanResult {
    std::uint16_t system_id = 0;         // 0 when no system-ID word was seen
    bool system_id_conflict = false;     // a system-ID word named another ID than system_id
    std::uint16_t other_system_id = 0;   // the first such other ID, while system_id_conflict
    bool saw_320_30b = false;            // a 0x320 word directly followed by a 0x30B word
    std::uint16_t kind_mask = SYSKIND_ALL;  // the system kinds the capture leaves possible; may be 0
};

// Reads the capture (to its end, or less after a decisive pattern). With the offsets
// option, the offset of each reported pattern is written to out as it is met.
PrescanResult prescan_capture(InputReader& reader, const Options& options, std::uint16_t out);
