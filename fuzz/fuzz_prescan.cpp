// The pre-scan shared out among threads in chunks of a few records, against the
// pre-scan on one thread over the same capture: what it learns, the tones it sounds
// and where it leaves the reader must be the same. Chunks that short put a chunk
// border inside every pattern the fuzzer makes, and between the patterns that end
// the pass early. A text capture's chunks start where three usual lines come
// before a fourth, so it makes as many chunks as its lines or fewer.
//
// Input layout: [form][threads][chunk records][capture...]
//   form % 4        4-byte, 6-byte, three-token text, fixed-column text
//   threads         2 + value % 7
//   chunk records   1 + value % 16
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include "fuzz_support.h"
#include "input/input.h"
#include "platform/platform.h"

namespace {

int tones;
void count_tone(std::uint16_t, std::uint16_t) { ++tones; }

struct Scan {
    PrescanResult learned;
    int tones;
    std::int64_t delivered;
    std::uint32_t chunks;
};

// The reader's buffer lives outside the stack, as the program's does.
InputReader reader;

Scan scan(int in, const Options& options) {
    lseek(in, 0, SEEK_SET);
    reader_init(reader, HANDLE_STDIN);
    tones = 0;
    PrescanSharing sharing;
    const PrescanResult learned = prescan_capture(reader, options, HANDLE_STDOUT, &sharing);
    return {learned, tones, reader_delivered(reader), sharing.chunks};
}

bool same(const PrescanResult& a, const PrescanResult& b) {
    return a.system_id == b.system_id && a.system_id_conflict == b.system_id_conflict &&
           a.other_system_id == b.other_system_id && a.saw_320_30b == b.saw_320_30b && a.kind_mask == b.kind_mask;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    Options options;
    options.six_byte = data[0] % 4 == 1;
    options.text = data[0] % 4 >= 2;
    options.alt_text = data[0] % 4 == 3;
    const std::uint16_t threads = static_cast<std::uint16_t>(2 + data[1] % 7);
    const std::uint32_t chunk_records = 1 + data[2] % 16;

    const int in = fuzz_file_with(data + 3, size - 3);
    const int out = fuzz_file_with(nullptr, 0);
    platform_bind_for_test(in, out, out, "", fuzz_directory().c_str());
    platform_reset_state();
    platform_set_tone_hook(count_tone);
    options.threads = 1;
    const Scan expected = scan(in, options);
    options.threads = threads;
    options.prescan_chunk_records = chunk_records;
    const Scan got = scan(in, options);
    platform_set_tone_hook(nullptr);
    output_flush();
    // Nothing is written by either pass without the offsets option.
    const off_t written = lseek(out, 0, SEEK_END);
    close(in);
    close(out);

    const std::size_t records = (size - 3) / (options.text ? 11 : options.six_byte ? SIX_BYTE_RECORD : FOUR_BYTE_RECORD);
    const std::uint32_t chunks = records > chunk_records ? static_cast<std::uint32_t>((records + chunk_records - 1) / chunk_records) : 0;
    const bool chunks_right = options.text ? got.chunks <= chunks + 1 : got.chunks == chunks;
    if (expected.chunks != 0 || !chunks_right || !same(got.learned, expected.learned) ||
        got.tones != expected.tones || got.delivered != expected.delivered || written != 0) {
        std::fprintf(stderr, "fuzz_prescan: the pre-scan shared out differs from the pre-scan on one thread\n");
        __builtin_trap();
    }
    return 0;
}
