// The options of a run: read from the command line once, then handed read-only to
// the readers, the pre-scan, the decode pass and the summary. The record lives in
// the lowest folder that reads it, so that every pass can take it.
#pragma once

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
};
