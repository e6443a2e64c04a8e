// Platform layer over Linux: file handles, the buffered input reader, the output
// writer, tones and the process itself. Only this folder sees POSIX.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

// ===== Handles and file calls =====
constexpr std::uint16_t HANDLE_STDIN = 0;
constexpr std::uint16_t HANDLE_STDOUT = 1;
constexpr std::uint16_t HANDLE_STDERR = 2;

// 0 and the handle stored; or an error code (never 0), nothing stored.
int dos_open(Text name, int mode, std::uint16_t* handle);
// 0, or an error code.
int dos_close(std::uint16_t handle);
// Bytes read; 0 at the end of the file and on failure.
std::uint16_t dos_read(std::uint16_t handle, void* buffer, std::uint16_t count);
// Bytes written; 0 on failure.
std::uint16_t dos_write(std::uint16_t handle, const void* buffer, std::uint16_t count);
// 0, or an error code. Positions from the start of the file.
int dos_seek(std::uint16_t handle, std::int64_t offset);
// 1 when the handle is a file (or a pipe), 0 when it is a character device.
int handle_is_file(std::uint16_t handle);
// Characters stored (0 for an empty line), or -1 at the end of the file with nothing
// read. CR is dropped; a line of n - 1 characters or more is cut there.
int dos_read_line(std::uint16_t handle, char* buffer, std::uint16_t n);
// The arguments after the program name, joined by single spaces, at most 127
// characters; out needs 128 bytes.
void read_command_tail(char* out);
// The directory of the running program file, ending with '/'. 0, or an error code
// (out then holds what could be found, possibly empty).
constexpr std::size_t PATH_BUFFER_SIZE = 4096;
int program_directory(char* out, std::size_t cap);

// Overlap-safe copy, and a byte search (nullptr when absent; n = 0 finds nothing).
void move_bytes(const void* source, void* dest, std::size_t n);
const char* find_byte(const char* start, std::size_t n, char value);

// ===== Buffered input reader =====
constexpr std::uint16_t READER_BUFFER_SIZE = 1024;

struct InputReader {
    std::uint16_t handle;     // the handle read from
    std::int64_t buffer_pos;  // file offset of buffer[0]
    std::int64_t record_pos;  // file offset of the first byte of the latest record or line
    std::uint16_t buffer_end; // one past the last valid byte
    std::uint16_t read_ptr;   // the next byte to deliver
    char buffer[READER_BUFFER_SIZE];
};

void reader_init(InputReader& reader, std::uint16_t handle);
// Bytes delivered (1..n; fewer only at the end of the input), or -1 when none is left.
int reader_read(InputReader& reader, void* dest, std::uint16_t n);
// Characters stored (0 for an empty line), or -1 at the end of the input; dest (n
// bytes) is always terminated; CR and LF are never stored.
int reader_read_line(InputReader& reader, char* dest, std::uint16_t n);
void reader_seek(InputReader& reader, std::int64_t offset);

// ===== Output writer =====
// Each LF goes out as CR LF. Results: 0 when every write was complete, else 1.
int write_text(std::uint16_t handle, Text text);
// To standard output, and to standard error as well when the two are different files.
int show_message(Text text);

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

// Writes out whatever standard output holds buffered.
void platform_flush();

// ===== Tones =====
// Sounds the frequency (Hz) for the duration (hundredths of a second) where a PC
// speaker device is available; waits either way.
void tone(std::uint16_t frequency, std::uint16_t hundredths);

// ===== Process =====
// Start-up: records the arguments, makes standard input readable twice (copying a
// pipe into a temporary file), checks memory. Returns 0, or an exit code to end with.
int platform_start(int argc, char** argv);
// Wipes the program's texts, flushes output and ends the process with code & 0xFF.
[[noreturn]] void exit_program(int code);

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
