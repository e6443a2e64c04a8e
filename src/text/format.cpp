// The formatter and the number conversions.
//
// format_text runs several times for every line of the log, so it makes one pass
// over the format, writes straight into the caller's buffer and allocates nothing.
// The digits of a number are counted first and then written in place, backwards
// from the end of their run; only a number that must be cut at the capacity, or
// one with a precision or grouping, goes through a small work area of at most 20
// digits. Zeros from a precision, the decimal point, the commas of grouping and the
// fill are counted rather than built, and go out in place as the digits are
// copied. That keeps the work area small however large a width or precision a
// format asks for: the output is simply cut at its capacity, and formatting stops
// there.
#include <bit>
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

// The widest width or precision a directive may give; a larger number gives none.
constexpr std::uint32_t WIDTH_LIMIT = 32767;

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

// The number of digits each of the routines above writes for value.
std::size_t decimal_count(std::uint64_t value) {
    if (value < 10) return 1;
    if (value < 100) return 2;
    if (value < 1000) return 3;
    if (value < 10000) return 4;
    if (value < 100000) return 5;
    std::size_t n = 6;
    // 10^19 is the last power of ten below 2^64, so the loop stops before it would wrap.
    for (std::uint64_t power = 1000000; n < 20 && value >= power; power *= 10) ++n;
    return n;
}

std::size_t binary_count(std::uint16_t value) {
    return value > 1 ? static_cast<std::size_t>(std::bit_width(value)) : 1;
}

std::size_t hex_count(std::uint16_t value) {
    return value >= 0x1000 ? 4 : value >= 0x100 ? 3 : value >= 0x10 ? 2 : 1;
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
    std::size_t room() const { return limit - pos; }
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
        if (n == 0) return;  // the usual case: the value already fills its width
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
// and the grouping commas, with the fill to the width. write_digits(end) writes the
// count digits backwards so that the last one ends just before end.
//
// With precision P the digit run is at least P + 1 long (zeros in front), the point
// stands before its last P digits, and the integer part ahead of it (length I)
// takes a comma before every group of three counted from its right end. The fill
// of a lower-case letter stands in front of the sign too.
template <typename WriteDigits>
void put_number(Output& out, const Directive& d, bool negative, std::size_t count, WriteDigits write_digits) {
    const char fill_char = d.zero_fill ? '0' : ' ';
    char work[DIGIT_WORK_SIZE];
    char* const work_end = work + sizeof work;
    if (d.precision <= 0 && !d.group) {
        // Nearly every number in the log: its digits are written straight into the
        // output, or through the work area when they have to be cut.
        const std::size_t fill = fill_count(d, (negative ? 1 : 0) + count);
        if (!d.right_pad) out.fill(fill_char, fill);
        if (negative) out.put('-');
        if (count <= out.room()) {
            write_digits(out.buf + out.pos + count);
            out.pos += count;
        } else {
            write_digits(work_end);
            out.put_run(work_end - count, count);
        }
        if (d.right_pad) out.fill(fill_char, fill);
        return;
    }
    write_digits(work_end);
    const char* const digits = work_end - count;
    const std::size_t p = d.precision > 0 ? static_cast<std::size_t>(d.precision) : 0;
    const std::size_t total = p > 0 && count < p + 1 ? p + 1 : count;
    const std::size_t zeros = total - count;
    const std::size_t integer = total - p;  // at least 1
    const std::size_t commas = d.group ? (integer - 1) / 3 : 0;
    const std::size_t n = (negative ? 1 : 0) + total + (p > 0 ? 1 : 0) + commas;
    const std::size_t fill = fill_count(d, n);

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

// The text goes out as one run, cut at the capacity; a fill that no longer fits is
// cut to nothing.
void put_text(Output& out, const Directive& d, const char* s, std::size_t n) {
    const char fill_char = d.zero_fill ? '0' : ' ';
    if (!d.right_pad) out.fill(fill_char, fill_count(d, n));
    out.put_run(s, n);
    if (d.right_pad) out.fill(fill_char, fill_count(d, n));
}

// A text from outside in its shown form, cut at the capacity like any text (a cut
// form is a few printable characters); the fill counts the shown length.
void put_shown(Output& out, const Directive& d, const char* s) {
    char form[SHOWN_CHAR_LIMIT];
    std::size_t n = 0;
    for (const char* p = s; *p != 0; ++p) n += show_char(*p, form);
    const char fill_char = d.zero_fill ? '0' : ' ';
    if (!d.right_pad) out.fill(fill_char, fill_count(d, n));
    for (const char* p = s; *p != 0 && !out.full(); ++p) out.put_run(form, show_char(*p, form));
    if (d.right_pad) out.fill(fill_char, fill_count(d, n));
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
    // The arguments not yet taken: [next_arg, args_end).
    const FmtArg* next_arg = args;
    const FmtArg* const args_end = args != nullptr ? args + count : nullptr;
    auto take = [&]() -> const FmtArg* { return next_arg < args_end ? next_arg++ : nullptr; };
    // Singular only right after a number printed as exactly "1".
    bool singular = false;
    char character = 0;  // the text of a character argument

    while (*f != 0 && !out.full()) {
        if (*f != '%') {
            // The text up to the next directive, found by the library's scan and
            // copied in one piece (cut at the capacity): the log's handler lines have
            // runs of twenty to forty characters, which a loop over the characters
            // takes five times as long to copy.
            const char* const directive = std::strchr(f, '%');
            const std::size_t n = directive != nullptr ? static_cast<std::size_t>(directive - f) : std::strlen(f);
            out.put_run(f, n);
            f += n;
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
                // A width beyond 16 bits signed counts as none. The value only grows
                // digit by digit, so once past the limit it stays there.
                std::uint32_t w = 0;
                for (; char_is(*f, CC_DIGIT); ++f) {
                    if (w <= WIDTH_LIMIT) w = w * 10 + static_cast<std::uint32_t>(*f - '0');
                }
                d.width = w <= WIDTH_LIMIT ? static_cast<std::int16_t>(w) : 0;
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

        // A text directive leaves its text here for the one put_text below: with a
        // single call the compiler builds it in, and the output position stays in
        // a register.
        const char* shown = nullptr;
        std::size_t shown_length = 0;
        // Only the digit run "1" is singular, whatever the radix.
        switch (letter) {
        case 'x': {
            const std::uint16_t v = word_of(take());
            singular = v == 1;
            put_number(out, d, false, hex_count(v), [v](char* end) { hex_digit_run(v, end); });
            break;
        }
        case 'u': {
            const std::uint16_t v = word_of(take());
            singular = v == 1;
            put_number(out, d, false, decimal_count(v), [v](char* end) { decimal_digits(v, end); });
            break;
        }
        case 'b': {
            const std::uint16_t v = word_of(take());
            singular = v == 1;
            put_number(out, d, false, binary_count(v), [v](char* end) { binary_digits(v, end); });
            break;
        }
        case 'i':
        case 'l': {
            const std::int64_t v = letter == 'i' ? static_cast<std::int16_t>(word_of(take())) : long_of(take());
            const std::uint64_t magnitude = magnitude_of(v);
            singular = v == 1;
            put_number(out, d, v < 0, decimal_count(magnitude),
                       [magnitude](char* end) { decimal_digits(magnitude, end); });
            break;
        }
        case 's': {
            const FmtArg* arg = take();
            if (arg != nullptr && arg->kind == FmtArg::SHOWN) {
                put_shown(out, d, arg->text.str());
            } else if (arg != nullptr && arg->kind == FmtArg::TEXT && arg->text.is_char()) {
                // A character needs no look-up; the character 0 is the empty text.
                character = arg->text.character();
                shown = &character;
                shown_length = character != 0 ? 1 : 0;
            } else {
                shown = arg != nullptr && arg->kind == FmtArg::TEXT ? arg->text.str() : "";
                shown_length = std::strlen(shown);
            }
            break;
        }
        case 'f': {
            const FmtArg* arg = take();
            // Copied as it stands: a far text is never made plain.
            shown = arg != nullptr && arg->kind == FmtArg::FAR && arg->far != nullptr ? arg->far : "";
            shown_length = std::strlen(shown);
            break;
        }
        case 'p': {
            const char* suffix = plural_suffix(d.width, singular);
            out.put_run(suffix, std::strlen(suffix));
            break;
        }
        default:
            shown = "?";
            shown_length = 1;
            break;
        }
        if (shown != nullptr) put_text(out, d, shown, shown_length);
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
