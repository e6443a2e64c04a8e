// The output writer. Every LF goes out as CR LF, as the log has always been read
// on machines that want both. Standard output is buffered in one fixed block and
// written out before anything goes to another handle, before a tone waits and
// before the process ends, so that on a shared terminal the two streams interleave
// exactly as unbuffered writes would.
#include <cstring>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

// One whole dos_write always fits after a flush.
constexpr std::size_t OUTPUT_BUFFER_SIZE = 64 * 1024;
static_assert(OUTPUT_BUFFER_SIZE > 0xFFFF, "a 16-bit write must fit in the empty buffer");

char output_buffer[OUTPUT_BUFFER_SIZE];
std::size_t output_used;  // bytes waiting in output_buffer
bool output_lost;         // some of standard output could not be written

// -1 until show_message first looks; then 1 when standard output and standard
// error are different files, else 0.
int output_redirected = -1;

constexpr char line_end[] = "\r\n";

// A descriptor that cannot be examined counts as a file of its own, so a message
// still goes wherever it can.
int test_redirection() {
    struct stat out_info;
    struct stat err_info;
    if (fstat(platform_fd(HANDLE_STDOUT), &out_info) != 0) return 1;
    if (fstat(platform_fd(HANDLE_STDERR), &err_info) != 0) return 1;
    return out_info.st_dev == err_info.st_dev && out_info.st_ino == err_info.st_ino ? 0 : 1;
}

// Writes n bytes to the handle in 16-bit pieces; 1 when any write fell short.
int write_bytes(std::uint16_t handle, const char* data, std::size_t n) {
    int failed = 0;
    while (n > 0) {
        const auto piece = static_cast<std::uint16_t>(n < 0xFFFF ? n : 0xFFFF);
        if (dos_write(handle, data, piece) != piece) failed = 1;
        data += piece;
        n -= piece;
    }
    return failed;
}

// The text split at each LF: each piece goes to handle 1, and to handle 2 as well
// when both is set, each LF as CR LF after it.
int write_pieces(const char* text, bool both) {
    int failed = 0;
    const char* end = text + std::strlen(text);
    while (text < end) {
        const char* lf = find_byte(text, static_cast<std::size_t>(end - text), '\n');
        const char* piece_end = lf != nullptr ? lf : end;
        const auto length = static_cast<std::size_t>(piece_end - text);
        if (length > 0) {
            failed |= write_bytes(HANDLE_STDOUT, text, length);
            if (both) failed |= write_bytes(HANDLE_STDERR, text, length);
        }
        if (lf == nullptr) break;
        failed |= write_bytes(HANDLE_STDOUT, line_end, 2);
        if (both) failed |= write_bytes(HANDLE_STDERR, line_end, 2);
        text = lf + 1;
    }
    return failed;
}

}  // namespace

bool stdout_put(const void* data, std::size_t n) {
    bool ok = true;
    if (n > OUTPUT_BUFFER_SIZE - output_used) ok = stdout_flush();
    if (n > OUTPUT_BUFFER_SIZE - output_used) return false;  // cannot happen for a 16-bit count
    std::memcpy(output_buffer + output_used, data, n);
    output_used += n;
    return ok;
}

bool stdout_flush() {
    if (output_used == 0) return true;
    const bool ok = platform_write_all(platform_fd(HANDLE_STDOUT), output_buffer, output_used);
    output_used = 0;  // bytes that could not go out are not tried again
    if (!ok) output_lost = true;
    return ok;
}

bool stdout_lost() { return output_lost; }

void writer_reset_state() {
    output_used = 0;
    output_lost = false;
    output_redirected = -1;
}

void platform_flush() {
    stdout_flush();
}

// Every log line comes through here, so standard output has two shortcuts. Both
// copy straight into the buffer only when no piece could have caused a flush, so
// the bytes, their order and the result are those of the piecewise writes.
int write_text(std::uint16_t handle, Text text) {
    const char* plain = text.str();
    if (handle == HANDLE_STDOUT) {
        // A log line: its one LF ends it, and a single search finds both.
        const char* lf = std::strchr(plain, '\n');
        if (lf != nullptr && lf[1] == 0) {
            const auto piece = static_cast<std::size_t>(lf - plain);
            if (piece + 2 <= OUTPUT_BUFFER_SIZE - output_used) {
                char* out = output_buffer + output_used;
                std::memcpy(out, plain, piece);
                out[piece] = '\r';
                out[piece + 1] = '\n';
                output_used += piece + 2;
                return 0;
            }
        }
    }
    int failed = 0;
    const char* end = plain + std::strlen(plain);
    const auto length = static_cast<std::size_t>(end - plain);
    // Any other text that fits the free room even if each character were an LF.
    if (handle == HANDLE_STDOUT && length <= (OUTPUT_BUFFER_SIZE - output_used) / 2) {
        char* out = output_buffer + output_used;
        while (plain < end) {
            const char* lf = static_cast<const char*>(std::memchr(plain, '\n', static_cast<std::size_t>(end - plain)));
            const char* piece_end = lf != nullptr ? lf : end;
            const auto piece = static_cast<std::size_t>(piece_end - plain);
            std::memcpy(out, plain, piece);
            out += piece;
            if (lf == nullptr) break;
            out[0] = '\r';
            out[1] = '\n';
            out += 2;
            plain = lf + 1;
        }
        output_used = static_cast<std::size_t>(out - output_buffer);
        return 0;
    }
    while (plain < end) {
        const char* lf = find_byte(plain, static_cast<std::size_t>(end - plain), '\n');
        const char* piece_end = lf != nullptr ? lf : end;
        if (piece_end > plain) failed |= write_bytes(handle, plain, static_cast<std::size_t>(piece_end - plain));
        if (lf == nullptr) break;
        failed |= write_bytes(handle, line_end, 2);
        plain = lf + 1;
    }
    return failed;
}

int show_message(Text text) {
    if (output_redirected == -1) output_redirected = test_redirection();
    return write_pieces(text.str(), output_redirected == 1);
}
