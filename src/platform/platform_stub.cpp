// STUB: replaced by the platform layer.
#include "platform/platform.h"
#include <cstdlib>
#include <cstring>
// Answers platform calls with fixed results and does no file, console or speaker work. An open
// returns 2 without setting the handle, and reads give no bytes, while writes report their full
// count although nothing goes out. No state is kept between calls, so their order does not matter.
int dos_open(Text, int, std::uint16_t*) { return 2; }
int dos_close(std::uint16_t) { return 0; }
std::uint16_t dos_read(std::uint16_t, void*, std::uint16_t) { return 0; }
std::uint16_t dos_write(std::uint16_t, const void*, std::uint16_t c) { return c; }
int dos_seek(std::uint16_t, std::int64_t) { return 0; }
int handle_is_file(std::uint16_t) { return 1; }
// The terminator is stored even though -1 is returned, so the buffer holds an empty string.
int dos_read_line(std::uint16_t, char* b, std::uint16_t) { b[0] = 0; return -1; }
void read_command_tail(char* out) { out[0] = 0; }
int program_directory(char* out, std::size_t) { out[0] = 0; return 1; }
// memmove, because source and destination may overlap.
void move_bytes(const void* s, void* d, std::size_t n) { std::memmove(d, s, n); }
const char* find_byte(const char* s, std::size_t n, char v) { return static_cast<const char*>(std::memchr(s, v, n)); }
// Equal pointers leave the buffer empty.
void reader_init(InputReader& r, std::uint16_t h) { r.handle = h; r.buffer_pos = 0; r.read_ptr = r.buffer_end = 0; }
int reader_read(InputReader&, void*, std::uint16_t) { return -1; }
int reader_read_line(InputReader&, char* d, std::uint16_t) { d[0] = 0; return -1; }
void reader_seek(InputReader&, std::int64_t) {}
int write_text(std::uint16_t, Text) { return 0; }
int show_message(Text) { return 0; }
void platform_flush() {}
void tone(std::uint16_t, std::uint16_t) {}
int platform_start(int, char**) { return 0; }
// Keeps the low byte: 256 exits as 0, -1 as 255.
void exit_program(int code) { std::exit(code & 0xFF); }
void platform_bind_for_test(int, int, int, const char*, const char*) {}
void platform_set_tone_hook(void (*)(std::uint16_t, std::uint16_t)) {}
void platform_reset_state() {}
