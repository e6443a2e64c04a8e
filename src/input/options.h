// The options of a run: read from the command line once, then handed read-only to
// the readers, the pre-scan, the decode pass and the summary. The record lives in
// the lowest folder that reads it, so that every pass can take it.
#pragma once

#include <cstdint>

// Records of the learning window of a followed capture, unless --learn sets it. A
// live control channel sends a few dozen words a second and a system-ID word every
// second or so: 8000 records are about three minutes of such a channel, with well
// over a hundred system-ID words in them, and at most 1 MB of memory in any input
// form. (The generator's simulated channel, which sends 3600 words a second, fills
// the window in about two seconds, with its first system-ID words among them.)
constexpr std::uint32_t LEARN_RECORDS_DEFAULT = 8000;
// The largest window: ten million records keep at most 1.28 GB even as text lines.
constexpr std::uint32_t LEARN_RECORDS_LIMIT = 10000000;

struct Options {
    bool quiet = false;       // no log lines, only the header and the summary
    bool six_byte = false;    // 6-byte binary records instead of 4-byte ones
    bool text = false;        // a text capture (the three-token form unless alt_text)
    bool alt_text = false;    // a text capture in fixed columns; implies text
    bool offsets = false;     // the pre-scan reports the offsets of two patterns
    bool raw_repeat = false;  // each message's raw lines are repeated ten times
    bool echo = false;        // text lines read by the decode pass are written back
    bool help = false;        // the usage text instead of a run
    bool version = false;     // the version line instead of a run
    bool follow = false;      // decode the capture as it arrives, read once, after a learning window
    std::uint32_t learn_records = LEARN_RECORDS_DEFAULT;  // records the pre-scan learns from when following
};
