// The buffered reader over the capture: the one buffer between the file and the
// reading steps. Refills stop at the buffer-sized boundaries of the file, so that
// after a seek into the middle of a block the reader is back on whole blocks after
// one short read; records and lines are copied out of the buffer, and a seek that
// stays inside the buffer costs no system call.
//
// Indices into buffer:   0 <= read_ptr <= buffer_end <= READER_BUFFER_SIZE
//   buffer[read_ptr .. buffer_end)  the next bytes of the file, the first of them at
//                                   file offset buffer_pos + read_ptr
//   buffer_pos + buffer_end         where the handle stands, the next refill's start
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr std::size_t BLOCK_MASK = READER_BUFFER_SIZE - 1;
// The least a positional reader reads at once past what it expects to need.
constexpr std::int64_t POSITIONAL_READ_LEAST = 4096;
// The most it reads at once. Positional readers run on the workers, up to eight at a
// time for a log (more for a structured stream), and every byte a read brings in
// stays resident in that reader's buffer: whole 64 KiB blocks made the pre-scan's
// readers half a megabyte of the program's peak memory, where reads of 16 KiB cost
// a few more system calls and no measurable time.
constexpr std::size_t POSITIONAL_READ_MOST = 16 * 1024;
static_assert(POSITIONAL_READ_MOST <= READER_BUFFER_SIZE);
static_assert((READER_BUFFER_SIZE & BLOCK_MASK) == 0, "the block size must be a power of two");

STORED_TEXT auto msg_cannot_read = scramble_text("oswlog: cannot read the capture: ");
STORED_TEXT auto msg_program_prefix = scramble_text("oswlog: ");
STORED_TEXT auto msg_truncated = scramble_text(" was truncated; reading it again from its start\n");
STORED_TEXT auto msg_replaced = scramble_text(" was replaced; reading the new file from its start\n");
STORED_TEXT auto msg_not_reopened = scramble_text(" was replaced, but the new file cannot be read: ");
STORED_TEXT auto txt_standard_input = scramble_text("standard input");

// How often a followed capture is looked at while nothing comes: lines reach the
// log well within a second of their words, and the wait costs next to nothing.
constexpr int FOLLOW_POLL_MS = 100;

// "oswlog: NAME what" on standard error, the name in its shown form; the reason
// and a line end follow when there is one.
void report_change(const ReaderFollow& follow, Text what, const char* reason) {
    write_text(HANDLE_STDERR, msg_program_prefix);
    write_shown(HANDLE_STDERR, follow.name != nullptr ? Text(follow.name) : Text(txt_standard_input));
    write_text(HANDLE_STDERR, what);
    if (reason == nullptr) return;
    write_text(HANDLE_STDERR, Text(reason));
    write_text(HANDLE_STDERR, '\n');
}

// Bytes from a followed handle, at least one unless the input has ended: at the end
// of a regular file this waits for the file to grow. 0 at the end (a pipe closed, an
// end signal, a failed read, which is kept in error).
std::size_t follow_read(InputReader& reader, ReaderFollow& follow, std::size_t ask) {
    for (;;) {
        if (input_end_signalled()) return 0;
        // Nothing to read yet: the lines made so far go out before the wait.
        if (!wait_readable(reader.handle, 0)) {
            output_before_input_wait();
            if (!wait_readable(reader.handle, FOLLOW_POLL_MS)) continue;
        }
        std::size_t got = 0;
        reader.error = file_read(reader.handle, reader.buffer, ask, &got);
        if (reader.error != 0) return 0;
        if (got > 0) return got;
        if (!follow.watch_growth) return 0;

        switch (file_change(reader.handle, follow.name)) {
        case FileChange::truncated:
            report_change(follow, msg_truncated, nullptr);
            dos_seek(reader.handle, 0);
            reader.start_pos = 0;
            reader.buffer_pos = 0;
            break;
        case FileChange::replaced: {
            const int code = reopen_in_place(reader.handle, follow.name);
            if (code != 0) {
                report_change(follow, msg_not_reopened, error_text(code));
                reader.error = code;
                return 0;
            }
            report_change(follow, msg_replaced, nullptr);
            reader.start_pos = 0;
            reader.buffer_pos = 0;
            break;
        }
        case FileChange::none:
            output_before_input_wait();
            pause_briefly(FOLLOW_POLL_MS);
            break;
        }
    }
}

// The next bytes of a followed capture into the buffer: the learning window's again
// after the rewind, then the handle's; while learning, every byte read is kept.
std::size_t follow_fill(InputReader& reader, ReaderFollow& follow, std::size_t ask) {
    if (follow.replaying) {
        const std::size_t left = follow.tape.size() - follow.replayed;
        if (left > 0) {
            const std::size_t take = ask < left ? ask : left;
            std::memcpy(reader.buffer, follow.tape.data() + follow.replayed, take);
            follow.replayed += take;
            return take;
        }
        // Handed out whole: the memory is not needed again.
        follow.replaying = false;
        std::vector<char>().swap(follow.tape);
        reader.buffer_pos = follow.resume_pos;
    }
    if (follow.learning) {
        const std::size_t room = follow.tape_limit - follow.tape.size();
        if (room == 0) return 0;  // the window is full: the learning pass ends there
        if (ask > room) ask = room;
    }
    const std::size_t got = follow_read(reader, follow, ask);
    if (follow.learning) {
        follow.tape.insert(follow.tape.end(), reader.buffer, reader.buffer + got);
        follow.resume_pos = reader.buffer_pos + static_cast<std::int64_t>(got);
    }
    return got;
}

// Returns the number of bytes now buffered; 0 at the end of the input, and after a
// failed read, which is kept in error: the input ends there either way.
std::size_t refill(InputReader& reader) {
    // Every block of a long capture passes here: a signal to end is acted on soon
    // (by the program's own reader; the others run on threads that leave signals to it).
    if (!reader.positional) check_end_signal();
    reader.buffer_pos += static_cast<std::int64_t>(reader.buffer_end);
    reader.read_ptr = 0;
    reader.buffer_end = 0;
    if (reader.error != 0) return 0;
    std::size_t ask = READER_BUFFER_SIZE - (static_cast<std::size_t>(reader.buffer_pos) & BLOCK_MASK);
    std::size_t got = 0;
    if (reader.positional) {
        // A reader of a small part of the capture reads that part, not whole blocks.
        const std::int64_t expected = reader.hint_end - reader.buffer_pos;
        const auto wanted = static_cast<std::size_t>(expected > POSITIONAL_READ_LEAST ? expected : POSITIONAL_READ_LEAST);
        if (wanted < ask) ask = wanted;
        if (POSITIONAL_READ_MOST < ask) ask = POSITIONAL_READ_MOST;
        reader.error = file_read_at(reader.handle, reader.buffer, ask, reader.buffer_pos, &got);
    } else if (reader.follow != nullptr) {
        got = follow_fill(reader, *reader.follow, ask);
    } else {
        reader.error = file_read(reader.handle, reader.buffer, ask, &got);
    }
    if (got > ask) got = 0;  // a read can never deliver more than asked; trust nothing past the buffer
    reader.buffer_end = got;
    return got;
}

std::size_t buffered(const InputReader& reader) {
    return reader.buffer_end - reader.read_ptr;
}

// The general case of reader_read: the record runs past the buffered bytes, so
// it is taken piece by piece across refills.
int read_across_refills(InputReader& reader, char* out, std::uint16_t n) {
    int total = 0;
    while (n > 0) {
        const std::size_t take = n < buffered(reader) ? n : buffered(reader);
        if (take > 0) {
            move_bytes(reader.buffer + reader.read_ptr, out, take);
            reader.read_ptr += take;
            out += take;
            n = static_cast<std::uint16_t>(n - take);
            total += static_cast<int>(take);
        }
        if (n > 0 && refill(reader) == 0) break;
    }
    return total > 0 ? total : -1;
}

}  // namespace

void reader_init(InputReader& reader, std::uint16_t handle) {
    reader.handle = handle;
    reader.follow = nullptr;
    const std::int64_t at = dos_tell(handle);
    reader.start_pos = at > 0 ? at : 0;
    reader.buffer_pos = reader.start_pos;
    reader.read_ptr = 0;
    reader.buffer_end = 0;
    reader.error = 0;
    reader.positional = false;
    reader.hint_end = 0;
}

void reader_init_at(InputReader& reader, std::uint16_t handle, std::int64_t start_pos, std::int64_t offset,
                    std::int64_t hint_end) {
    reader.handle = handle;
    reader.follow = nullptr;
    reader.start_pos = start_pos;
    reader.buffer_pos = offset;
    reader.record_pos = offset;
    reader.read_ptr = 0;
    reader.buffer_end = 0;
    reader.error = 0;
    reader.positional = true;
    reader.hint_end = hint_end;
}

int reader_read_across(InputReader& reader, void* dest, std::uint16_t n) {
    reader.record_pos = reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr);
    return read_across_refills(reader, static_cast<char*>(dest), n);
}

// CR is dropped wherever it stands and does not count against the room; the LF must
// fall within the room to end the line, so a line of exactly n - 1 characters is
// followed by an empty one.
int reader_read_line(InputReader& reader, char* dest, std::uint16_t n) {
    reader.record_pos = reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr);
    if (n == 0) return 0;  // no room even for the terminator
    // Nearly every line of a text capture lies whole in the buffer and within the
    // room: one pass copies it and drops its CRs. A line whose LF is not within
    // reach takes the general way below, from its start.
    {
        const std::size_t reach = n - 1u < buffered(reader) ? n - 1u : buffered(reader);
        const char* const start = reader.buffer + reader.read_ptr;
        const char* const lf = find_byte(start, reach, '\n');
        if (lf != nullptr) {
            const auto length = static_cast<std::size_t>(lf - start);
            reader.read_ptr += length + 1;
            std::size_t kept = length;
            if (find_byte(start, length, '\r') == nullptr) {
                std::memcpy(dest, start, length);
            } else {
                kept = 0;
                for (std::size_t i = 0; i < length; ++i) {
                    if (start[i] != '\r') dest[kept++] = start[i];
                }
            }
            dest[kept] = 0;
            return static_cast<int>(kept);
        }
    }
    int total = 0;
    std::uint16_t room = static_cast<std::uint16_t>(n - 1);
    bool found = false;
    while (room > 0 && !found) {
        std::size_t take = room < buffered(reader) ? room : buffered(reader);
        if (take > 0) {
            const char* start = reader.buffer + reader.read_ptr;
            const char* lf = find_byte(start, take, '\n');
            if (lf != nullptr) {
                found = true;
                take = static_cast<std::size_t>(lf - start + 1);
            }
            move_bytes(start, dest, take);
            reader.read_ptr += take;
            if (found) --take;  // the LF is not counted; the terminator overwrites it
            std::uint16_t kept = 0;
            for (std::size_t i = 0; i < take; ++i) {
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

// A failed seek is not reported: the reader then reads from wherever the handle
// stands while buffer_pos holds the requested offset.
void reader_seek(InputReader& reader, std::int64_t offset) {
    if (reader.buffer_pos <= offset && offset < reader.buffer_pos + static_cast<std::int64_t>(reader.buffer_end)) {
        reader.read_ptr = static_cast<std::size_t>(offset - reader.buffer_pos);
        return;
    }
    reader.buffer_pos = offset;
    reader.read_ptr = 0;
    reader.buffer_end = 0;
    dos_seek(reader.handle, offset);
}

// A followed capture is not sought: the learning window comes again from memory.
void reader_rewind(InputReader& reader) {
    ReaderFollow* follow = reader.follow;
    if (follow == nullptr) {
        reader_seek(reader, reader.start_pos);
        return;
    }
    follow->learning = false;
    follow->replaying = true;
    follow->replayed = 0;
    reader.buffer_pos = reader.start_pos;
    reader.read_ptr = 0;
    reader.buffer_end = 0;
}

void reader_follow(InputReader& reader, ReaderFollow& follow) {
    follow.tape.clear();
    follow.replayed = 0;
    follow.resume_pos = reader.start_pos;
    follow.learning = true;
    follow.replaying = false;
    follow.watch_growth = handle_is_regular(reader.handle) != 0;
    reader.follow = &follow;
}

std::int64_t reader_delivered(const InputReader& reader) {
    return reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr) - reader.start_pos;
}

int reader_error(const InputReader& reader) {
    return reader.error;
}

int report_read_error(int code) {
    write_text(HANDLE_STDERR, msg_cannot_read);
    write_text(HANDLE_STDERR, Text(error_text(code)));
    write_text(HANDLE_STDERR, '\n');
    return 1;
}
