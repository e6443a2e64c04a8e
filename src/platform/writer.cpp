// The output writer: the one way out. Texts use LF alone, and one routine turns each
// LF into the output's line end (CR LF, as the log has always been read on machines
// that want both, unless set otherwise). Output to any handle but standard error
// waits in a fixed buffer and is written out before a tone waits, before the
// process ends, and before anything goes to standard error when both lead to the
// same file, so that on a shared terminal or in a shared file the streams
// interleave exactly as unbuffered writes would. (In files of their own each keeps
// its bytes either way; a capture that raises an alert every few lines would
// otherwise cost two writes an alert.) Where standard error is standard output's
// own open file (2>&1) and no terminal, its bytes wait in the buffer in their
// place instead, and while a capture is decoded they wait in a small buffer of
// their own where the two lead to different files. When the buffer fills, only
// whole lines go out; the start of a line stays for later.
//
// A long log is written by a thread of its own: a full buffer is handed to it and
// the program fills the other one meanwhile, so that the decoding does not wait
// while the system copies the bytes into a file or a pipe. At most one buffer is
// out at a time, and every other write first waits for it, so the bytes of all
// handles still go out in the order in which they were written.
//
// The end on a signal lives here too, because what it must do is write the finished
// lines that wait in the buffer.
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <pthread.h>
#include <linux/kcmp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr std::size_t SHOWN_PIECE_SIZE = 256;  // a shown text goes out in pieces this long

STORED_TEXT auto msg_program_prefix = scramble_text("oswlog: ");

// The two buffers of the output: one is filled while the background writer may be
// writing the other. The second is touched only by a log longer than one buffer.
char output_buffers[2][OUTPUT_BUFFER_SIZE];

// The output waiting to be written. Global because every routine that prints writes
// into it, and the exit and the end on a signal must find it.
//   bytes[0 .. used)   written by the program, not yet by the system, for handle
struct Output {
    std::uint16_t handle;  // whose bytes wait
    std::size_t used;
    bool lost;  // some of the output could not be written
    bool reserve_failed;  // a write that output_reserve needed failed; output_commit reports it
    // The reserved direct line goes to standard error: it is built past the bytes
    // that wait, and output_commit writes it at once.
    bool line_to_errors;
    char* bytes;  // the buffer being filled, one of output_buffers
};
Output output = {HANDLE_STDOUT, 0, false, false, false, output_buffers[0]};

// Bytes for standard error that wait while output_hold_errors is on.
struct WaitingErrors {
    bool on;
    std::size_t used;
    char bytes[4096];
};
WaitingErrors held_errors = {false, 0, {}};

// The thread that writes full buffers, and the one buffer handed to it. Made once
// and never destroyed: the thread waits on it until the process ends.
struct BackgroundWriter {
    std::mutex lock;
    std::condition_variable handed;  // a buffer was handed over
    std::condition_variable written;  // the buffer handed over went out
    int fd = -1;  // where the buffer goes
    const char* data = nullptr;
    std::size_t size = 0;
    // A buffer is out. Set by the program, cleared by the thread once the buffer is
    // written; read without the lock on every write, so that a write that finds
    // the thread idle costs no more than one load.
    std::atomic<bool> busy{false};
    // The buffer handed over could not be written completely. Written by the thread
    // while busy, read and cleared by the program while not.
    bool failed = false;
};

// not_started until the first full buffer; unavailable when no thread could be
// made, and the program then writes every buffer itself.
enum class BackgroundState { not_started, running, unavailable };
BackgroundState background_state = BackgroundState::not_started;
BackgroundWriter* background = nullptr;

// The line end of every handle: a setting of the whole output, like its buffer.
const char* line_end = "\r\n";
std::size_t line_end_length = 2;

// A log read while the capture still arrives: its finished lines go out whenever
// the input is about to wait, so that none waits for a full buffer, while a backlog
// still goes out a buffer at a time rather than a line at a time.
bool line_buffered = false;

// -1 until show_message first looks; then 1 when standard output and standard
// error are different files, else 0.
int output_redirected = -1;

// -1 until first looked at; then 1 when standard error is standard output's own
// open file (2>&1) in a file, a pipe or a socket, else 0. All that either writes
// then lands in that one file in writing order, so standard error's bytes can wait
// in the output's buffer in their place: the same bytes, without two writes an
// alert. Not on a terminal, where the moment shows as well as the order.
int errors_joined = -1;

// The signal caught and not yet acted on; 0 when none. Set by the handler only.
volatile std::sig_atomic_t end_signal = 0;

// While a capture is followed, SIGINT and SIGTERM end its input rather than the
// process: the run then reports the words it holds and its summary, as at the end
// of a capture.
bool signals_end_input = false;

// The capture this thread writes into, if any (a decoder working ahead); see
// output_capture. A direct line reserved while capturing starts at capture_line,
// which is capture_scratch when the line is to be dropped.
thread_local OutputCapture* capture = nullptr;
thread_local char* capture_line = nullptr;
thread_local char capture_scratch[2 * DIRECT_LINE_LIMIT];

// A run of the output bigger than this goes out straight from the capture that holds
// it rather than through the buffer, unless it goes to a file on disk.
constexpr std::size_t STRAIGHT_WRITE_LEAST = 16 * 1024;

// -1 until output_write_run first looks; then 1 when standard output is a regular
// file, else 0. A file system takes a write of a full buffer at a fraction of the
// cost that a part's run of some tens of kilobytes takes a byte (measured: 256 KiB
// writes about 1.6 times as fast as 80 KiB ones), which pays for copying the run;
// into a pipe or a device, copying would be all the difference.
int output_to_file = -1;

void capture_text(OutputCapture& into, std::uint16_t handle, const char* text);

// Linux's null device, whatever its name: what goes into it is kept nowhere.
bool is_null_device(const struct stat& info) {
    return S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 && minor(info.st_rdev) == 3;
}

// A descriptor that cannot be examined counts as a file of its own, so a message
// still goes wherever it can. Both in the null device count as apart as well: no
// order between them is kept anywhere, and keeping it cost two writes an alert.
int test_redirection() {
    struct stat out_info;
    struct stat err_info;
    if (fstat(platform_fd(HANDLE_STDOUT), &out_info) != 0) return 1;
    if (fstat(platform_fd(HANDLE_STDERR), &err_info) != 0) return 1;
    if (is_null_device(out_info)) return 1;
    return out_info.st_dev == err_info.st_dev && out_info.st_ino == err_info.st_ino ? 0 : 1;
}

// Whether standard error's bytes go through standard output's buffer (see
// errors_joined). The kernel is asked whether both descriptors share one open file:
// two opens of one file (>f 2>f) write at offsets of their own, and a system that
// does not tell keeps every write as it was.
int test_errors_joined() {
    struct stat info;
    if (fstat(platform_fd(HANDLE_STDOUT), &info) != 0) return 0;
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) return 0;
    const long self = static_cast<long>(getpid());
    const long same = syscall(SYS_kcmp, self, self, KCMP_FILE, static_cast<long>(platform_fd(HANDLE_STDOUT)),
                              static_cast<long>(platform_fd(HANDLE_STDERR)));
    return same == 0 ? 1 : 0;
}

// The handle whose bytes these are in the output: standard output for standard
// error's when they join it.
inline std::uint16_t joined_handle(std::uint16_t handle) {
    if (handle != HANDLE_STDERR) return handle;
    if (errors_joined == -1) errors_joined = test_errors_joined();
    return errors_joined == 1 ? HANDLE_STDOUT : handle;
}

// True when what waits for the output must go out before a write to standard error:
// it is standard output's and both lead to the same file, or it is another handle's
// (which is not looked at).
bool goes_before_errors() {
    if (output.handle != HANDLE_STDOUT) return true;
    if (output_redirected == -1) output_redirected = test_redirection();
    return output_redirected == 0;
}

void background_loop(BackgroundWriter* writer) {
    std::unique_lock<std::mutex> guard(writer->lock);
    for (;;) {
        writer->handed.wait(guard, [writer] { return writer->data != nullptr; });
        const int fd = writer->fd;
        const char* const data = writer->data;
        const std::size_t size = writer->size;
        guard.unlock();
        const bool ok = platform_write_all(fd, data, size);
        guard.lock();
        writer->data = nullptr;
        if (!ok) writer->failed = true;
        writer->busy.store(false, std::memory_order_release);
        writer->written.notify_one();
    }
}

// A child made by fork has no writer thread; it writes its buffers itself.
extern "C" void forget_background_in_child() {
    background_state = BackgroundState::unavailable;
    background = nullptr;
}

// True when the background writer runs, starting it at the first call. Its thread
// takes none of the signals that end the program: they stay the program's, whose
// waits they are meant to end. A write into a closed pipe still ends the program at
// once, as it would without the thread (unless SIGPIPE was ignored from the start:
// then the failed write is reported at the end).
bool start_background() {
    if (background_state == BackgroundState::running) return true;
    if (background_state == BackgroundState::unavailable) return false;
    background_state = BackgroundState::unavailable;
    sigset_t blocked;
    sigset_t before;
    sigfillset(&blocked);
    for (const int kept : {SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&blocked, kept);
    if (pthread_sigmask(SIG_SETMASK, &blocked, &before) != 0) return false;
    try {
        auto* writer = new BackgroundWriter;
        std::thread(background_loop, writer).detach();
        background = writer;
        background_state = BackgroundState::running;
        pthread_atfork(nullptr, nullptr, forget_background_in_child);
    } catch (...) {
        // No thread (a limit of processes, or of memory): the writes stay in line.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return background_state == BackgroundState::running;
}

// Waits until the buffer handed over, if any, went out. False when it could not be
// written completely.
bool wait_background() {
    BackgroundWriter* const writer = background;
    if (writer == nullptr) return true;
    if (writer->busy.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> guard(writer->lock);
        writer->written.wait(guard, [writer] { return !writer->busy.load(std::memory_order_acquire); });
    }
    if (!writer->failed) return true;
    writer->failed = false;
    output.lost = true;
    return false;
}

// Writes the first n buffered bytes and keeps the rest at the front. Bytes that
// could not go out are not tried again. False when the write failed, or an earlier
// one that the background writer made.
bool write_out(std::size_t n) {
    bool ok = wait_background();
    if (n > 0 && !platform_write_all(platform_fd(output.handle), output.bytes, n)) {
        ok = false;
        output.lost = true;
    }
    move_bytes(output.bytes + n, output.bytes, output.used - n);
    output.used -= n;
    return ok;
}

// As write_out, for a full buffer: the background writer takes the n bytes, and the
// rest moves to the front of the other buffer. False when an earlier write failed;
// a failure of this one is told by the next write.
bool pass_on(std::size_t n) {
    if (n == 0 || !start_background()) return write_out(n);
    const bool ok = wait_background();
    char* const full = output.bytes;
    char* const next = full == output_buffers[0] ? output_buffers[1] : output_buffers[0];
    BackgroundWriter& writer = *background;
    {
        const std::lock_guard<std::mutex> guard(writer.lock);
        writer.fd = platform_fd(output.handle);
        writer.data = full;
        writer.size = n;
        writer.busy.store(true, std::memory_order_relaxed);
    }
    writer.handed.notify_one();
    // The thread only reads the first n bytes; the rest is read here meanwhile.
    std::memcpy(next, full + n, output.used - n);
    output.used -= n;
    output.bytes = next;
    return ok;
}

// The buffered bytes up to and with the last LF; all of them when there is no LF.
std::size_t whole_lines() {
    for (std::size_t i = output.used; i > 0; --i) {
        if (output.bytes[i - 1] == '\n') return i;
    }
    return output.used;
}

// The buffered bytes up to and with the last LF; 0 when there is none, so that a
// line still being built stays.
std::size_t finished_lines() {
    for (std::size_t i = output.used; i > 0; --i) {
        if (output.bytes[i - 1] == '\n') return i;
    }
    return 0;
}

// Writes what waits for standard error. False when the write failed.
bool release_held_errors() {
    if (held_errors.used == 0) return true;
    const bool ok = platform_write_all(platform_fd(HANDLE_STDERR), held_errors.bytes, held_errors.used);
    held_errors.used = 0;
    return ok;
}

// Bytes to the handle, in writing order with everything else. False when a write
// that this needed failed.
bool emit(std::uint16_t handle, const char* data, std::size_t n) {
    handle = joined_handle(handle);
    if (handle == HANDLE_STDERR && held_errors.on) {
        const bool ok = n > sizeof held_errors.bytes - held_errors.used ? release_held_errors() : true;
        if (n <= sizeof held_errors.bytes) {
            std::memcpy(held_errors.bytes + held_errors.used, data, n);
            held_errors.used += n;
            return ok;
        }
        return platform_write_all(platform_fd(HANDLE_STDERR), data, n) && ok;
    }
    if (handle == HANDLE_STDERR) {
        const bool flushed = goes_before_errors() ? write_out(output.used) : true;
        return platform_write_all(platform_fd(HANDLE_STDERR), data, n) && flushed;
    }
    bool ok = true;
    if (handle != output.handle) {
        ok = write_out(output.used);
        output.handle = handle;
    }
    if (n > OUTPUT_BUFFER_SIZE - output.used) ok = pass_on(whole_lines()) && ok;
    if (n > OUTPUT_BUFFER_SIZE - output.used) ok = write_out(output.used) && ok;
    if (n > OUTPUT_BUFFER_SIZE) {
        if (!platform_write_all(platform_fd(handle), data, n)) {
            output.lost = true;
            ok = false;
        }
        return ok;
    }
    std::memcpy(output.bytes + output.used, data, n);
    output.used += n;
    return ok;
}

// Stores the line end at out; the room was checked.
inline void store_line_end(char* out) {
    out[0] = line_end[0];
    if (line_end_length == 2) out[1] = line_end[1];
}

// The one place where the program's LF becomes the output's line end. 0 when every
// write was complete, else 1.
int put_text(std::uint16_t handle, const char* text) {
    if (capture != nullptr) {
        capture_text(*capture, handle, text);
        return 0;
    }
    handle = joined_handle(handle);
    std::size_t length = 0;
    if (handle == output.handle) {
        char* out = output.bytes + output.used;
        const std::size_t room = OUTPUT_BUFFER_SIZE - output.used;
        // Every log line comes through here: its one LF ends it, and a single search
        // finds both.
        const char* lf = std::strchr(text, '\n');
        if (lf != nullptr && lf[1] == 0) {
            const auto piece = static_cast<std::size_t>(lf - text);
            if (piece + line_end_length <= room) {
                std::memcpy(out, text, piece);
                store_line_end(out + piece);
                output.used += piece + line_end_length;
                return 0;
            }
        }
        // Any other text that fits the room even if each character were an LF.
        length = std::strlen(text);
        if (length * line_end_length <= room) {
            const char* end = text + length;
            while (text < end) {
                lf = static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
                const char* piece_end = lf != nullptr ? lf : end;
                const auto piece = static_cast<std::size_t>(piece_end - text);
                std::memcpy(out, text, piece);
                out += piece;
                if (lf == nullptr) break;
                store_line_end(out);
                out += line_end_length;
                text = lf + 1;
            }
            output.used = static_cast<std::size_t>(out - output.bytes);
            return 0;
        }
    } else {
        length = std::strlen(text);
    }
    bool ok = true;
    const char* end = text + length;
    while (text < end) {
        const char* lf = find_byte(text, static_cast<std::size_t>(end - text), '\n');
        const char* piece_end = lf != nullptr ? lf : end;
        if (piece_end > text) ok = emit(handle, text, static_cast<std::size_t>(piece_end - text)) && ok;
        if (lf == nullptr) break;
        ok = emit(handle, line_end, line_end_length) && ok;
        text = lf + 1;
    }
    return ok ? 0 : 1;
}

// Starts a run of the handle's bytes unless the last run is its. False when the
// capture holds as many runs as it can.
bool capture_open(OutputCapture& into, std::uint16_t handle) {
    if (into.segment_count > 0 && into.segments[into.segment_count - 1].handle == handle) return true;
    if (into.segment_count == CAPTURE_SEGMENT_LIMIT) return false;
    into.segments[into.segment_count++] = CaptureSegment{handle, 0, 0, static_cast<std::uint32_t>(into.used)};
    return true;
}

// put_text for a captured thread.
void capture_text(OutputCapture& into, std::uint16_t handle, const char* text) {
    if (into.discard || into.overflow || text[0] == 0) return;
    const std::size_t length = std::strlen(text);
    if (length * line_end_length > into.capacity - into.used || !capture_open(into, handle)) {
        into.overflow = true;
        return;
    }
    char* out = into.bytes + into.used;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n') {
            store_line_end(out);
            out += line_end_length;
        } else {
            *out++ = *p;
        }
    }
    into.used = static_cast<std::size_t>(out - into.bytes);
}

// output_reserve for a captured thread.
char* capture_reserve(OutputCapture& into, std::uint16_t handle) {
    char* line = capture_scratch;
    if (!into.discard && !into.overflow) {
        if (into.capacity - into.used >= 2 * DIRECT_LINE_LIMIT && capture_open(into, handle)) {
            line = into.bytes + into.used;
        } else {
            into.overflow = true;
        }
    }
    capture_line = line;
    return line;
}

// The committed line, its line ends made, ends at end.
void capture_commit(OutputCapture& into, char* end) {
    if (capture_line != capture_scratch) into.used = static_cast<std::size_t>(end - into.bytes);
}

bool ends_input(int signal_number) { return signal_number == SIGINT || signal_number == SIGTERM; }

// Turns the LFs of the count bytes at start into the line end, in place; the room
// after them holds count more. Returns the end of the converted bytes. A line of the
// log has one LF, at its end: one search finds it, and the rest is a store.
char* convert_line_ends(char* start, std::size_t count) {
    char* end = start + count;
    if (line_end_length == 1) return end;
    const char* lf = find_byte(start, count, '\n');
    if (lf == nullptr) return end;
    if (lf == end - 1) {
        end[-1] = '\r';
        end[0] = '\n';
        return end + 1;
    }
    std::size_t lf_count = 0;
    for (const char* p = lf; p < end; ++p) lf_count += *p == '\n' ? 1 : 0;
    // From the back, so that every byte moves once and nothing is overwritten first.
    char* out = end + lf_count;
    for (const char* p = end; p > start;) {
        const char c = *--p;
        *--out = c;
        if (c == '\n') *--out = '\r';
    }
    return end + lf_count;
}

extern "C" void on_end_signal(int signal_number) {
    if (end_signal != 0) {
        // The second one: the finished lines could not be written in time; end now.
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
        return;
    }
    end_signal = signal_number;
}

}  // namespace

void set_line_end(LineEnd setting) {
    line_end = setting == LineEnd::crlf ? "\r\n" : "\n";
    line_end_length = setting == LineEnd::crlf ? 2 : 1;
}

void set_line_buffered(bool on) { line_buffered = on; }

void output_before_input_wait() {
    if (line_buffered && output.used > 0) write_out(finished_lines());
}

int write_text(std::uint16_t handle, Text text) {
    const int failed = put_text(handle, text.str());
    check_end_signal();
    return failed;
}

int write_shown(std::uint16_t handle, Text text) {
    // Built up in pieces, so that a text of any length goes out whole.
    char piece[SHOWN_PIECE_SIZE];
    std::size_t used = 0;
    int failed = 0;
    for (const char* p = text.str(); *p != 0; ++p) {
        char form[SHOWN_CHAR_LIMIT];
        const std::size_t length = show_char(*p, form);
        if (used + length >= sizeof piece) {
            piece[used] = 0;
            failed |= put_text(handle, piece);
            used = 0;
        }
        for (std::size_t i = 0; i < length; ++i) piece[used++] = form[i];
    }
    piece[used] = 0;
    failed |= put_text(handle, piece);
    check_end_signal();
    return failed;
}

int show_message(Text text) {
    if (output_redirected == -1) output_redirected = test_redirection();
    const char* plain = text.str();
    int failed = put_text(HANDLE_STDOUT, plain);
    if (output_redirected == 1) {
        failed |= put_text(HANDLE_STDERR, Text(msg_program_prefix).str());
        failed |= put_text(HANDLE_STDERR, plain);
    }
    check_end_signal();
    return failed;
}

char* output_reserve(std::uint16_t handle) {
    if (capture != nullptr) return capture_reserve(*capture, handle);
    handle = joined_handle(handle);
    // Twice the line, for a line end of two bytes in place of every LF.
    constexpr std::size_t room = 2 * DIRECT_LINE_LIMIT;
    bool ok = true;
    // Standard error follows the same rule as in emit: what waits goes out first only
    // where the order shows.
    if (handle == HANDLE_STDERR ? goes_before_errors() : handle != output.handle) {
        ok = write_out(output.used);
        if (handle != HANDLE_STDERR) output.handle = handle;
    }
    if (room > OUTPUT_BUFFER_SIZE - output.used) {
        ok = pass_on(whole_lines()) && ok;
        if (room > OUTPUT_BUFFER_SIZE - output.used) ok = write_out(output.used) && ok;
    }
    output.line_to_errors = handle == HANDLE_STDERR;
    output.reserve_failed = !ok;
    return output.bytes + output.used;
}

namespace {

// Takes the converted bytes [output.bytes + used, end) into the output.
int take_committed(char* end) {
    char* const start = output.bytes + output.used;
    const auto n = static_cast<std::size_t>(end - start);
    int failed = output.reserve_failed ? 1 : 0;
    output.reserve_failed = false;
    if (output.line_to_errors) {
        // A line to standard error in a file of its own goes out now, after what
        // standard error held, and what waits for the log stays.
        if (!release_held_errors()) failed = 1;
        if (!platform_write_all(platform_fd(HANDLE_STDERR), start, n)) failed = 1;
        output.line_to_errors = false;
    } else {
        output.used += n;
    }
    // Asked after every line of the log: the test of the flag stays here, and only a
    // signal that came goes to the routine that acts on it.
    if (end_signal != 0) check_end_signal();
    return failed;
}

}  // namespace

int output_commit(char* end) {
    if (capture != nullptr) {
        capture_commit(*capture, convert_line_ends(capture_line, static_cast<std::size_t>(end - capture_line)));
        return 0;
    }
    char* const start = output.bytes + output.used;
    return take_committed(convert_line_ends(start, static_cast<std::size_t>(end - start)));
}

int output_commit_line(char* end) {
    if (line_end_length == 2) {
        end[-1] = line_end[0];
        *end++ = line_end[1];
    }
    if (capture != nullptr) {
        capture_commit(*capture, end);
        return 0;
    }
    return take_committed(end);
}

int output_flush() {
    if (capture != nullptr) return 0;
    const bool errors_out = release_held_errors();
    return write_out(output.used) && errors_out ? 0 : 1;
}

void output_hold_errors(bool on) {
    if (on) {
        held_errors.on = output_errors_apart(HANDLE_STDOUT);
        return;
    }
    release_held_errors();
    held_errors.on = false;
}

int output_settle() { return wait_background() ? 0 : 1; }

bool output_lost() { return output.lost; }

void writer_reset_state() {
    // A buffer still going out belongs to the binding before; only its end is awaited.
    wait_background();
    output.handle = HANDLE_STDOUT;
    output.used = 0;
    output.lost = false;
    output.reserve_failed = false;
    output.line_to_errors = false;
    held_errors.on = false;
    held_errors.used = 0;
    output_redirected = -1;
    errors_joined = -1;
    line_buffered = false;
    signals_end_input = false;
    set_line_end(LineEnd::crlf);
}

void set_signals_end_input(bool on) { signals_end_input = on; }

bool input_end_signalled() {
    const int signal_number = end_signal;
    return signals_end_input && ends_input(signal_number);
}

// Without SA_RESTART, a wait in read, write or sleep returns, so that the signal is
// acted on soon. A signal that was ignored when the program started (nohup) stays
// ignored.
void catch_end_signals() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before;
        if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = on_end_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signal_number, &action, nullptr);
    }
}

// The lines written so far go out whole; a line still being built does not, so the
// log ends at a line end. Then the process ends by the signal itself, so that its
// parent sees what ended it.
void check_end_signal() {
    // A thread that captures its output works for the program's thread, which acts
    // on the signal.
    if (capture != nullptr) return;
    const int signal_number = end_signal;
    if (signal_number == 0 || (signals_end_input && ends_input(signal_number))) return;
    release_held_errors();
    write_out(whole_lines());
    std::signal(signal_number, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    std::raise(signal_number);
}

void capture_clear(OutputCapture& into) {
    into.used = 0;
    into.segment_count = 0;
    into.overflow = false;
}

void output_capture(OutputCapture* into) { capture = into; }

bool capture_tone(std::uint16_t frequency, std::uint16_t hundredths) {
    if (capture == nullptr) return false;
    OutputCapture& into = *capture;
    if (into.discard || into.overflow) return true;
    if (into.segment_count == CAPTURE_SEGMENT_LIMIT) {
        into.overflow = true;
        return true;
    }
    into.segments[into.segment_count++] =
        CaptureSegment{CAPTURE_TONE, frequency, hundredths, static_cast<std::uint32_t>(into.used)};
    return true;
}

bool output_write_run(std::uint16_t handle, const char* data, std::size_t n) {
    if (n == 0) return true;
    if (handle == HANDLE_STDERR || n < STRAIGHT_WRITE_LEAST) return emit(handle, data, n);
    if (handle == HANDLE_STDOUT) {
        if (output_to_file == -1) {
            struct stat info;
            output_to_file = fstat(platform_fd(HANDLE_STDOUT), &info) == 0 && S_ISREG(info.st_mode) ? 1 : 0;
        }
        if (output_to_file == 1) return emit(handle, data, n);
    }
    bool ok = write_out(output.used);
    output.handle = handle;
    if (!platform_write_all(platform_fd(handle), data, n)) {
        output.lost = true;
        ok = false;
    }
    return ok;
}

bool output_errors_apart(std::uint16_t handle) {
    if (handle != HANDLE_STDOUT) return false;
    if (output_redirected == -1) output_redirected = test_redirection();
    return output_redirected == 1;
}
