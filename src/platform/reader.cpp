// The buffered reader over the capture. Refills stop at the 1024-byte boundaries of
// the file, so that after a seek into the middle of a block the reader is back on
// whole blocks after one short read; records and lines are copied out of the
// buffer, and a seek that stays inside the buffer costs no system call.
//
// Indices into buffer:   0 <= read_ptr <= buffer_end <= READER_BUFFER_SIZE
//   buffer[read_ptr .. buffer_end)  the next bytes of the file, the first of them at
//                                   file offset buffer_pos + read_ptr
//   buffer_pos + buffer_end         where the handle stands, the next refill's start
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr std::uint16_t BLOCK_MASK = READER_BUFFER_SIZE - 1;
static_assert((READER_BUFFER_SIZE & BLOCK_MASK) == 0, "the block size must be a power of two");

// Returns the number of bytes now buffered; 0 at the end of the input.
std::uint16_t refill(InputReader& reader) {
    reader.buffer_pos += reader.buffer_end;
    reader.read_ptr = 0;
    const auto ask = static_cast<std::uint16_t>(READER_BUFFER_SIZE - (reader.buffer_pos & BLOCK_MASK));
    std::uint16_t got = dos_read(reader.handle, reader.buffer, ask);
    if (got > ask) got = 0;  // a read can never deliver more than asked; trust nothing past the buffer
    reader.buffer_end = got;
    return got;
}

std::uint16_t buffered(const InputReader& reader) {
    return static_cast<std::uint16_t>(reader.buffer_end - reader.read_ptr);
}

// The general case of reader_read: the record runs past the buffered bytes, so
// it is taken piece by piece across refills. Kept out of line: built into
// reader_read, its registers would be saved and restored for every record.
[[gnu::noinline]] int read_across_refills(InputReader& reader, char* out, std::uint16_t n) {
    int total = 0;
    while (n > 0) {
        const std::uint16_t take = n < buffered(reader) ? n : buffered(reader);
        if (take > 0) {
            move_bytes(reader.buffer + reader.read_ptr, out, take);
            reader.read_ptr = static_cast<std::uint16_t>(reader.read_ptr + take);
            out += take;
            n = static_cast<std::uint16_t>(n - take);
            total += take;
        }
        if (n > 0 && refill(reader) == 0) break;
    }
    return total > 0 ? total : -1;
}

}  // namespace

void reader_init(InputReader& reader, std::uint16_t handle) {
    reader.handle = handle;
    reader.buffer_pos = 0;
    reader.read_ptr = 0;
    reader.buffer_end = 0;
}

int reader_read(InputReader& reader, void* dest, std::uint16_t n) {
    reader.record_pos = reader.buffer_pos + reader.read_ptr;
    // Both passes take every record through here, and all but one record in 256
    // lies whole in the buffer: that case is a plain copy. The fixed sizes of the
    // two record forms let the compiler move them without a library call.
    if (n > 0 && n <= buffered(reader)) {
        const char* source = reader.buffer + reader.read_ptr;
        if (n == 4) {
            std::memcpy(dest, source, 4);
        } else if (n == 6) {
            std::memcpy(dest, source, 6);
        } else {
            std::memcpy(dest, source, n);
        }
        reader.read_ptr = static_cast<std::uint16_t>(reader.read_ptr + n);
        return n;
    }
    return read_across_refills(reader, static_cast<char*>(dest), n);
}

// CR is dropped wherever it stands and does not count against the room; the LF must
// fall within the room to end the line, so a line of exactly n - 1 characters is
// followed by an empty one.
int reader_read_line(InputReader& reader, char* dest, std::uint16_t n) {
    reader.record_pos = reader.buffer_pos + reader.read_ptr;
    if (n == 0) return 0;  // no room even for the terminator
    int total = 0;
    std::uint16_t room = static_cast<std::uint16_t>(n - 1);
    bool found = false;
    while (room > 0 && !found) {
        std::uint16_t take = room < buffered(reader) ? room : buffered(reader);
        if (take > 0) {
            const char* start = reader.buffer + reader.read_ptr;
            const char* lf = find_byte(start, take, '\n');
            if (lf != nullptr) {
                found = true;
                take = static_cast<std::uint16_t>(lf - start + 1);
            }
            move_bytes(start, dest, take);
            reader.read_ptr = static_cast<std::uint16_t>(reader.read_ptr + take);
            if (found) --take;  // the LF is not counted; the terminator overwrites it
            std::uint16_t kept = 0;
            for (std::uint16_t i = 0; i < take; ++i) {
                if (dest[i] != '\r') dest[kept++] = dest[i];
            }
            dest += kept;
            room = static_cast<std::uint16_t>(room - kept);
            total += kept;
        }
        if (!found && room > 0 && reader.read_ptr == reader.buffer_end && refill(reader) == 0) break;
    }
    *dest = 0;
    return total == 0 && !found ? -1 : total;
}

void reader_seek(InputReader& reader, std::int64_t offset) {
    if (reader.buffer_pos <= offset && offset < reader.buffer_pos + reader.buffer_end) {
        reader.read_ptr = static_cast<std::uint16_t>(offset - reader.buffer_pos);
        return;
    }
    reader_init(reader, reader.handle);
    reader.buffer_pos = offset;
    dos_seek(reader.handle, offset);
}
