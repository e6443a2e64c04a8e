// Writing capture records in each of the four forms.
#include "capture.h"

namespace {

// Turns capture records into bytes in an OutputBuffer and passes them to stdio a bufferful at a
// time. write_record chooses the form, reserves room at the end of the buffer, fills it and only
// then advances out.used. Reserving may flush, so a reserved pointer holds only until the next
// reservation. output_init has to come first and output_flush last, since bytes wait in the buffer
// until then; a failed write shows in out.failed and in the flush result, not in what write_record
// returns.
const char HEX_DIGITS[] = "0123456789ABCDEF";

void put_le16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

// Fills from the right, so short values get leading zeros and digits beyond the width are dropped.
// No terminating zero is written.
void put_hex(char* at, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = HEX_DIGITS[value & 0xF];
        value >>= 4;
    }
}

std::uint16_t four_byte_flags(const CaptureRecord& record) {
    // The mask keeps the command to its ten bits. A group word with command 308h gives C200h | 20h
    // = C220h.
    std::uint16_t word_bits = static_cast<std::uint16_t>(((record.cmd & 0x3FF) << 6) | (record.group != 0 ? FLAG_GROUP : 0));
    switch (record.type) {
        case RECORD_TIME_STAMP:
            // 13:45 gives 6800h | 05A0h | 04h = 6DA4h. The lowest minute bit shares bit 5 with the
            // group flag, so a reader must test for a time stamp first.
            return static_cast<std::uint16_t>((record.hour << 11) | (record.minute << 5) | FLAG_TIME_STAMP);
        case RECORD_MARKER:
            return static_cast<std::uint16_t>((MARKER_CMD << 6) | FLAG_MARKER);
        case RECORD_NO_WORD_B:
            return static_cast<std::uint16_t>(word_bits | FLAG_NO_WORD_B);
        case RECORD_NO_WORD_F:
            return static_cast<std::uint16_t>(word_bits | FLAG_NO_WORD_F);
        default:
            return word_bits;
    }
}

}  // namespace

void output_init(OutputBuffer& out, std::FILE* file) {
    out.file = file;
    out.used = 0;
    out.failed = 0;
}

int output_flush(OutputBuffer& out) {
    if (out.used != 0 && out.failed == 0) {
        if (std::fwrite(out.data, 1, out.used, out.file) != out.used) out.failed = 1;
    }
    // Emptied even after a failure, when the bytes are dropped, so that output_reserve still finds
    // room.
    out.used = 0;
    // stdio may hold data back, so a write error can first appear here.
    if (out.failed == 0 && std::fflush(out.file) != 0) out.failed = 1;
    return out.failed;
}

std::size_t format_text_word(char* line, std::uint16_t cmd, std::uint16_t id, int group) {
    line[0] = group != 0 ? 'G' : 'I';
    line[1] = ' ';
    put_hex(line + 2, cmd, 3);
    line[5] = ' ';
    put_hex(line + 6, id, 4);
    line[10] = '\n';
    return 11;
}

int write_record(OutputBuffer& out, CaptureFormat format, const CaptureRecord& record) {
    switch (format) {
        case FORMAT_FOUR_BYTE: {
            unsigned char* at = output_reserve(out, 4);
            put_le16(at, four_byte_flags(record));
            put_le16(at + 2, record.type == RECORD_MARKER ? 0 : record.id);
            out.used += 4;
            return 1;
        }
        case FORMAT_SIX_BYTE: {
            std::uint16_t status = record.group != 0 ? 1 : 0;
            std::uint16_t cmd = record.cmd;
            std::uint16_t id = record.id;
            switch (record.type) {
                // Returns before anything is reserved, so a record left out leaves the buffer as
                // it was.
                case RECORD_TIME_STAMP: return 0;  // the form has no time stamp
                case RECORD_MARKER: status = SIX_BYTE_MARKER_STATUS; cmd = MARKER_CMD; id = 0; break;
                case RECORD_NO_WORD_B: status = 'B'; break;
                case RECORD_NO_WORD_F: status = 'F'; break;
                default: break;
            }
            unsigned char* at = output_reserve(out, 6);
            put_le16(at, cmd);
            put_le16(at + 2, id);
            put_le16(at + 4, status);
            out.used += 6;
            return 1;
        }
        case FORMAT_TEXT: {
            if (record.type != RECORD_WORD) return 0;
            char* at = reinterpret_cast<char*>(output_reserve(out, 11));
            out.used += format_text_word(at, record.cmd, record.id, record.group);
            return 1;
        }
        case FORMAT_COLUMNS: {
            if (record.type != RECORD_WORD) return 0;
            // Four ID digits and a blank fill columns 1-5, the letter is column 6.
            char* at = reinterpret_cast<char*>(output_reserve(out, 11));
            put_hex(at, record.id, 4);
            at[4] = ' ';
            at[5] = record.group != 0 ? 'G' : 'I';
            at[6] = ' ';
            put_hex(at + 7, record.cmd, 3);
            at[10] = '\n';
            out.used += 11;
            return 1;
        }
    }
    return 0;
}
