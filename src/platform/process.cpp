// The process: start-up (the arguments, the stack check, the signals that end a
// run), a standard input made ready to be read twice, the command tail, the
// program's own directory, the exit, and the seams through which tests run whole
// passes in-process.
#define _FILE_OFFSET_BITS 64

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr std::size_t TAIL_LIMIT = 127;  // characters of the command tail kept

// The program's own stack, and room for the C library and the deeper frames of a
// run on top of it, and the fleet-map file's line buffer, which lives on the stack
// of the loader while it reads.
constexpr rlim_t STACK_SIZE = 6000;
constexpr rlim_t STACK_MARGIN = 64 * 1024 + sizeof(LineFile);

// Written up to its '$', with no line end.
constexpr char msg_out_of_memory[] = "Out of Memory$";

STORED_TEXT auto msg_no_temp_file = scramble_text("oswlog: cannot make a temporary file in ");
STORED_TEXT auto msg_no_temp_file_tail = scramble_text(" to hold standard input: ");
STORED_TEXT auto msg_temp_write_failed = scramble_text("oswlog: cannot copy standard input into a temporary file: ");
STORED_TEXT auto msg_output_lost = scramble_text("oswlog: the log could not be written completely to standard output\n");
STORED_TEXT auto msg_program_prefix = scramble_text("oswlog: ");
STORED_TEXT auto msg_name_separator = scramble_text(": ");
STORED_TEXT auto msg_capture_is_output =
    scramble_text("standard output is this capture file itself; it was not read");
STORED_TEXT auto msg_output_is_input =
    scramble_text("oswlog: standard output is the capture file itself; nothing was read or written\n");

// Where the copy of a pipe goes when TMPDIR names no directory.
constexpr char DEFAULT_TEMP_DIRECTORY[] = "/tmp";
// mkstemp's pattern after the directory.
constexpr char TEMP_PATTERN[] = "/oswlog-XXXXXX";

// The copy of standard input moves through this block.
constexpr std::size_t COPY_BLOCK_SIZE = 64 * 1024;
char copy_block[COPY_BLOCK_SIZE];

int saved_argc;
char** saved_argv;

// Calls of call_until_exit under way: exit_program then ends only the innermost.
int exit_catchers;

// Set by platform_bind_for_test: exit_program then throws instead of ending the
// process, and the tail and directory come from the test unless it gave none.
bool bound_for_test;
bool test_tail_given;
bool test_directory_given;
char test_tail[TAIL_LIMIT + 1];
char test_directory[PATH_BUFFER_SIZE];

// The temporary file that serves as standard input after a pipe was copied; -1
// when there is none.
int input_copy_fd = -1;

// Copies at most cap - 1 bytes and the terminator; 0 when all of source fitted.
int copy_cut(char* out, std::size_t cap, const char* source) {
    const std::size_t length = std::strlen(source);
    const std::size_t kept = length < cap - 1 ? length : cap - 1;
    std::memcpy(out, source, kept);
    out[kept] = 0;
    return kept == length ? 0 : ENAMETOOLONG;
}

// As copy_cut, but a source that does not fit leaves out empty.
int copy_whole(char* out, std::size_t cap, const char* source) {
    const int code = copy_cut(out, cap, source);
    if (code != 0) out[0] = 0;
    return code;
}

bool stack_fits() {
    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return true;  // nothing known against it
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= STACK_SIZE + STACK_MARGIN;
}

void show_out_of_memory() {
    const char* dollar = std::strchr(msg_out_of_memory, '$');
    dos_write(HANDLE_STDOUT, msg_out_of_memory, static_cast<std::uint16_t>(dollar - msg_out_of_memory));
}

// Returns 1 after the message and the reason, for the exit code.
int fail_with(Text message, int code) {
    write_text(HANDLE_STDERR, message);
    write_text(HANDLE_STDERR, Text(error_text(code)));
    write_text(HANDLE_STDERR, '\n');
    return 1;
}

// $TMPDIR when it is set and not empty, else /tmp.
const char* temp_directory() {
    const char* named = std::getenv("TMPDIR");
    return named != nullptr && named[0] != 0 ? named : DEFAULT_TEMP_DIRECTORY;
}

// An unnamed file in the directory, gone as soon as it is closed, never on a
// standard descriptor; -1 with errno set.
int make_temp_file(const char* directory) {
    const int fd = open_above_standard(directory, O_TMPFILE | O_RDWR | O_EXCL, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;

    // File systems without unnamed files: a named one, unlinked at once.
    char name[PATH_BUFFER_SIZE];
    const std::size_t length = std::strlen(directory);
    if (length + sizeof TEMP_PATTERN > sizeof name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(name, directory, length);
    std::memcpy(name + length, TEMP_PATTERN, sizeof TEMP_PATTERN);
    const int named = mkostemp(name, O_CLOEXEC);
    if (named < 0) return -1;
    unlink(name);
    return move_above_standard(named);
}

// The capture is read twice, and a pipe cannot be rewound: unseekable input is
// first copied to a temporary file, which is then read instead. Returns 0 with
// *copy_fd set, or 1 after a message when the copy could not be made; nothing is
// left behind.
int copy_pipe(int in, int* copy_fd) {
    const char* directory = temp_directory();
    const int copy = make_temp_file(directory);
    if (copy < 0) {
        const int code = errno;
        write_text(HANDLE_STDERR, msg_no_temp_file);
        write_shown(HANDLE_STDERR, Text(directory));
        return fail_with(msg_no_temp_file_tail, code);
    }
    for (;;) {
        const ssize_t got = read(in, copy_block, sizeof copy_block);
        if (got < 0 && errno == EINTR) {
            check_end_signal();
            continue;
        }
        if (got < 0) {
            const int code = errno;
            close(copy);
            return report_read_error(code);
        }
        if (got == 0) break;
        if (!platform_write_all(copy, copy_block, static_cast<std::size_t>(got))) {
            const int code = errno != 0 ? errno : ENOSPC;
            close(copy);
            return fail_with(msg_temp_write_failed, code);
        }
    }
    if (lseek(copy, 0, SEEK_SET) != 0) {
        const int code = errno;
        close(copy);
        return fail_with(msg_temp_write_failed, code);
    }
    *copy_fd = copy;
    return 0;
}

// True when the descriptor cannot be rewound: a pipe, a FIFO, a socket.
bool is_unseekable(int fd) {
    return lseek(fd, 0, SEEK_CUR) == -1 && errno == ESPIPE;
}

// "oswlog: NAME: reason" on standard error; returns 1.
int refuse_capture(const char* name, const char* reason) {
    write_text(HANDLE_STDERR, msg_program_prefix);
    write_text(HANDLE_STDERR, Text(name));
    write_text(HANDLE_STDERR, msg_name_separator);
    write_text(HANDLE_STDERR, Text(reason));
    write_text(HANDLE_STDERR, '\n');
    return 1;
}

}  // namespace

int platform_start(int argc, char** argv) {
    saved_argc = argc;
    saved_argv = argv;
    if (!stack_fits()) {
        show_out_of_memory();
        return 255;
    }
    // A test process keeps its own signals: ending it is the test runner's affair.
    if (!bound_for_test) catch_end_signals();
    return 0;
}

// The console is left alone, so that it still gets the usage text; any other
// character device is read as it is. A pipe is copied only when it is to be read
// twice.
static int prepare_input(bool copy_pipes) {
    const int in = platform_fd(HANDLE_STDIN);
    struct stat info;
    if (fstat(in, &info) != 0) return report_read_error(errno);
    if (S_ISDIR(info.st_mode)) return report_read_error(EISDIR);
    if (same_file(HANDLE_STDIN, HANDLE_STDOUT) != 0) {
        write_text(HANDLE_STDERR, msg_output_is_input);
        return 1;
    }
    if (S_ISCHR(info.st_mode) || !copy_pipes || !is_unseekable(in)) return 0;
    int copy = -1;
    if (copy_pipe(in, &copy) != 0) return 1;
    if (input_copy_fd >= 0) close(input_copy_fd);
    input_copy_fd = copy;
    platform_bind_handle(HANDLE_STDIN, copy);
    return 0;
}

// A capture named on the command line; a pipe or FIFO is copied only when it is to
// be read twice.
static int open_named_capture(Text name, std::uint16_t* handle, bool copy_pipes) {
    const char* path = name.str();
    const int fd = open_above_standard(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse_capture(path, error_text(errno));
    if (fd > 0xFFFF) {
        close(fd);
        return refuse_capture(path, error_text(EMFILE));
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd);
        return refuse_capture(path, error_text(code));
    }
    if (same_file(static_cast<std::uint16_t>(fd), HANDLE_STDOUT) != 0) {
        close(fd);
        return refuse_capture(path, Text(msg_capture_is_output).str());
    }
    if (S_ISCHR(info.st_mode) || !copy_pipes || !is_unseekable(fd)) {
        *handle = static_cast<std::uint16_t>(fd);
        return 0;
    }
    int copy = -1;
    const int copied = copy_pipe(fd, &copy);
    close(fd);
    if (copied != 0) return 1;
    *handle = static_cast<std::uint16_t>(copy);
    return 0;
}

int open_capture(Text name, std::uint16_t* handle) { return open_named_capture(name, handle, true); }

int open_follow_capture(Text name, std::uint16_t* handle) { return open_named_capture(name, handle, false); }

const char* environment_value(Text name) {
    return std::getenv(name.str());
}

int platform_prepare_input() { return prepare_input(true); }

int platform_prepare_follow_input() { return prepare_input(false); }

void read_command_tail(char* out) {
    if (test_tail_given) {
        copy_cut(out, TAIL_LIMIT + 1, test_tail);
        return;
    }
    std::size_t used = 0;
    for (int i = 1; i < saved_argc && saved_argv != nullptr && saved_argv[i] != nullptr; ++i) {
        if (i > 1 && used < TAIL_LIMIT) out[used++] = ' ';
        for (const char* p = saved_argv[i]; *p != 0 && used < TAIL_LIMIT; ++p) out[used++] = *p;
    }
    out[used] = 0;
}

// A path that does not fit is no path: a cut one would name another directory.
int program_directory(char* out, std::size_t cap) {
    if (cap == 0) return EINVAL;
    if (test_directory_given) return copy_whole(out, cap, test_directory);

    static_assert(PATH_BUFFER_SIZE >= PATH_MAX, "realpath needs PATH_MAX bytes");
    out[0] = 0;
    char path[PATH_BUFFER_SIZE];
    errno = 0;
    if (realpath("/proc/self/exe", path) == nullptr) return errno != 0 ? errno : ENOENT;
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ENOENT;
    slash[1] = 0;
    return copy_whole(out, cap, path);
}

// A log cut short by a full disk or a closed file must not end as a success: the
// run's writes go on after a failure, but the exit code tells.
static int code_after_output(int code) {
    output_flush();
    if (!output_lost() || code != 0) return code & 0xFF;
    write_text(HANDLE_STDERR, msg_output_lost);
    output_flush();  // standard error may wait in the output's buffer (2>&1)
    return 1;
}

void exit_program(int code) {
    // The whole program's output is judged once, at its real end.
    if (exit_catchers > 0) throw ProgramExit{code & 0xFF};
    if (bound_for_test) throw ProgramExit{code_after_output(code)};
    const int final_code = code_after_output(code);
    text_store_wipe();
    std::exit(final_code);
}

int call_until_exit(int (*step)(const void* context), const void* context) {
    ++exit_catchers;
    int code = 0;
    try {
        code = step(context);
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    --exit_catchers;
    return code;
}

void platform_bind_for_test(int fd_in, int fd_out, int fd_err, const char* command_tail, const char* directory) {
    // Whatever was buffered belonged to the previous binding, whose descriptors may
    // be closed, or reused by now.
    writer_reset_state();
    if (input_copy_fd >= 0) close(input_copy_fd);
    input_copy_fd = -1;
    platform_bind_handle(HANDLE_STDIN, fd_in);
    platform_bind_handle(HANDLE_STDOUT, fd_out);
    platform_bind_handle(HANDLE_STDERR, fd_err);
    bound_for_test = true;
    test_tail_given = command_tail != nullptr;
    test_directory_given = directory != nullptr;
    copy_cut(test_tail, sizeof test_tail, test_tail_given ? command_tail : "");
    copy_cut(test_directory, sizeof test_directory, test_directory_given ? directory : "");
}

void platform_reset_state() {
    writer_reset_state();
    speaker_reset_state();
}
