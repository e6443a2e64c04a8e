// The general reading steps: one record of the capture into an Osw, for the decode
// pass and for the pre-scan, wherever the record lies (the record layouts and the
// inline steps for records whole in the buffer are in input.h). The two passes
// differ in how they unpack the 4-byte flag word and in what a record without a
// word becomes.
#include "input/input.h"

namespace {

// One record in the form the options choose; fields are written only when a whole
// record came in. 0, or -1 at the end of the input (a partial last record counts as
// the end). For the 4-byte form the raw flag word and the ID are left in flags and id.
int read_one(InputReader& reader, const Options& options, int echo_handle, Osw& slot, std::uint16_t& flags,
             std::uint16_t& id) {
    if (options.text) return read_text_osw(reader, options, echo_handle, slot);
    char record[SIX_BYTE_RECORD];
    if (options.six_byte) {
        if (reader_read(reader, record, SIX_BYTE_RECORD) != SIX_BYTE_RECORD) return -1;
        slot.cmd = record_word(record);
        slot.id = record_word(record + 2);
        slot.status = record_word(record + 4);
        return 0;
    }
    if (reader_read(reader, record, FOUR_BYTE_RECORD) != FOUR_BYTE_RECORD) return -1;
    flags = record_word(record);
    id = record_word(record + 2);
    return 0;
}

bool four_byte_form(const Options& options) { return !options.text && !options.six_byte; }

}  // namespace

int read_record_decode_general(InputReader& reader, const Options& options, int echo_handle, Osw& slot) {
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    if (read_one(reader, options, options.echo ? echo_handle : NO_ECHO, slot, flags, id) != 0) {
        slot.status = STATUS_END;
        slot.cmd = CMD_GAP;
        return -1;
    }
    if (four_byte_form(options)) {
        unpack_four_byte_decode(flags, id, slot);
        return 0;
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

int read_record_prescan_general(InputReader& reader, const Options& options, Osw& slot) {
    std::uint16_t flags = 0;
    std::uint16_t id = 0;
    if (read_one(reader, options, NO_ECHO, slot, flags, id) != 0) return -1;
    if (four_byte_form(options)) {
        unpack_four_byte_prescan(flags, id, slot);
        return 0;
    }
    if (slot.status > STATUS_GROUP) {
        slot.cmd = CMD_GAP;
        slot.id = CMD_GAP;
    }
    return 0;
}
