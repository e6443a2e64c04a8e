// The formatter with arbitrary formats against typed arguments, into a buffer of
// arbitrary size: it must never read past its format or a text argument, never write
// past the buffer, and always end the output with its terminator.
//
// Input layout: [capacity][argument count][per argument: kind, 8 value bytes][format...]
// A text argument is the value's bytes up to the first 0, in an allocation of its
// own, so that reading past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "text/text.h"

namespace {

STORED_TEXT auto stored_argument = scramble_text("a stored text");

std::unique_ptr<char[]> exact_copy(const std::uint8_t* data, std::size_t n) {
    const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, n));
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(zero - data) : n;
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), data, length);
    copy[length] = 0;
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    text_store_prepare();
    const std::size_t cap = data[0] + 1u;
    const std::size_t count = data[1] % 9;
    std::size_t pos = 2;
    std::vector<FmtArg> args;
    std::vector<std::unique_ptr<char[]>> texts;
    for (std::size_t i = 0; i < count && pos + 9 <= size; ++i, pos += 9) {
        std::int64_t value;
        std::memcpy(&value, data + pos + 1, sizeof value);
        switch (data[pos] % 8) {
            case 0: args.push_back(arg_u16(static_cast<std::uint16_t>(value))); break;
            case 1: args.push_back(arg_i32(static_cast<std::int32_t>(value))); break;
            case 2: args.push_back(arg_i64(value)); break;
            case 3: args.push_back(arg_char(static_cast<char>(value))); break;
            case 4:
                texts.push_back(exact_copy(data + pos + 1, 8));
                args.push_back(arg_text(static_cast<const char*>(texts.back().get())));
                break;
            case 5:
                texts.push_back(exact_copy(data + pos + 1, 8));
                args.push_back(arg_far(texts.back().get()));
                break;
            case 6:
                texts.push_back(exact_copy(data + pos + 1, 8));
                args.push_back(arg_shown(static_cast<const char*>(texts.back().get())));
                break;
            default: args.push_back(arg_text(stored_argument)); break;
        }
    }
    // The format runs to the end of the input, cut at its first 0.
    const std::unique_ptr<char[]> format = exact_copy(data + pos, size - pos);
    const std::unique_ptr<char[]> out(new char[cap]);
    const std::size_t written =
        format_text(out.get(), cap, static_cast<const char*>(format.get()), args.data(), args.size());
    if (written == 0 || written > cap || out[written - 1] != 0) __builtin_trap();
    return 0;
}
