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
    for (;;) {
        const ssize_t got = ::read(platform_fd(handle), buffer, count);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<std::uint16_t>(got) : 0;
    }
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
