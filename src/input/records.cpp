// The reading steps: one record of the capture into an Osw, for the decode pass and
// for the pre-scan. The two differ in how they unpack the 4-byte flag word and in
// what a record without a word becomes.
//
// 4-byte record, little-endian words:   flag word, ID
//   flag word   CCCCCCCC CCGBFTO-
//               C  command, 10 bits          B  no word, kind 'B'
//               G  group (1) / individual    F  no word, kind 'F'
//               T  time stamp                O  other marker record
//   A time stamp packs the time into the flag word (hour in bits 15-11, minute in
//   bits 10-5, its lowest bit where G stands) and the DOS date into the ID word.
//
// 6-byte record, little-endian words:   cmd, id, status   (taken as they stand)
#include "input/input.h"

namespace {

constexpr std::uint16_t FOUR_BYTE_RECORD = 4;
constexpr std::uint16_t SIX_BYTE_RECORD = 6;

constexpr std::uint16_t FLAG_GROUP = 0x0020;
constexpr std::uint16_t FLAG_NO_WORD_B = 0x0010;
constexpr std::uint16_t FLAG_NO_WORD_F = 0x0008;
constexpr std::uint16_t FLAG_TIME_STAMP = 0x0004;
constexpr std::uint16_t FLAG_OTHER_MARKER = 0x0002;
constexpr unsigned COMMAND_SHIFT = 6;

std::uint16_t little_word(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// One record in the form the options choose; fields are written only when a whole
// record came in. 0, or -1 at the end of the input (a partial last record counts as
// the end). For the 4-byte form the raw flag word is left in flags.
int read_one(InputReader& reader, const Options& options, int echo_handle, Osw& slot, std::uint16_t& flags) {
    if (options.text) return read_text_osw(reader, options, echo_handle, slot);
    unsigned char record[SIX_BYTE_RECORD];
    if (options.six_byte) {
        if (reader_read(reader, record, SIX_BYTE_RECORD) != SIX_BYTE_RECORD) return -1;
        slot.cmd = little_word(record);
        slot.id = little_word(record + 2);
        slot.status = little_word(record + 4);
        return 0;
    }
    if (reader_read(reader, record, FOUR_BYTE_RECORD) != FOUR_BYTE_RECORD) return -1;
    flags = little_word(record);
    slot.id = little_word(record + 2);
    slot.status = (flags & FLAG_GROUP) != 0 ? STATUS_GROUP : STATUS_INDIVIDUAL;
    slot.cmd = static_cast<std::uint16_t>(flags >> COMMAND_SHIFT);
    return 0;
}

bool four_byte_form(const Options& options) { return !options.text && !options.six_byte; }

}  // namespace

int read_record_decode(InputReader& reader, const Options& options, int echo_handle, Osw& slot) {
    std::uint16_t flags = 0;
    if (read_one(reader, options, options.echo ? echo_handle : NO_ECHO, slot, flags) != 0) {
        slot.status = STATUS_END;
        slot.cmd = CMD_GAP;
        return -1;
    }
    if (four_byte_form(options)) {
        slot.gap_kind = GAP_NONE;
        // A time stamp wins over the other bits, which it uses for the minute.
        if ((flags & FLAG_TIME_STAMP) != 0) {
            slot.saved_cmd = slot.cmd;
            slot.cmd = CMD_GAP;
            slot.gap_kind = GAP_TIME_STAMP;
        } else if ((flags & FLAG_OTHER_MARKER) != 0) {
            slot.saved_cmd = slot.cmd;
            slot.cmd = CMD_GAP;
            slot.gap_kind = GAP_OTHER;
        } else if ((flags & FLAG_NO_WORD_F) != 0) {
            slot.status = STATUS_F;
        } else if ((flags & FLAG_NO_WORD_B) != 0) {
            slot.status = STATUS_B;
            slot.id = 0;
        }
    }
    // A command of 0x1000 or more (6-byte records, the fixed-column text form) is a
    // marker value, not a word: left in place it would never be decoded or printed.
    if (slot.status > STATUS_GROUP || slot.cmd >= CMD_GAP) slot.cmd = CMD_GAP;
    return 0;
}

// A text record is one line, at most 127 characters and its LF.
std::size_t learning_window_bytes(const Options& options) {
    std::size_t record_bytes = FOUR_BYTE_RECORD;
    if (options.text) {
        record_bytes = TEXT_LINE_SIZE;
    } else if (options.six_byte) {
        record_bytes = SIX_BYTE_RECORD;
    }
    return static_cast<std::size_t>(options.learn_records) * record_bytes;
}

int read_record_prescan(InputReader& reader, const Options& options, Osw& slot) {
    std::uint16_t flags = 0;
    if (read_one(reader, options, NO_ECHO, slot, flags) != 0) return -1;
    // The pre-scan does not tell 'B' from 'F', and takes time stamps and other
    // markers for ordinary words.
    if (four_byte_form(options) && (flags & (FLAG_NO_WORD_B | FLAG_NO_WORD_F)) != 0) slot.status = STATUS_F;
    if (slot.status > STATUS_GROUP) {
        slot.cmd = CMD_GAP;
        slot.id = CMD_GAP;
    }
    return 0;
}
