// Capture input: the reading steps of both passes for the binary and text forms,
// and the pre-scan that learns the system before decoding.
#pragma once

#include <cstdint>

#include "input/options.h"
#include "input/osw.h"
#include "platform/platform.h"

// The text forms read lines of up to 127 characters (and the zero).
constexpr std::uint16_t TEXT_LINE_SIZE = 128;

// Where the decode pass writes echoed text lines; NO_ECHO for none.
constexpr int NO_ECHO = -1;

// Reading step of the decode pass: 0 when a whole record was read into slot; -1 at
// the end of the input, with slot.status STATUS_END and slot.cmd CMD_GAP. A record
// that carries no word (status above 1, or a command of 0x1000 or more) comes back
// as CMD_GAP. With the echo option, text lines are echoed to echo_handle.
inline int read_record_decode(InputReader& reader, const Options& options, int echo_handle, Osw& slot);
// Reading step of the pre-scan: 0 when a whole record was read, -1 at the end.
inline int read_record_prescan(InputReader& reader, const Options& options, Osw& slot);
// The same two steps taken the general way, for every record and line: the inline
// ones below hand them what they do not take themselves.
int read_record_decode_general(InputReader& reader, const Options& options, int echo_handle, Osw& slot);
int read_record_prescan_general(InputReader& reader, const Options& options, Osw& slot);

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

// How the pre-scan shared out its work, for tests.
struct PrescanSharing {
    std::uint32_t chunks = 0;  // the chunks threads scanned; 0 when the pass ran on one thread
};

// Reads the capture (to its end, or less after a decisive pattern); a followed
// capture only its learning window, its first learn_records records or fewer. With
// the offsets option, the offset of each reported pattern is written to out as it is
// met. A long capture in a regular file is scanned in chunks by threads (as many
// as pass_worker_count says), with the same result and the reader left where the
// pass on one thread leaves it; the offsets option and a followed capture keep the
// pass on the program's thread. sharing may be nullptr.
PrescanResult prescan_capture(InputReader& reader, const Options& options, std::uint16_t out,
                              PrescanSharing* sharing = nullptr);

// The threads a pass over a regular-file capture shares its work among: the
// --threads count when given, else one a processor, up to a limit. Fewer than two
// means the pass runs on the program's thread alone.
unsigned pass_worker_count(const Options& options);

// The bytes that the learning window of a followed capture may keep in memory: its
// records at their largest in the options' input form. Reaching this many ends the
// window early (text lines padded with blanks or carriage returns, skipped lines).
std::size_t learning_window_bytes(const Options& options);

// ===== The reading steps, inline =====
// Both passes take every record through here, tens of millions of them: a record
// that lies whole in the reader's buffer, or a text line of the usual layout, is
// unpacked where it lies, with no copy and no call. Everything else (a record across
// a refill, a part of one at the end, any other line, the echo) goes the general
// way, which gives the same fields for these too.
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
constexpr std::uint16_t FOUR_BYTE_RECORD = 4;
constexpr std::uint16_t SIX_BYTE_RECORD = 6;
constexpr std::uint16_t RECORD_FLAG_GROUP = 0x0020;
constexpr std::uint16_t RECORD_FLAG_NO_WORD_B = 0x0010;
constexpr std::uint16_t RECORD_FLAG_NO_WORD_F = 0x0008;
constexpr std::uint16_t RECORD_FLAG_TIME_STAMP = 0x0004;
constexpr std::uint16_t RECORD_FLAG_OTHER_MARKER = 0x0002;
constexpr unsigned RECORD_COMMAND_SHIFT = 6;

inline std::uint16_t record_word(const char* bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8));
}

// The 4-byte record as the decode pass takes it, markers and words without one
// included.
inline void unpack_four_byte_decode(std::uint16_t flags, std::uint16_t id, Osw& slot) {
    std::uint16_t cmd = static_cast<std::uint16_t>(flags >> RECORD_COMMAND_SHIFT);
    std::uint16_t status = (flags & RECORD_FLAG_GROUP) != 0 ? STATUS_GROUP : STATUS_INDIVIDUAL;
    std::uint16_t gap_kind = GAP_NONE;
    constexpr std::uint16_t not_a_word = RECORD_FLAG_TIME_STAMP | RECORD_FLAG_OTHER_MARKER | RECORD_FLAG_NO_WORD_F | RECORD_FLAG_NO_WORD_B;
    if ((flags & not_a_word) != 0) {
        // A time stamp wins over the other bits, which it uses for the minute.
        if ((flags & (RECORD_FLAG_TIME_STAMP | RECORD_FLAG_OTHER_MARKER)) != 0) {
            slot.saved_cmd = cmd;
            gap_kind = (flags & RECORD_FLAG_TIME_STAMP) != 0 ? GAP_TIME_STAMP : GAP_OTHER;
        } else if ((flags & RECORD_FLAG_NO_WORD_F) != 0) {
            status = STATUS_F;
        } else {
            status = STATUS_B;
            id = 0;
        }
        cmd = CMD_GAP;
    }
    osw_store(slot, cmd, id, status, gap_kind);
}

// The pre-scan does not tell 'B' from 'F', and takes time stamps and other markers
// for ordinary words.
inline void unpack_four_byte_prescan(std::uint16_t flags, std::uint16_t id, Osw& slot) {
    if ((flags & (RECORD_FLAG_NO_WORD_B | RECORD_FLAG_NO_WORD_F)) != 0) {
        slot.cmd = CMD_GAP;
        slot.id = CMD_GAP;
        slot.status = STATUS_F;
        return;
    }
    slot.id = id;
    slot.status = (flags & RECORD_FLAG_GROUP) != 0 ? STATUS_GROUP : STATUS_INDIVIDUAL;
    slot.cmd = static_cast<std::uint16_t>(flags >> RECORD_COMMAND_SHIFT);
}

inline void unpack_six_byte_prescan(const char* record, Osw& slot) {
    slot.cmd = record_word(record);
    slot.id = record_word(record + 2);
    slot.status = record_word(record + 4);
    if (slot.status > STATUS_GROUP) {
        slot.cmd = CMD_GAP;
        slot.id = CMD_GAP;
    }
}

// The value of each hex digit, by character; above 15 for every other one.
struct TextHexDigits {
    std::uint8_t of[256];
};
constexpr TextHexDigits make_text_hex_digits() {
    TextHexDigits table{};
    for (unsigned c = 0; c < 256; ++c) {
        table.of[c] = c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
                      : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                      : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
                                             : 0xFF;
    }
    return table;
}
inline constexpr TextHexDigits text_hex_digits = make_text_hex_digits();
inline unsigned text_hex_digit(char c) { return text_hex_digits.of[static_cast<unsigned char>(c)]; }

// The bytes of a line of ten characters with its line end: eleven, or twelve with a
// CR before the LF; 0 when the line is not whole in the buffer or ends otherwise.
inline std::size_t text_usual_line_bytes(const char* p, std::size_t buffered) {
    if (buffered >= 11 && p[10] == '\n') return 11;
    if (buffered >= 12 && p[10] == '\r' && p[11] == '\n') return 12;
    return 0;
}

// The value of n hex digits; bad takes every digit's table value or-ed, above 15
// when one was none. Step by step, so that only the sums are kept: with each digit
// kept apart the compiler put some on the stack as bytes and read them back wider,
// which waits for the stores (a tenth of the decoding of a text capture).
inline unsigned text_hex_value(const char* p, unsigned n, unsigned& bad) {
    unsigned value = 0;
    for (unsigned k = 0; k < n; ++k) {
        const unsigned digit = text_hex_digit(p[k]);
        bad |= digit;
        value = value << 4 | digit;
    }
    return value;
}

// "G 308 2A5C": one character, single blanks, three and four hex digits, as the
// recorder and the generator write every line: the fields of these ten characters
// (true), or false for any others, which the general reading takes apart instead
// (and finds the same three tokens in these).
inline bool usual_text_fields(const char* p, Osw& slot) {
    if (p[1] != ' ' || p[5] != ' ' || p[0] == 0 || char_is(p[0], CC_SPACE)) return false;
    unsigned bad = 0;
    const unsigned cmd = text_hex_value(p + 2, 3, bad);
    const unsigned id = text_hex_value(p + 6, 4, bad);
    if (bad > 15) return false;
    // In one store, as the decode pass copies the word whole right after.
    osw_store(slot, static_cast<std::uint16_t>(cmd), static_cast<std::uint16_t>(id),
              p[0] == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL, slot.gap_kind);
    return true;
}

// "2A5C G 308": four and three hex digits around 'G' or 'I' between single blanks,
// the fixed-column form as the generator writes it.
inline bool usual_column_fields(const char* p, Osw& slot) {
    if (p[4] != ' ' || p[6] != ' ' || (p[5] != 'G' && p[5] != 'I')) return false;
    unsigned bad = 0;
    const unsigned id = text_hex_value(p, 4, bad);
    const unsigned cmd = text_hex_value(p + 7, 3, bad);
    if (bad > 15) return false;
    osw_store(slot, static_cast<std::uint16_t>(cmd), static_cast<std::uint16_t>(id),
              p[5] == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL, slot.gap_kind);
    return true;
}

// A usual line whole in the buffer, taken (true); else nothing is read. Past the ten
// characters only the line end may stand, and none of the ten can be a line end.
template <bool columns>
inline bool take_usual_line_of(InputReader& reader, Osw& slot) {
    const char* const p = reader_peek(reader, 11);
    if (p == nullptr) return false;
    const std::size_t bytes = text_usual_line_bytes(p, reader_buffered(reader));
    if (bytes == 0) return false;
    if (!(columns ? usual_column_fields(p, slot) : usual_text_fields(p, slot))) return false;
    reader_skip(reader, bytes);
    return true;
}
inline bool take_usual_text_line(InputReader& reader, Osw& slot) { return take_usual_line_of<false>(reader, slot); }
inline bool take_usual_column_line(InputReader& reader, Osw& slot) { return take_usual_line_of<true>(reader, slot); }

// A usual line in either text form; its fields need no further test in either pass.
inline bool take_usual_line(InputReader& reader, const Options& options, Osw& slot) {
    return options.alt_text ? take_usual_column_line(reader, slot) : take_usual_text_line(reader, slot);
}

inline int read_record_decode(InputReader& reader, const Options& options, int echo_handle, Osw& slot) {
    if (options.text) {
        // An echoed line is written out as read: the general way does that.
        if (!options.echo && take_usual_line(reader, options, slot)) return 0;
    } else if (options.six_byte) {
        if (const char* r = reader_take(reader, SIX_BYTE_RECORD)) {
            std::uint16_t cmd = record_word(r);
            const std::uint16_t status = record_word(r + 4);
            // A command of 0x1000 or more is a marker value, not a word.
            if (status > STATUS_GROUP || cmd >= CMD_GAP) cmd = CMD_GAP;
            osw_store(slot, cmd, record_word(r + 2), status, slot.gap_kind);
            return 0;
        }
    } else if (const char* r = reader_take(reader, FOUR_BYTE_RECORD)) {
        unpack_four_byte_decode(record_word(r), record_word(r + 2), slot);
        return 0;
    }
    return read_record_decode_general(reader, options, echo_handle, slot);
}

// The form of the capture's records, for a loop that reads one form throughout.
enum class RecordForm : std::uint8_t { four_byte, six_byte, text, columns };
inline RecordForm record_form(const Options& options) {
    if (options.text) return options.alt_text ? RecordForm::columns : RecordForm::text;
    return options.six_byte ? RecordForm::six_byte : RecordForm::four_byte;
}

// read_record_prescan for options of the given form.
template <RecordForm form>
inline int read_record_prescan_as(InputReader& reader, const Options& options, Osw& slot) {
    if constexpr (form == RecordForm::text) {
        if (take_usual_text_line(reader, slot)) return 0;
    } else if constexpr (form == RecordForm::columns) {
        if (take_usual_column_line(reader, slot)) return 0;
    } else if constexpr (form == RecordForm::six_byte) {
        if (const char* r = reader_take(reader, SIX_BYTE_RECORD)) {
            unpack_six_byte_prescan(r, slot);
            return 0;
        }
    } else if (const char* r = reader_take(reader, FOUR_BYTE_RECORD)) {
        unpack_four_byte_prescan(record_word(r), record_word(r + 2), slot);
        return 0;
    }
    return read_record_prescan_general(reader, options, slot);
}

inline int read_record_prescan(InputReader& reader, const Options& options, Osw& slot) {
    switch (record_form(options)) {
    case RecordForm::text: return read_record_prescan_as<RecordForm::text>(reader, options, slot);
    case RecordForm::columns: return read_record_prescan_as<RecordForm::columns>(reader, options, slot);
    case RecordForm::six_byte: return read_record_prescan_as<RecordForm::six_byte>(reader, options, slot);
    case RecordForm::four_byte: break;
    }
    return read_record_prescan_as<RecordForm::four_byte>(reader, options, slot);
}
