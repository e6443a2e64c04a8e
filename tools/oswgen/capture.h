// Capture records and the four forms in which oswgen writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a record of the capture stands for. The generator makes one stream of these
// whatever the output form, so that one seed describes one capture; a form that has
// no way to show a record type leaves the record out.
enum RecordType : std::uint8_t {
    RECORD_WORD,        // an ordinary control-channel word
    RECORD_TIME_STAMP,  // the recorder's clock: hour, minute and date (4-byte form only)
    RECORD_MARKER,      // the recorder's other marker record
    RECORD_NO_WORD_B,   // a record that carries no word, kind 'B'
    RECORD_NO_WORD_F,   // a record that carries no word, kind 'F' (its bits kept)
};

struct CaptureRecord {
    std::uint16_t cmd;     // 10-bit command
    std::uint16_t id;      // 16-bit ID; for a time stamp the MS-DOS packed date
    std::uint8_t group;    // 1 for a group word, 0 for an individual word
    std::uint8_t type;     // RecordType
    std::uint8_t hour;     // time stamp only: 0..23
    std::uint8_t minute;   // time stamp only: 0..59
};

enum CaptureFormat : std::uint8_t {
    FORMAT_FOUR_BYTE,  // flag word and ID, little-endian
    FORMAT_SIX_BYTE,   // command, ID and status, little-endian
    FORMAT_TEXT,       // "G 308 2A5C": status letter, command, ID
    FORMAT_COLUMNS,    // "2A5C G 308": ID in columns 1-5, status in column 6, command from 8
};

// 4-byte flag word:
//   bits 15..6  command (a time stamp: hour in 15..11, minute in 10..5)
//   bit  5      group flag
//   bit  4      no word, kind 'B'
//   bit  3      no word, kind 'F'
//   bit  2      time stamp
//   bit  1      other marker
//   bit  0      unused, written 0
constexpr std::uint16_t FLAG_GROUP = 0x20;
constexpr std::uint16_t FLAG_NO_WORD_B = 0x10;
constexpr std::uint16_t FLAG_NO_WORD_F = 0x08;
constexpr std::uint16_t FLAG_TIME_STAMP = 0x04;
constexpr std::uint16_t FLAG_MARKER = 0x02;

// The command a marker record carries: the idle command, so that a reader that does
// not look at the marker bit sees a word that means nothing.
constexpr std::uint16_t MARKER_CMD = 0x2F8;
// A 6-byte record's status for the marker: above 1, so it carries no word, and none of
// the letters 'B', 'F' or 'E' that have a meaning of their own.
constexpr std::uint16_t SIX_BYTE_MARKER_STATUS = 2;

// Large enough that 20 million records cost well under a hundred writes.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 1 << 20;

struct OutputBuffer {
    std::FILE* file;      // where full buffers go
    std::size_t used;     // bytes waiting in data
    int failed;           // 1 once a write came back short
    unsigned char data[OUTPUT_BUFFER_SIZE];
};

void output_init(OutputBuffer& out, std::FILE* file);
// Writes what is waiting. 0 when every write so far was complete, else 1.
int output_flush(OutputBuffer& out);

// Room for n more bytes (n at most 64), flushing first when the buffer is nearly full.
inline unsigned char* output_reserve(OutputBuffer& out, std::size_t n) {
    if (out.used + n > OUTPUT_BUFFER_SIZE) output_flush(out);
    return out.data + out.used;
}

// Appends one record in the given form. 1 when written, 0 when the form has no way
// to show a record of its type and it was left out.
int write_record(OutputBuffer& out, CaptureFormat format, const CaptureRecord& record);

// The line "G 308 2A5C\n" for a word, into line (at least 11 bytes); returns its length.
std::size_t format_text_word(char* line, std::uint16_t cmd, std::uint16_t id, int group);
