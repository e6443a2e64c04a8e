// floor: reads 4-byte capture records from standard input and prints each one's raw
// form "CCC S IIII" with CR LF, decoding nothing. Its time is the least any decoder
// can take to read the capture and write a line per word: the benchmark's floor.
//
// Record: flag word then ID, little-endian. Flag bits 15..6 are the command, bit 5 the
// group flag; the other bits are printed as they fall (not examined).
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::size_t INPUT_SIZE = 1 << 20;
constexpr std::size_t LINE_SIZE = 12;  // "CCC S IIII\r\n"
constexpr std::size_t OUTPUT_SIZE = 4 << 20;

unsigned char input[INPUT_SIZE];
char output[OUTPUT_SIZE];

const char HEX_DIGITS[] = "0123456789ABCDEF";

// 0, or 1 when the write came back short.
int write_out(std::size_t n) { return std::fwrite(output, 1, n, stdout) == n ? 0 : 1; }

}  // namespace

int main() {
    std::size_t used = 0;
    std::size_t carried = 0;  // bytes of a record begun at the end of the previous read
    int failed = 0;
    for (;;) {
        std::size_t n = std::fread(input + carried, 1, INPUT_SIZE - carried, stdin);
        if (n == 0) break;
        std::size_t end = carried + n;
        std::size_t whole = end - end % 4;
        for (std::size_t i = 0; i < whole; i += 4) {
            if (used + LINE_SIZE > OUTPUT_SIZE) {
                failed |= write_out(used);
                used = 0;
            }
            unsigned flags = static_cast<unsigned>(input[i] | (input[i + 1] << 8));
            unsigned id = static_cast<unsigned>(input[i + 2] | (input[i + 3] << 8));
            unsigned cmd = flags >> 6;
            char* at = output + used;
            at[0] = HEX_DIGITS[(cmd >> 8) & 0xF];
            at[1] = HEX_DIGITS[(cmd >> 4) & 0xF];
            at[2] = HEX_DIGITS[cmd & 0xF];
            at[3] = ' ';
            at[4] = (flags & 0x20) != 0 ? 'G' : 'I';
            at[5] = ' ';
            at[6] = HEX_DIGITS[(id >> 12) & 0xF];
            at[7] = HEX_DIGITS[(id >> 8) & 0xF];
            at[8] = HEX_DIGITS[(id >> 4) & 0xF];
            at[9] = HEX_DIGITS[id & 0xF];
            at[10] = '\r';
            at[11] = '\n';
            used += LINE_SIZE;
        }
        // A partial last record is dropped, as the decoder drops it.
        carried = end - whole;
        for (std::size_t k = 0; k < carried; ++k) input[k] = input[whole + k];
    }
    failed |= write_out(used);
    if (std::fflush(stdout) != 0) failed = 1;
    if (std::ferror(stdin) != 0 || failed != 0) {
        std::fputs("floor: reading standard input or writing standard output failed\n", stderr);
        return 1;
    }
    return 0;
}
