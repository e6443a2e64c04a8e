// The formatter and the number conversions.
//
// format_text runs for every line of the log, so it makes one pass over the format,
// writes straight into the caller's buffer and allocates nothing. A number is turned
// into at most 20 digits in a small work area; zeros from a precision, the decimal
// point, the commas of grouping and the fill are counted rather than built, and go
// out in place as the digits are copied. That keeps the work area small however
// large a width or precision a format asks for: the output is simply cut at its
// capacity, and formatting stops there.
#include <cstring>

#include "text/text.h"

namespace {

// Digit characters for the values 0 to 15; upper case, as the log shows hex.
// Made plain at start-up so that hex_to_text can index it directly.
STORED_TEXT auto hex_digits = scramble_text("0123456789ABCDEF");
// The p directive ends a plural with one, two or all three of these characters.
STORED_TEXT auto plural_suffix_text = scramble_text("ies");

// Longest digit run: 20 decimal digits of a 64-bit magnitude, or 16 binary digits.
constexpr std::size_t DIGIT_WORK_SIZE = 24;

// Each writes the digits of value backwards so that the last one ends just before
// end, and returns the first. Every one writes at least one digit.
char* decimal_digits(std::uint64_t value, char* end) {
    char* p = end;
    if (value <= 0xFFFFFFFFu) {
        // Most numbers fit 32 bits, whose division is cheaper.
        auto v = static_cast<std::uint32_t>(value);
        do {
            *--p = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        return p;
    }
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}

char* binary_digits(std::uint16_t value, char* end) {
    char* p = end;
    do {
        *--p = static_cast<char>('0' + (value & 1));
        value = static_cast<std::uint16_t>(value >> 1);
    } while (value != 0);
    return p;
}

char* hex_digit_run(std::uint16_t value, char* end) {
    char* p = end;
    do {
        *--p = hex_digits.bytes[value & 0xF];
        value = static_cast<std::uint16_t>(value >> 4);
    } while (value != 0);
    return p;
}

// Copies the digits [first, end) after an optional '-' into out, terminated.
void store_digits(char* out, bool negative, const char* first, const char* end) {
    if (negative) *out++ = '-';
    const auto n = static_cast<std::size_t>(end - first);
    std::memcpy(out, first, n);
    out[n] = 0;
}

std::uint64_t magnitude_of(std::int64_t value) {
    // Negated in unsigned arithmetic, so the most negative value has a magnitude too.
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// The caller's buffer: limit is the last index a character may take, so the
// terminator always fits.
struct Output {
    char* buf;
    std::size_t pos;
    std::size_t limit;

    bool full() const { return pos >= limit; }
    void put(char c) {
        if (pos < limit) buf[pos++] = c;
    }
    void put_run(const char* s, std::size_t n) {
        if (n > limit - pos) n = limit - pos;
        std::memcpy(buf + pos, s, n);
        pos += n;
    }
    void fill(char c, std::size_t n) {
        if (n > limit - pos) n = limit - pos;
        std::memset(buf + pos, c, n);
        pos += n;
    }
};

// The flags of one directive.
struct Directive {
    bool zero_fill;
    bool right_pad;         // upper-case letter: fill goes after the text
    bool group;             // thousands grouping
    std::int16_t width;
    std::int16_t precision; // digits after the decimal point; 0 for none
};

std::size_t fill_count(const Directive& d, std::size_t n) {
    return d.width > 0 && static_cast<std::size_t>(d.width) > n ? static_cast<std::size_t>(d.width) - n : 0;
}

// Writes a number: its sign, the digits, the zeros a precision asks for, the point
// and the grouping commas, with the fill to the width.
//
// With precision P the digit run is at least P + 1 long (zeros in front), the point
// stands before its last P digits, and the integer part ahead of it (length I)
// takes a comma before every group of three counted from its right end. The fill
// of a lower-case letter stands in front of the sign too.
void put_number(Output& out, const Directive& d, bool negative, const char* digits, std::size_t count) {
    const std::size_t p = d.precision > 0 ? static_cast<std::size_t>(d.precision) : 0;
    const std::size_t total = p > 0 && count < p + 1 ? p + 1 : count;
    const std::size_t zeros = total - count;
    const std::size_t integer = total - p;  // at least 1
    const std::size_t commas = d.group ? (integer - 1) / 3 : 0;
    const std::size_t n = (negative ? 1 : 0) + total + (p > 0 ? 1 : 0) + commas;
    const std::size_t fill = fill_count(d, n);
    const char fill_char = d.zero_fill ? '0' : ' ';

    if (!d.right_pad) out.fill(fill_char, fill);
    if (negative) out.put('-');
    for (std::size_t j = 0; j < total; ++j) {
        if (commas != 0 && j > 0 && j < integer && (integer - j) % 3 == 0) out.put(',');
        if (p > 0 && j == integer) out.put('.');
        out.put(j < zeros ? '0' : digits[j - zeros]);
        // A precision may ask for thousands of zeros: stop once nothing more fits.
        if (out.full()) return;
    }
    if (d.right_pad) out.fill(fill_char, fill);
}

void put_text(Output& out, const Directive& d, const char* s) {
    if (!d.right_pad) {
        if (d.width > 0) out.fill(d.zero_fill ? '0' : ' ', fill_count(d, std::strlen(s)));
        for (; *s != 0 && !out.full(); ++s) out.put(*s);
        return;
    }
    std::size_t n = 0;
    for (; s[n] != 0 && !out.full(); ++n) out.put(s[n]);
    out.fill(d.zero_fill ? '0' : ' ', fill_count(d, n));
}

bool is_number(const FmtArg* arg) {
    return arg != nullptr &&
           (arg->kind == FmtArg::NUMBER16 || arg->kind == FmtArg::NUMBER32 || arg->kind == FmtArg::NUMBER64);
}

// The low 16 bits of a number argument; anything else counts as 0.
std::uint16_t word_of(const FmtArg* arg) {
    return is_number(arg) ? static_cast<std::uint16_t>(arg->number & 0xFFFF) : 0;
}

// The value %l prints: 32 bits signed, 64 bits signed, or a 16-bit word unsigned.
std::int64_t long_of(const FmtArg* arg) {
    if (!is_number(arg)) return 0;
    switch (arg->kind) {
    case FmtArg::NUMBER32: return static_cast<std::int32_t>(arg->number);
    case FmtArg::NUMBER64: return arg->number;
    default: return arg->number & 0xFFFF;
    }
}

// The suffix the p directive writes for its width, after a number that was
// exactly 1 (singular) or anything else.
const char* plural_suffix(std::int16_t width, bool singular) {
    if (singular) return width == 3 ? "y" : "";
    const char* ies = Text(plural_suffix_text).str();
    switch (width) {
    case 1: return ies + 2;
    case 2: return ies + 1;
    case 3: return ies;
    case 4:
    case 6: return "es";
    case 5: return "s";
    default: return "";  // 0, negative, or wider than any suffix
    }
}

}  // namespace

void text_store_prepare() {
    descramble_text(hex_digits.bytes);
}

std::size_t format_text(char* out_buf, std::size_t cap, Text format, const FmtArg* args, std::size_t count) {
    if (cap == 0) return 0;
    Output out{out_buf, 0, cap - 1};
    const char* f = format.str();
    std::size_t next_arg = 0;
    auto take = [&]() -> const FmtArg* {
        return args != nullptr && next_arg < count ? &args[next_arg++] : nullptr;
    };
    // Singular only right after a number printed as exactly "1".
    bool singular = false;

    while (*f != 0 && !out.full()) {
        if (*f != '%') {
            const char* run = f;
            while (*f != 0 && *f != '%') ++f;
            out.put_run(run, static_cast<std::size_t>(f - run));
            continue;
        }
        ++f;
        if (*f == '%') {
            out.put('%');
            ++f;
            continue;
        }

        Directive d{false, false, false, 0, 0};
        for (;;) {
            if (char_is(*f, CC_DIGIT)) {
                d.zero_fill = *f == '0';
                const char* end = nullptr;
                std::int16_t w = 0;
                // A width beyond 16 bits signed counts as none.
                d.width = parse_signed(f, &end, &w) == 0 ? w : 0;
                while (char_is(*f, CC_DIGIT)) ++f;
            }
            if (*f == '*') {
                d.width = static_cast<std::int16_t>(word_of(take()));
                ++f;
            }
            if (*f == ',') {
                d.group = true;
                ++f;
                continue;
            }
            if (*f == '.') {
                d.precision = d.width > 1 ? d.width : 1;
                ++f;
                continue;
            }
            break;
        }
        // The number before the point is the width, the one after it the precision.
        if (d.precision != 0) {
            const std::int16_t t = d.width;
            d.width = d.precision;
            d.precision = t;
        }
        char letter = *f;
        if (letter == 0) break;  // the format ends inside a directive
        ++f;
        if (char_is(letter, CC_UPPER)) {
            d.right_pad = true;
            letter = static_cast<char>(letter + 32);
        }

        char work[DIGIT_WORK_SIZE];
        char* const end = work + sizeof work;
        const char* digits = nullptr;
        bool negative = false;
        switch (letter) {
        case 'b': digits = binary_digits(word_of(take()), end); break;
        case 'x': digits = hex_digit_run(word_of(take()), end); break;
        case 'u': digits = decimal_digits(word_of(take()), end); break;
        case 'i': {
            const auto v = static_cast<std::int16_t>(word_of(take()));
            negative = v < 0;
            digits = decimal_digits(magnitude_of(v), end);
            break;
        }
        case 'l': {
            const std::int64_t v = long_of(take());
            negative = v < 0;
            digits = decimal_digits(magnitude_of(v), end);
            break;
        }
        case 's': {
            const FmtArg* arg = take();
            put_text(out, d, arg != nullptr && arg->kind == FmtArg::TEXT ? arg->text.str() : "");
            break;
        }
        case 'f': {
            const FmtArg* arg = take();
            // Copied as it stands: a far text is never made plain.
            put_text(out, d, arg != nullptr && arg->kind == FmtArg::FAR && arg->far != nullptr ? arg->far : "");
            break;
        }
        case 'p': {
            const char* suffix = plural_suffix(d.width, singular);
            out.put_run(suffix, std::strlen(suffix));
            break;
        }
        default: put_text(out, d, "?"); break;
        }
        if (digits != nullptr) {
            const auto n = static_cast<std::size_t>(end - digits);
            singular = !negative && n == 1 && digits[0] == '1';
            put_number(out, d, negative, digits, n);
        }
    }
    out.buf[out.pos] = 0;
    return out.pos + 1;
}

void int_to_text(std::int16_t value, char* out) {
    char work[DIGIT_WORK_SIZE];
    char* const end = work + sizeof work;
    store_digits(out, value < 0, decimal_digits(magnitude_of(value), end), end);
}

void unsigned_to_text(std::uint16_t value, char* out) {
    char work[DIGIT_WORK_SIZE];
    char* const end = work + sizeof work;
    store_digits(out, false, decimal_digits(value, end), end);
}

void long_to_text(std::int32_t value, char* out) {
    char work[DIGIT_WORK_SIZE];
    char* const end = work + sizeof work;
    store_digits(out, value < 0, decimal_digits(magnitude_of(value), end), end);
}

void wide_to_text(std::int64_t value, char* out) {
    char work[DIGIT_WORK_SIZE];
    char* const end = work + sizeof work;
    store_digits(out, value < 0, decimal_digits(magnitude_of(value), end), end);
}

void bin_to_text(std::uint16_t value, char* out) {
    char work[DIGIT_WORK_SIZE];
    char* const end = work + sizeof work;
    store_digits(out, false, binary_digits(value, end), end);
}

void hex_to_text(std::uint16_t value, char* out) {
    char work[DIGIT_WORK_SIZE];
    char* const end = work + sizeof work;
    store_digits(out, false, hex_digit_run(value, end), end);
}

int parse_signed(const char* text, const char** end, std::int16_t* value) {
    *value = 0;
    const char* p = skip_blanks(text);
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint16_t magnitude = 0;
    const int result = parse_decimal(p, end, &magnitude);
    if (result != 0) return result;
    if (magnitude > (negative ? 32768u : 32767u)) return 1;
    *value = static_cast<std::int16_t>(negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude));
    return 0;
}
