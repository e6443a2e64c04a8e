// The formatter with arbitrary formats against typed arguments, into a buffer of
// arbitrary size: it must never write past the buffer and always terminate it.
//
// Input layout: [capacity][argument count][per argument: kind, 8 value bytes][format...]
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    text_store_prepare();
    const std::size_t cap = data[0] + 1u;
    const std::size_t count = data[1] % 9;
    std::size_t pos = 2;
    std::vector<FmtArg> args;
    static const char far_text[] = "far text";
    for (std::size_t i = 0; i < count && pos + 9 <= size; ++i, pos += 9) {
        std::int64_t value;
        std::memcpy(&value, data + pos + 1, sizeof value);
        switch (data[pos] % 6) {
            case 0: args.push_back(arg_u16(static_cast<std::uint16_t>(value))); break;
            case 1: args.push_back(arg_i32(static_cast<std::int32_t>(value))); break;
            case 2: args.push_back(arg_i64(value)); break;
            case 3: args.push_back(arg_char(static_cast<char>(value))); break;
            case 4: args.push_back(arg_text("a text argument")); break;
            default: args.push_back(arg_far(far_text)); break;
        }
    }
    const std::string format(reinterpret_cast<const char*>(data + pos), size - pos);
    const std::unique_ptr<char[]> out(new char[cap]);
    const std::size_t written = format_text(out.get(), cap, format.c_str(), args.data(), args.size());
    if (written > cap || std::memchr(out.get(), 0, cap) == nullptr) __builtin_trap();
    return 0;
}
