// What the platform files share among themselves; nothing outside this folder
// includes it. The files call one another in one direction only:
//   workers  ->  process, tone, reader  ->  writer  ->  files
#pragma once

#include <cstddef>
#include <cstdint>

// ===== files.cpp =====
// The descriptor behind a handle: handles 0, 1 and 2 are bound (to descriptors 0, 1
// and 2 unless a test or the copy of a piped standard input rebinds them); every
// other handle is the descriptor itself.
int platform_fd(std::uint16_t handle);
void platform_bind_handle(std::uint16_t handle, int fd);

// open() that never hands out descriptors 0, 1 or 2: with a standard descriptor
// closed the kernel would give its number to the new file, and the program would
// then write its log or its messages into that file. The descriptor, or -1 with
// errno set.
int open_above_standard(const char* path, int flags, unsigned mode = 0);
// The same for a descriptor already open: moved above 2 when it is below.
int move_above_standard(int fd);

// Writes all n bytes, going on after short writes and interruptions. True when
// every byte went out; errno then tells why not.
bool platform_write_all(int fd, const void* data, std::size_t n);

// The waits of a followed capture. True when the handle has bytes to read, or has
// come to its end, within timeout_ms; false after the time, or a signal.
bool wait_readable(std::uint16_t handle, int timeout_ms);
// Sleeps for ms, or less when a signal comes.
void pause_briefly(int ms);
// 1 when the handle is a regular file, else 0.
int handle_is_regular(std::uint16_t handle);
// What became of a followed regular file since it was read to its end: still the
// same, cut below where the handle stands, or another file now under its name.
enum class FileChange { none, truncated, replaced };
FileChange file_change(std::uint16_t handle, const char* name);
// Opens the file now under name in place of the handle's, at its start. 0, or an
// error code; the handle is left as it was then.
int reopen_in_place(std::uint16_t handle, const char* name);

// ===== writer.cpp =====
// True once any buffered output could not be written.
bool output_lost();
// The input is about to wait for more of a growing capture: with lines buffered for
// a log read while it grows, the finished lines go out now.
void output_before_input_wait();
// Drops whatever is buffered, and forgets the line end and the redirection test.
void writer_reset_state();

// Catches SIGINT, SIGTERM and SIGHUP: the next check below then writes out every
// whole line buffered and ends the process by the same signal. A second such signal
// ends it at once.
void catch_end_signals();
// Where the program can stop: acts on a signal caught since the last check.
void check_end_signal();
// True once a signal that ends the input of a followed capture has come.
bool input_end_signalled();

// Bytes that a capture holds, put out as if written now: a large run of the
// buffered handle straight from where it lies, after what waits; anything else as
// any text is. False when a write failed.
bool output_write_run(std::uint16_t handle, const char* data, std::size_t n);
// True when standard error leads to another file than the handle: the order of
// writes between the two then shows nowhere.
bool output_errors_apart(std::uint16_t handle);
// Records the tone when this thread's output is captured (true), so that it
// sounds when the capture is put out; false when it is to sound now.
bool capture_tone(std::uint16_t frequency, std::uint16_t hundredths);

// ===== tone.cpp =====
// Closes the speaker device, so the next tone looks for one again.
void speaker_reset_state();
