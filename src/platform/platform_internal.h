// What the platform files share among themselves; nothing outside this folder
// includes it.
#pragma once

#include <cstddef>
#include <cstdint>

// The descriptor behind a handle: handles 0, 1 and 2 are bound (to descriptors 0, 1
// and 2 unless a test or the start-up copy of standard input rebinds them); every
// other handle is the descriptor itself.
int platform_fd(std::uint16_t handle);
void platform_bind_handle(std::uint16_t handle, int fd);

// Drops what was read ahead of the reader on standard input.
void read_ahead_reset();

// Writes all n bytes, going on after short writes and interruptions. True when
// every byte went out.
bool platform_write_all(int fd, const void* data, std::size_t n);

// Writer state: standard output's buffer and the redirection test.
// Queues bytes for standard output; false when a flush this needed failed.
bool stdout_put(const void* data, std::size_t n);
// False when the buffered bytes could not all be written (they are dropped).
bool stdout_flush();
// True once any part of standard output could not be written.
bool stdout_lost();
// Drops whatever is buffered, and forgets the redirection test.
void writer_reset_state();

// Closes the speaker device, so the next tone looks for one again.
void speaker_reset_state();
