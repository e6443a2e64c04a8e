// The options of a run: read from the command line once, then handed read-only to
// the readers, the pre-scan, the decode pass and the summary. The record lives in
// the lowest folder that reads it, so that every pass can take it.
#pragma once

#include <cstddef>
#include <cstdint>

// What the run writes: the log, or the same messages as JSON Lines or as CSV.
enum class OutputForm : std::uint8_t { text, json, csv };

// The values of one filter option: IDs as the log shows them (hexadecimal), or
// channels (decimal). An empty list filters nothing.
constexpr std::size_t FILTER_VALUE_LIMIT = 32;
struct FilterList {
    std::uint16_t values[FILTER_VALUE_LIMIT] = {};
    std::uint8_t count = 0;
};
// The names of --message, each ended by a comma: ",name,name," so that a name is
// found with its commas and never as a part of another.
constexpr std::size_t MESSAGE_FILTER_SIZE = 128;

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
    OutputForm form = OutputForm::text;  // the log's form
    FilterList talkgroups;    // --talkgroup: only messages that hold one of these
    FilterList radios;        // --radio
    FilterList channels;      // --channel
    char message_names[MESSAGE_FILTER_SIZE] = {};  // --message, as ",name,...,"; empty: any
    bool no_idle = false;     // idle words are left out
    bool activity = false;    // the activity report follows the summary
    bool bad_value = false;   // a filter option held a value that is no number

    // Whether some messages may be left out.
    bool filtering() const {
        return talkgroups.count != 0 || radios.count != 0 || channels.count != 0 || message_names[0] != 0;
    }
    bool follow = false;      // decode the capture as it arrives, read once, after a learning window
    std::uint32_t learn_records = LEARN_RECORDS_DEFAULT;  // records the pre-scan learns from when following
    // Threads that decode parts of the capture ahead (--threads): 0 lets the pass
    // choose by the processors, 1 decodes in line on the program's thread alone.
    std::uint16_t threads = 0;
    // Records of each part decoded ahead; 0 lets the pass choose. Set by tests only,
    // to put many part boundaries into a short capture.
    std::uint32_t part_records = 0;
    // Records of each chunk the pre-scan shares out among threads; 0 lets the
    // pre-scan choose. Set by tests only, to put chunk borders between the records
    // of every pattern, and then even a short capture is shared out.
    std::uint32_t prescan_chunk_records = 0;
    // Records decoded before each such part to learn its starting state; -1 lets the
    // pass choose. Tests shorten it to make the guesses fail and test their check.
    std::int32_t part_warm_up = -1;
};
