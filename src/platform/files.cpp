// File handles over POSIX descriptors: open, close, read, write and seek with the
// results the rest of the program expects (0 or an error code; byte counts, 0 at
// the end and on failure), the console test, the unbuffered line reader, and the
// two memory routines.
#define _FILE_OFFSET_BITS 64  // captures over 4 GiB: offsets stay 64-bit everywhere

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

namespace {

// The descriptors behind handles 0, 1 and 2.
int standard_fds[3] = {0, 1, 2};

// The capture is read through the reader in requests of at most 1024 bytes; on this
// platform each request would be a system call, so standard input is read ahead in
// larger blocks and the requests are served from them. The reader still sees the
// same bytes at the same offsets, and a seek drops what was read ahead.
constexpr std::size_t READ_AHEAD_SIZE = 64 * 1024;
char read_ahead[READ_AHEAD_SIZE];
std::size_t read_ahead_pos;  // next byte to hand out
std::size_t read_ahead_end;  // one past the last byte read ahead

// Bytes read into buffer from the descriptor: 0 at the end and on failure.
std::size_t read_some(int fd, void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
}

// Fills the request from the read-ahead block, refilling it as needed, so that a
// request comes back short only at the end of the input.
std::uint16_t read_standard_input(char* buffer, std::uint16_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (read_ahead_pos == read_ahead_end) {
            read_ahead_pos = 0;
            read_ahead_end = read_some(platform_fd(HANDLE_STDIN), read_ahead, READ_AHEAD_SIZE);
            if (read_ahead_end == 0) break;
        }
        std::size_t take = read_ahead_end - read_ahead_pos;
        if (take > count - done) take = count - done;
        std::memcpy(buffer + done, read_ahead + read_ahead_pos, take);
        read_ahead_pos += take;
        done += take;
    }
    return static_cast<std::uint16_t>(done);
}

// An error code is never 0, even when errno was left unset.
int error_code() {
    return errno != 0 ? errno : EIO;
}

}  // namespace

int platform_fd(std::uint16_t handle) {
    return handle < 3 ? standard_fds[handle] : handle;
}

void platform_bind_handle(std::uint16_t handle, int fd) {
    if (handle < 3) standard_fds[handle] = fd;
    if (handle == HANDLE_STDIN) read_ahead_reset();
}

void read_ahead_reset() {
    read_ahead_pos = 0;
    read_ahead_end = 0;
}

bool platform_write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

int dos_open(Text name, int mode, std::uint16_t* handle) {
    int flags = O_RDONLY;
    if ((mode & 3) == 1) flags = O_WRONLY;
    if ((mode & 3) == 2) flags = O_RDWR;
    int fd;
    do {
        errno = 0;
        fd = ::open(name.str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return error_code();

    // With a standard descriptor closed, open() hands out 0, 1 or 2, and that number
    // would then be taken for a standard handle.
    if (fd < 3) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int code = error_code();
        ::close(fd);
        if (moved < 0) return code;
        fd = moved;
    }
    if (fd > 0xFFFF) {
        ::close(fd);
        return EMFILE;
    }
    *handle = static_cast<std::uint16_t>(fd);
    return 0;
}

int dos_close(std::uint16_t handle) {
    // Not retried on EINTR: Linux has released the descriptor either way.
    errno = 0;
    return ::close(platform_fd(handle)) == 0 ? 0 : error_code();
}

std::uint16_t dos_read(std::uint16_t handle, void* buffer, std::uint16_t count) {
    if (count == 0) return 0;
    if (handle == HANDLE_STDIN) return read_standard_input(static_cast<char*>(buffer), count);
    return static_cast<std::uint16_t>(read_some(platform_fd(handle), buffer, count));
}

// Standard output is buffered; anything written elsewhere first lets standard
// output catch up, so that on a shared terminal the lines keep their order. The
// result is the count only when the bytes went out (or into the buffer) and any
// flush that this write caused succeeded too.
std::uint16_t dos_write(std::uint16_t handle, const void* buffer, std::uint16_t count) {
    if (handle == HANDLE_STDOUT) return stdout_put(buffer, count) ? count : 0;
    const bool flushed = stdout_flush();
    const bool written = platform_write_all(platform_fd(handle), buffer, count);
    return flushed && written ? count : 0;
}

int dos_seek(std::uint16_t handle, std::int64_t offset) {
    if (offset < 0) return EINVAL;
    if (handle == HANDLE_STDIN) read_ahead_reset();
    errno = 0;
    return ::lseek(platform_fd(handle), static_cast<off_t>(offset), SEEK_SET) == -1 ? error_code() : 0;
}

// A handle that cannot be examined (for example a closed standard input) counts as
// a file: its reads then fail, and the run reports an empty capture.
int handle_is_file(std::uint16_t handle) {
    struct stat info;
    if (::fstat(platform_fd(handle), &info) != 0) return 1;
    return S_ISCHR(info.st_mode) ? 0 : 1;
}

// One read per byte: the fleet-map file is small and is read once.
int dos_read_line(std::uint16_t handle, char* buffer, std::uint16_t n) {
    if (n == 0) return 0;  // no room even for the terminator
    int count = 0;
    char last = 0;
    while (count < n - 1 && last != '\n') {
        if (dos_read(handle, &last, 1) == 0) {
            if (count == 0) {
                buffer[0] = 0;
                return -1;
            }
            last = '\n';
        }
        if (last != '\r' && last != '\n') buffer[count++] = last;
    }
    buffer[count] = 0;
    return count;
}

void move_bytes(const void* source, void* dest, std::size_t n) {
    if (n > 0) std::memmove(dest, source, n);
}

const char* find_byte(const char* start, std::size_t n, char value) {
    if (n == 0) return nullptr;
    return static_cast<const char*>(std::memchr(start, static_cast<unsigned char>(value), n));
}
