// File handles over POSIX descriptors: open, close, read, write and seek with the
// results the rest of the program expects (0 or an error code; byte counts, 0 at
// the end and on failure), the console test, the line readers, and the two memory
// routines. Nothing here buffers: the reader and the writer hold the buffers.
#define _FILE_OFFSET_BITS 64  // captures over 4 GiB: offsets stay 64-bit everywhere

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

namespace {

// The descriptors behind handles 0, 1 and 2. Global because a handle is a plain
// number that every caller passes: the binding is the process's, like its
// descriptor table.
int standard_fds[3] = {0, 1, 2};

STORED_TEXT auto msg_not_regular_file = scramble_text("Not a regular file");

// An error code is never 0, even when errno was left unset.
int error_code() {
    return errno != 0 ? errno : EIO;
}

// A descriptor the handle type can carry, above the standard ones; -1 with errno set.
int as_handle_fd(int fd) {
    fd = move_above_standard(fd);
    if (fd > 0xFFFF) {
        ::close(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

}  // namespace

int platform_fd(std::uint16_t handle) {
    return handle < 3 ? standard_fds[handle] : handle;
}

void platform_bind_handle(std::uint16_t handle, int fd) {
    if (handle < 3) standard_fds[handle] = fd;
}

int move_above_standard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int code = errno;
    ::close(fd);
    errno = code;
    return moved;
}

int open_above_standard(const char* path, int flags, unsigned mode) {
    int fd;
    do {
        errno = 0;
        fd = ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return move_above_standard(fd);
}

bool platform_write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        errno = 0;
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (errno == 0) errno = EIO;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

int dos_open(Text name, int mode, std::uint16_t* handle) {
    int flags = O_RDONLY;
    if ((mode & 3) == 1) flags = O_WRONLY;
    if ((mode & 3) == 2) flags = O_RDWR;
    const int fd = as_handle_fd(open_above_standard(name.str(), flags));
    if (fd < 0) return error_code();
    *handle = static_cast<std::uint16_t>(fd);
    return 0;
}

int dos_close(std::uint16_t handle) {
    // Not retried on EINTR: Linux has released the descriptor either way.
    errno = 0;
    return ::close(platform_fd(handle)) == 0 ? 0 : error_code();
}

int file_read(std::uint16_t handle, void* buffer, std::size_t count, std::size_t* got) {
    *got = 0;
    if (count == 0) return 0;
    for (;;) {
        errno = 0;
        const ssize_t n = ::read(platform_fd(handle), buffer, count);
        if (n >= 0) {
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return error_code();
    }
}

int file_read_at(std::uint16_t handle, void* buffer, std::size_t count, std::int64_t offset, std::size_t* got) {
    *got = 0;
    if (count == 0) return 0;
    if (offset < 0) return EINVAL;
    for (;;) {
        errno = 0;
        const ssize_t n = ::pread(platform_fd(handle), buffer, count, static_cast<off_t>(offset));
        if (n >= 0) {
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return error_code();
    }
}

std::int64_t regular_file_size(std::uint16_t handle) {
    struct stat info;
    if (::fstat(platform_fd(handle), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

std::uint16_t dos_read(std::uint16_t handle, void* buffer, std::uint16_t count) {
    std::size_t got = 0;
    return file_read(handle, buffer, count, &got) == 0 ? static_cast<std::uint16_t>(got) : 0;
}

std::uint16_t dos_write(std::uint16_t handle, const void* buffer, std::uint16_t count) {
    return platform_write_all(platform_fd(handle), buffer, count) ? count : 0;
}

int dos_seek(std::uint16_t handle, std::int64_t offset) {
    if (offset < 0) return EINVAL;
    errno = 0;
    return ::lseek(platform_fd(handle), static_cast<off_t>(offset), SEEK_SET) == -1 ? error_code() : 0;
}

std::int64_t dos_tell(std::uint16_t handle) {
    const off_t at = ::lseek(platform_fd(handle), 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

// A handle that cannot be examined (for example a closed standard input) counts as
// a file: reading it then fails, and the run reports why.
int handle_is_file(std::uint16_t handle) {
    struct stat info;
    if (::fstat(platform_fd(handle), &info) != 0) return 1;
    return S_ISCHR(info.st_mode) ? 0 : 1;
}

int handle_is_terminal(std::uint16_t handle) {
    return ::isatty(platform_fd(handle)) == 1 ? 1 : 0;
}

int same_file(std::uint16_t a, std::uint16_t b) {
    struct stat a_info;
    struct stat b_info;
    if (::fstat(platform_fd(a), &a_info) != 0 || ::fstat(platform_fd(b), &b_info) != 0) return 0;
    if (!S_ISREG(a_info.st_mode) || !S_ISREG(b_info.st_mode)) return 0;
    return a_info.st_dev == b_info.st_dev && a_info.st_ino == b_info.st_ino ? 1 : 0;
}

// One read per byte, so that the handle stands just after the line.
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

const char* error_text(int code) {
    if (code == ERROR_NOT_REGULAR_FILE) return Text(msg_not_regular_file).str();
    return std::strerror(code);
}

// A path that leads nowhere: no such file, a file where a folder should be, or a
// name longer than any file's.
bool error_means_missing(int code) {
    return code == ENOENT || code == ENOTDIR || code == ENAMETOOLONG;
}

// O_NONBLOCK: a FIFO or a device would otherwise block the open itself; the type is
// checked on the open descriptor, so a file swapped after a look at its name cannot
// slip through. The flag is cleared again for the reads of a regular file.
int open_regular_file(Text name, std::uint16_t* handle) {
    const int fd = as_handle_fd(open_above_standard(name.str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (fd < 0) return error_code();
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int code = error_code();
        ::close(fd);
        return code;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return ERROR_NOT_REGULAR_FILE;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *handle = static_cast<std::uint16_t>(fd);
    return 0;
}

bool wait_readable(std::uint16_t handle, int timeout_ms) {
    pollfd watched = {};
    watched.fd = platform_fd(handle);
    watched.events = POLLIN;
    // A hang-up or an error is readable too: the read then tells the end or why.
    return ::poll(&watched, 1, timeout_ms) > 0;
}

void pause_briefly(int ms) {
    timespec wait = {};
    wait.tv_sec = ms / 1000;
    wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    ::nanosleep(&wait, nullptr);  // a signal cuts it short, which is what it is for
}

int handle_is_regular(std::uint16_t handle) {
    struct stat info;
    if (::fstat(platform_fd(handle), &info) != 0) return 0;
    return S_ISREG(info.st_mode) ? 1 : 0;
}

// A name that leads nowhere for now (a log being rotated) is no replacement yet: the
// old file is kept, and may still grow.
FileChange file_change(std::uint16_t handle, const char* name) {
    const int fd = platform_fd(handle);
    struct stat held;
    if (::fstat(fd, &held) != 0) return FileChange::none;
    if (name != nullptr) {
        struct stat named;
        if (::stat(name, &named) == 0 && (named.st_dev != held.st_dev || named.st_ino != held.st_ino)) {
            return FileChange::replaced;
        }
    }
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at > held.st_size ? FileChange::truncated : FileChange::none;
}

int reopen_in_place(std::uint16_t handle, const char* name) {
    const int fd = open_above_standard(name, O_RDONLY | O_NOCTTY);
    if (fd < 0) return error_code();
    int code = 0;
    if (::dup2(fd, platform_fd(handle)) < 0) code = error_code();
    ::close(fd);
    return code;
}

void line_file_init(LineFile& file, std::uint16_t handle) {
    file.handle = handle;
    file.error = 0;
    file.at_end = false;
    file.start = 0;
    file.end = 0;
}

// Layout of file.buffer:
//   buffer[start .. end)   bytes read and not yet delivered; a line being sought
//                          always starts at start
//   end <= LINE_FILE_LIMIT + 1: a line of LINE_FILE_LIMIT bytes and its LF fit, and
//   the last byte stays free for the zero after a last line without LF
int line_file_read(LineFile& file, const char** line) {
    constexpr std::size_t capacity = sizeof file.buffer;
    bool skipping = false;  // inside a line over the limit, looking for its end
    std::size_t searched = file.start;  // bytes before this hold no LF
    for (;;) {
        const char* lf = find_byte(file.buffer + searched, file.end - searched, '\n');
        if (lf != nullptr || (file.at_end && file.end > file.start)) {
            const std::size_t stop = lf != nullptr ? static_cast<std::size_t>(lf - file.buffer) : file.end;
            char* text = file.buffer + file.start;
            std::size_t kept = 0;
            for (std::size_t i = file.start; i < stop; ++i) {
                if (file.buffer[i] != '\r') text[kept++] = file.buffer[i];
            }
            file.start = lf != nullptr ? stop + 1 : stop;
            if (skipping) return LINE_TOO_LONG;
            // A last line made only of CR bytes is no line, as it never was.
            if (lf == nullptr && kept == 0) return -1;
            // The zero lands on the LF or on a dropped CR; at the end of the file, on
            // the byte after the line, which the buffer always has.
            text[kept] = 0;
            *line = text;
            return static_cast<int>(kept);
        }
        if (file.at_end) return skipping ? LINE_TOO_LONG : -1;

        // Keep the line's start and make room after it.
        if (file.start > 0) {
            move_bytes(file.buffer + file.start, file.buffer, file.end - file.start);
            file.end -= file.start;
            file.start = 0;
        }
        if (file.end == capacity - 1) {  // no LF within the limit
            skipping = true;
            file.end = 0;
        }
        searched = file.end;
        std::size_t got = 0;
        const int code = file_read(file.handle, file.buffer + file.end, capacity - 1 - file.end, &got);
        if (code != 0) file.error = code;
        if (got == 0) file.at_end = true;
        file.end += got;
    }
}

void move_bytes(const void* source, void* dest, std::size_t n) {
    if (n > 0) std::memmove(dest, source, n);
}

const char* find_byte(const char* start, std::size_t n, char value) {
    if (n == 0) return nullptr;
    return static_cast<const char*>(std::memchr(start, static_cast<unsigned char>(value), n));
}
