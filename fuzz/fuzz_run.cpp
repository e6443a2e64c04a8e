// A whole run on a capture given as bytes, in every input form, with an arbitrary
// option tail and fleet map.
//
// Input layout: [form][tail length][tail][map length][map][capture...]
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const char* const forms[] = {"", "-6", "-T", "-A", "-T -ECHO", "-A -ECHO", "-Q", "-6 -Q", "-T -Q", "-RAW10"};
    std::string tail = forms[data[0] % (sizeof forms / sizeof forms[0])];
    std::size_t pos = 1;
    const std::size_t tail_length = data[pos++] % 32;
    if (pos + tail_length > size) return 0;
    tail.append(" ");
    tail.append(reinterpret_cast<const char*>(data + pos), tail_length);
    pos += tail_length;
    if (pos >= size) return 0;
    const std::size_t map_length = data[pos++];
    if (pos + map_length > size) return 0;
    fuzz_write_fleet_map(data + pos, map_length);
    pos += map_length;
    const int code = fuzz_run(data + pos, size - pos, tail);
    if (code != 0 && code != 1) __builtin_trap();
    return 0;
}
