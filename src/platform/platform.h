// Platform layer over Linux: file handles, the buffered input reader, the output
// writer, tones and the process itself. Only this folder sees POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/text.h"

// ===== Handles and file calls =====
constexpr std::uint16_t HANDLE_STDIN = 0;
constexpr std::uint16_t HANDLE_STDOUT = 1;
constexpr std::uint16_t HANDLE_STDERR = 2;

// 0 and the handle stored; or an error code (never 0), nothing stored. A new handle
// is never 0, 1 or 2, even while a standard descriptor is closed.
int dos_open(Text name, int mode, std::uint16_t* handle);
// 0, or an error code.
int dos_close(std::uint16_t handle);
// Bytes read; 0 at the end of the file and on failure.
std::uint16_t dos_read(std::uint16_t handle, void* buffer, std::uint16_t count);
// 0 with *got bytes read (0 at the end of the file), or the error code of a failed
// read (*got is then 0).
int file_read(std::uint16_t handle, void* buffer, std::size_t count, std::size_t* got);
// file_read at a file offset, leaving where the handle stands as it was: for
// readers on other threads that share the handle.
int file_read_at(std::uint16_t handle, void* buffer, std::size_t count, std::int64_t offset, std::size_t* got);
// The size of the regular file behind the handle; -1 for any other kind of file.
std::int64_t regular_file_size(std::uint16_t handle);
// Bytes written, unbuffered; 0 on failure. The program's texts go through the output
// writer below instead.
std::uint16_t dos_write(std::uint16_t handle, const void* buffer, std::uint16_t count);
// 0, or an error code. Positions from the start of the file.
int dos_seek(std::uint16_t handle, std::int64_t offset);
// Where the handle stands, from the start of the file; -1 when it cannot tell (a
// pipe, a terminal, a closed handle).
std::int64_t dos_tell(std::uint16_t handle);
// 1 when the handle is a file (or a pipe), 0 when it is a character device.
int handle_is_file(std::uint16_t handle);
// 1 when the handle is a terminal, else 0 (a file, a pipe, /dev/null, closed).
int handle_is_terminal(std::uint16_t handle);
// 1 when both handles lead to the same regular file (same device and inode), else 0.
int same_file(std::uint16_t a, std::uint16_t b);
// Characters stored (0 for an empty line), or -1 at the end of the file with nothing
// read. CR is dropped; a line of n - 1 characters or more is cut there.
int dos_read_line(std::uint16_t handle, char* buffer, std::uint16_t n);
// The arguments after the program name, joined by single spaces, at most 127
// characters; out needs 128 bytes. The program reads its arguments one by one
// instead; this is the classic command tail.
void read_command_tail(char* out);
// The value of the environment variable, or nullptr when it is not set.
const char* environment_value(Text name);
// The directory of the running program file, ending with '/'. 0, or an error code,
// and out is then empty: when the program's file cannot be found (deleted while
// running, no /proc) or its path does not fit, there is no directory to offer.
constexpr std::size_t PATH_BUFFER_SIZE = 4096;
int program_directory(char* out, std::size_t cap);

// The error code of a file that is not a regular one; outside errno's range.
constexpr int ERROR_NOT_REGULAR_FILE = 0x10000;
// What an error code of these calls means, as a short text ("Permission denied").
const char* error_text(int code);
// True for the code of a path that leads to no file (nothing there to report on).
bool error_means_missing(int code);

// Opens a file for reading only when it is a regular file, without ever waiting (a
// FIFO or a device is refused, not opened for good). 0 and the handle stored; or an
// error code (never 0): ERROR_NOT_REGULAR_FILE, or the system's reason (no such
// file, permission denied, too many levels of links, too many open files, ...).
int open_regular_file(Text name, std::uint16_t* handle);

// Lines of a file read in blocks. A line is read whole up to LINE_FILE_LIMIT bytes;
// a longer one is skipped whole and reported as such, never split into several.
constexpr std::size_t LINE_FILE_LIMIT = 64 * 1024;
constexpr int LINE_TOO_LONG = -2;
struct LineFile {
    std::uint16_t handle;    // the open file
    int error;               // 0, or the code of the read that failed (the end then)
    bool at_end;             // the file has no more bytes to read
    std::size_t start;       // buffer[start .. end) is read but not yet delivered
    std::size_t end;
    char buffer[LINE_FILE_LIMIT + 2];  // a whole line, its LF, and room for a zero at the end
};
// Starts reading the open handle from where it stands.
void line_file_init(LineFile& file, std::uint16_t handle);
// Characters of the next line (0 for an empty one) with *line pointing at them,
// zero-terminated, valid until the next call; LINE_TOO_LONG for a line over the
// limit (skipped); -1 at the end of the file or after a failed read (see error). CR
// is dropped wherever it stands, as the fleet-map file has always been read.
int line_file_read(LineFile& file, const char** line);

// Overlap-safe copy, and a byte search (nullptr when absent; n = 0 finds nothing).
void move_bytes(const void* source, void* dest, std::size_t n);
const char* find_byte(const char* start, std::size_t n, char value);

// ===== Buffered input reader =====
// One buffer between the capture and its reading steps; refills stop at the
// buffer-sized boundaries of the file.
constexpr std::size_t READER_BUFFER_SIZE = 64 * 1024;

struct ReaderFollow;

struct InputReader {
    std::uint16_t handle;     // the handle read from
    ReaderFollow* follow;     // nullptr, or how a followed capture is read (below)
    std::int64_t start_pos;   // file offset where the capture begins: where the handle stood
    std::int64_t buffer_pos;  // file offset of buffer[0]
    std::int64_t record_pos;  // file offset of the first byte of the latest record or line
    std::size_t buffer_end;   // one past the last valid byte
    std::size_t read_ptr;     // the next byte to deliver
    int error;                // 0, or the code of the read that failed; the input ended there
    // Reads at offsets of its own, leaving the handle where it stands, so that
    // readers on several threads can share it (see reader_init_at).
    bool positional;
    std::int64_t hint_end;    // a positional reader's first reads stop here: what it is expected to need
    char buffer[READER_BUFFER_SIZE];
};

// Starts the reader where the handle stands (offset 0 when the handle cannot tell):
// the capture begins there, and record_pos counts in offsets of the file.
void reader_init(InputReader& reader, std::uint16_t handle);
// A reader of the same capture on another thread: it starts at the file offset,
// records count from start_pos as the capture's own reader counts them, and its
// reads neither move the handle nor act on signals. It expects to read up to
// hint_end (bytes past it are read in small blocks when asked for).
void reader_init_at(InputReader& reader, std::uint16_t handle, std::int64_t start_pos, std::int64_t offset,
                    std::int64_t hint_end);
// reader_read for a record that does not lie whole in the buffer.
int reader_read_across(InputReader& reader, void* dest, std::uint16_t n);

// Both passes take every record through here, and nearly every record lies whole in
// the buffer: that case is a plain copy, inline, and with the fixed size of a record
// form the compiler moves it without a library call. (Out of line, the call was a
// fifth of the pre-scan's instructions.)
// Bytes delivered (1..n; fewer only at the end of the input), or -1 when none is left.
inline int reader_read(InputReader& reader, void* dest, std::uint16_t n) {
    reader.record_pos = reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr);
    if (n > 0 && n <= reader.buffer_end - reader.read_ptr) {
        std::memcpy(dest, reader.buffer + reader.read_ptr, n);
        reader.read_ptr += n;
        return n;
    }
    return reader_read_across(reader, dest, n);
}
// The reading steps that unpack records by the million take them where they lie:
// reader_peek shows the next n bytes when all of them are buffered (nullptr when
// not, and then reader_read or reader_read_line takes them across the refill, or
// finds the end), and reader_skip then reads them, as reader_read would have: the
// pointer stays valid until the reader is next called. reader_buffered tells how
// many bytes a peek can show.
inline std::size_t reader_buffered(const InputReader& reader) { return reader.buffer_end - reader.read_ptr; }
inline const char* reader_peek(const InputReader& reader, std::size_t n) {
    return n <= reader_buffered(reader) ? reader.buffer + reader.read_ptr : nullptr;
}
// n no more than reader_peek just showed.
inline void reader_skip(InputReader& reader, std::size_t n) {
    reader.record_pos = reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr);
    reader.read_ptr += n;
}
// reader_peek and reader_skip at once: the next n bytes, read; or nullptr, nothing read.
inline const char* reader_take(InputReader& reader, std::size_t n) {
    const char* const bytes = reader_peek(reader, n);
    if (bytes != nullptr) reader_skip(reader, n);
    return bytes;
}
// Characters stored (0 for an empty line), or -1 at the end of the input; dest (n
// bytes) is always terminated; CR and LF are never stored.
int reader_read_line(InputReader& reader, char* dest, std::uint16_t n);
void reader_seek(InputReader& reader, std::int64_t offset);
// Back to the start of the capture, for the second pass.
void reader_rewind(InputReader& reader);
// The file offset of the next byte the reader delivers.
inline std::int64_t reader_offset(const InputReader& reader) {
    return reader.buffer_pos + static_cast<std::int64_t>(reader.read_ptr);
}
// Bytes delivered since the start of the capture.
std::int64_t reader_delivered(const InputReader& reader);
// 0, or the error code of a failed read: the input then looked as if it ended, and
// the run must not pass that off as the end of the capture.
int reader_error(const InputReader& reader);
// Writes "oswlog: cannot read the capture: <reason>" to standard error; returns 1,
// the exit code of the run.
int report_read_error(int code);

// ===== Following a capture as it arrives =====
// A followed capture is read once: the bytes of the pre-scan's learning window are
// kept in memory and handed out again after the rewind, then reading goes on from
// the handle, so a pipe needs no copy and memory stays bounded by the window. At the
// end of a regular file the reader waits for the file to grow (like tail -f); a file
// that is truncated, or replaced under its name, is reported on standard error and
// read again from its start. A pipe, or any other kind of file, ends when it ends.
// SIGINT and SIGTERM end the input (see set_signals_end_input).
struct ReaderFollow {
    const char* name = nullptr;  // the capture file's name, by which a replacement is seen; nullptr for standard input
    std::size_t tape_limit = 0;  // the most bytes the learning window keeps; the window ends when they are full
    std::vector<char> tape;      // the bytes read from the handle while learning, in order
    std::size_t replayed = 0;    // tape bytes handed out again since the rewind
    std::int64_t resume_pos = 0; // file offset of the handle after the last byte on the tape
    bool learning = false;       // before the rewind: every byte read is kept
    bool replaying = false;      // after the rewind, until the tape is handed out
    bool watch_growth = false;   // a regular file: its end is waited at, not taken as the end
};
// Makes the reader follow its handle from now on, learning first; the record lives
// as long as the reader reads.
void reader_follow(InputReader& reader, ReaderFollow& follow);

// ===== Output writer =====
// Texts use LF alone; each LF goes out as the output's line end (set from the command
// line for every run). Output to any handle but standard error is buffered, and
// written out before a tone, when the process ends, and before anything goes to
// standard error when the two lead to the same file (for standard output) or always
// (for another handle). Results: 0 when every write was complete (or went into the
// buffer), else 1. A full buffer is written by a thread
// of its own while the program goes on (never while lines are buffered one by one);
// a failure of that write is told by the next write that waits for it, and at the
// latest by output_flush.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 256 * 1024;
enum class LineEnd : std::uint8_t { lf, crlf };
// The line end of every handle from now on; CR LF until set.
void set_line_end(LineEnd line_end);
int write_text(std::uint16_t handle, Text text);
// For a log that is read while it grows: every finished line goes out before the
// input waits for more, so a line is readable as soon as the program has nothing
// left to do but wait, and a backlog goes out in large writes; off until set.
void set_line_buffered(bool on);
// A text from outside the program (a line of the capture, a file name) in its shown
// form, whatever its length.
int write_shown(std::uint16_t handle, Text text);
// To standard output, and to standard error as well when the two are different files;
// there the text follows "oswlog: ", so that it is known whose message it is.
int show_message(Text text);
// Writes out whatever is buffered. 0, or 1 when some of it could not be written.
int output_flush();
// Waits until the full buffers handed to the background writer are written, without
// writing what still waits in the buffer: for a look at a file that is still being
// written. 0, or 1 when one of them could not be written.
int output_settle();

// Direct lines: a line written straight into the output buffer, for the log's
// lines, which come by the million. output_reserve gives room for up to
// DIRECT_LINE_LIMIT bytes of the handle's output (everything written before it
// stays in order before it); the caller writes its text there, with LF as the line
// end as in every text, and hands it back with output_commit(one past its last
// byte), which turns each LF into the output's line end. Nothing else may write in
// between. output_commit returns 0, or 1 when a write it needed failed.
constexpr std::size_t DIRECT_LINE_LIMIT = 512;
char* output_reserve(std::uint16_t handle);
int output_commit(char* end);
// output_commit for a line whose one LF is its last byte, as the caller knows: no
// search for the LFs.
int output_commit_line(char* end);

// ===== Captured output =====
// A decoder that works ahead on a thread of its own writes into a capture instead of
// the output: the bytes as they would go out (line ends made), in runs by handle,
// and its tones, all in their order, for the program's thread to put out later with
// output_replay. A capture that runs out of room says so and is then only good for
// throwing away.
constexpr std::uint16_t CAPTURE_TONE = 0xFFFF;  // a segment that is a tone, not bytes
struct CaptureSegment {
    std::uint16_t handle;      // whose bytes, or CAPTURE_TONE
    std::uint16_t frequency;   // the tone's, for a tone
    std::uint16_t hundredths;
    std::uint32_t start;       // the segment's first byte in bytes; it ends where the next one starts
};
constexpr std::size_t CAPTURE_SEGMENT_LIMIT = 4096;
struct OutputCapture {
    char* bytes = nullptr;        // the caller's room, capacity bytes
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t segment_count = 0;
    bool overflow = false;  // something did not fit: the capture is incomplete
    bool discard = false;   // everything is dropped as it is written
    CaptureSegment segments[CAPTURE_SEGMENT_LIMIT];
};
// Empties the capture (its room and setting kept).
void capture_clear(OutputCapture& capture);
// From now on this thread's output (texts, direct lines, tones) goes into capture;
// nullptr sends it to the output again.
void output_capture(OutputCapture* capture);
// Puts the capture's bytes and tones out in their order, as if written now; the
// bytes of a large run go out straight from the capture. 0, or 1 when a write failed.
int output_replay(const OutputCapture& capture);
// While on, bytes for standard error wait in a small buffer of their own and go out
// a buffer at a time, if standard error leads to another file than standard output
// (where both lead to one file, their order shows, and nothing waits). For the
// decoding of a capture that is not followed live, whose alerts would otherwise cost
// a write a bell. Off writes what waits, as do output_flush and the end on a signal.
void output_hold_errors(bool on);
// output_hold_errors for a scope, when on.
class HeldErrors {
public:
    explicit HeldErrors(bool on) : on_(on) {
        if (on_) output_hold_errors(true);
    }
    ~HeldErrors() {
        if (on_) output_hold_errors(false);
    }
    HeldErrors(const HeldErrors&) = delete;
    HeldErrors& operator=(const HeldErrors&) = delete;

private:
    bool on_;
};

// ===== Worker threads =====
struct WorkerThread;
// Runs body(context) on a thread of its own that takes none of the signals that end
// the program (those stay with the program's thread). nullptr when no thread could
// be made: the caller then does the work itself.
WorkerThread* start_worker(void (*body)(void*), void* context);
// Waits until the worker's body has returned, and frees the worker.
void join_worker(WorkerThread* worker);
// The processors this process may run on; at least 1.
unsigned processor_count();
// For the program's thread while workers run: a signal that ends the program, caught
// since the last check, ends it here, as a refill of the program's own reader would.
void act_on_end_signal();

constexpr std::size_t PRINT_BUFFER_SIZE = 256;

template <typename... Args>
int print_to(std::uint16_t handle, Text format, const Args&... args) {
    char work[PRINT_BUFFER_SIZE];
    format_into(work, sizeof work, format, args...);
    return write_text(handle, Text(static_cast<const char*>(work)));
}

template <typename... Args>
int show_formatted(Text format, const Args&... args) {
    char work[PRINT_BUFFER_SIZE];
    format_into(work, sizeof work, format, args...);
    return show_message(Text(static_cast<const char*>(work)));
}

// The former name of output_flush, kept only until the tests outside this folder
// call output_flush; nothing in the program uses it.
inline void platform_flush() { output_flush(); }

// ===== Tones =====
// Sounds the frequency (Hz) for the duration (hundredths of a second) where a PC
// speaker device is available and accepts it; where none does, returns at once.
void tone(std::uint16_t frequency, std::uint16_t hundredths);

// ===== Process =====
// Start-up: records the arguments, checks memory and makes SIGINT, SIGTERM and SIGHUP
// end the run with every finished line written out. Reads no input. Returns 0, or an
// exit code to end with.
int platform_start(int argc, char** argv);
// Makes standard input ready to be read twice, once the options say a capture is to
// be read: refuses a standard input that cannot be read (closed, a directory) and a
// standard output that is the capture's own file, and copies a pipe into an unnamed
// temporary file (in $TMPDIR, else /tmp) that then serves as standard input. 0, or 1
// after a message on standard error.
int platform_prepare_input();
// Opens a capture named on the command line so that it can be read twice, as
// platform_prepare_input does for standard input: a file that cannot be opened, a
// directory and the file that standard output goes to are refused; a pipe or FIFO
// is copied into an unnamed temporary file. 0 and the handle stored (dos_close it
// after the run); or 1 after "oswlog: NAME: reason" on standard error.
int open_capture(Text name, std::uint16_t* handle);
// The same checks for a capture that is followed, read once as it arrives: a pipe is
// read as it stands, not copied. 0, or 1 after a message on standard error.
int platform_prepare_follow_input();
// open_capture for a capture that is followed: a pipe or FIFO is read as it stands,
// not copied.
int open_follow_capture(Text name, std::uint16_t* handle);
// While a capture is followed, SIGINT and SIGTERM end its input instead of the
// process: the reader then delivers what it holds and reports the end, and the run
// ends as at the end of a capture. A second such signal ends the process at once.
void set_signals_end_input(bool on);
// Wipes the program's texts, flushes output and ends the process with code & 0xFF.
// Inside call_until_exit, it ends only the step being called.
[[noreturn]] void exit_program(int code);
// Calls step(context) and returns its result. A fatal error inside it ends the step
// instead of the process: exit_program then returns here with its code as the
// result. The output written so far stays.
int call_until_exit(int (*step)(const void* context), const void* context);

// ===== Test seams =====
// Thrown by exit_program instead of ending the process while a test has bound handles.
struct ProgramExit {
    int code;
};
// Binds handles 0, 1 and 2 to the given descriptors and sets the command tail and the
// program directory (cut at 127 characters and at the directory's capacity; a null
// tail or directory keeps the real one: the arguments given to platform_start, the
// running program's directory); exit_program then throws ProgramExit.
void platform_bind_for_test(int fd_in, int fd_out, int fd_err, const char* command_tail, const char* directory);
// Replaces the tone by a call of hook (no wait). nullptr restores the real tone.
void platform_set_tone_hook(void (*hook)(std::uint16_t frequency, std::uint16_t hundredths));
// Returns the platform's state (buffers, the redirection test) to its start value.
void platform_reset_state();
