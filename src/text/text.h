// Text toolkit: the scrambled text store, character classes, string routines and
// the formatter. Everything the other folders call lives behind this header.
#pragma once

#include <cstddef>
#include <cstdint>

// ===== Scrambled text store =====
//
// A stored text of n characters occupies n + 2 bytes:
//
//   byte 0      header 0x80..0x9F; its low five bits are the XOR of the low five
//               bits of the n stored bytes
//   bytes 1..n  the stored bytes, none of them 0
//   byte n + 1  zero
//
// Each stored byte is the plain byte plus a key from a small linear congruential
// keystream (the key itself when that sum would be 0). The texts are scrambled by
// the compiler, so their wording never appears plain in the program file, and each
// is made plain in place the first time a routine reads it.

namespace text_store {
constexpr std::uint16_t SEED = 0x6D2B;
constexpr std::uint16_t MULTIPLIER = 0x0F4D;
constexpr std::uint16_t ADDEND = 0x3A37;
constexpr std::uint16_t MODULUS = 251;
}  // namespace text_store

// N is the size of the plain literal, its terminator included.
template <std::size_t N>
struct StoredText {
    char bytes[N + 1];
};

template <std::size_t N>
consteval StoredText<N> scramble_text(const char (&plain)[N]) {
    StoredText<N> out{};
    constexpr std::size_t n = N - 1;
    if constexpr (n == 0) {
        out.bytes[0] = 0;  // the empty text cannot be scrambled: it stays plain
        out.bytes[1] = 0;
    } else {
        std::uint16_t state = text_store::SEED;
        unsigned check = 0;
        for (std::size_t i = 0; i < n; ++i) {
            state = static_cast<std::uint16_t>(state * text_store::MULTIPLIER + text_store::ADDEND);
            const unsigned key = state % text_store::MODULUS;
            unsigned stored = (static_cast<unsigned char>(plain[i]) + key) & 0xFF;
            if (stored == 0) stored = key;
            out.bytes[i + 1] = static_cast<char>(stored);
            check ^= stored;
        }
        out.bytes[0] = static_cast<char>(0x80 | (check & 0x1F));
        out.bytes[n + 1] = 0;
    }
    return out;
}

// Every stored text lives in one section of writable storage, so that the program
// can wipe them all before it ends. Use as:
//     STORED_TEXT auto msg_title = scramble_text("...");
#define STORED_TEXT __attribute__((section("oswlog_texts"), used)) constinit

// Makes a stored text plain in place (once; later calls find it plain) and returns
// it. Only stored texts may be passed: never a text read from outside.
char* descramble_text(char* text);

// Makes every stored text plain at once: threads that share the texts must find
// them plain, since a text made plain in place while another thread reads it would
// be read half made.
void text_store_make_plain();
// Makes the digit table plain for direct indexing; called once at start-up.
void text_store_prepare();

// Overwrites every stored text; called just before the process ends.
void text_store_wipe();

// ===== Text arguments =====
//
// A routine that takes a text takes a Text: a stored text (made plain on first use),
// a plain text (a work buffer, a line read from outside, a literal; never
// descrambled), or a single character (the character 0 stands for the empty text).
class Text {
public:
    constexpr Text() = default;
    constexpr Text(const char* plain) : plain_(plain) {}
    constexpr Text(char c) : one_{c, 0}, is_char_(true) {}
    template <std::size_t N>
    constexpr Text(StoredText<N>& stored) : stored_(stored.bytes) {}
    static constexpr Text stored(char* bytes) {
        Text t;
        t.stored_ = bytes;
        return t;
    }

    // The plain text; valid while this Text lives. Inline: a stored text is made
    // plain on its first use only, and every later use is this one test of its
    // first byte, which a plain text never has in the header range. (Log lines read
    // a few stored texts each; the call was a twentieth of a busy run.)
    const char* str() const {
        if (is_char_) return one_;
        if (stored_ != nullptr) {
            const auto first = static_cast<unsigned char>(stored_[0]);
            return first >= 0x80 && first <= 0x9F ? descramble_text(stored_) : stored_;
        }
        return plain_ != nullptr ? plain_ : "";
    }
    constexpr bool is_char() const { return is_char_; }
    constexpr char character() const { return one_[0]; }
    constexpr bool is_stored() const { return stored_ != nullptr; }

private:
    const char* plain_ = nullptr;
    char* stored_ = nullptr;
    char one_[2] = {0, 0};
    bool is_char_ = false;
};

// ===== Character classes =====
constexpr std::uint8_t CC_UPPER = 0x01;
constexpr std::uint8_t CC_LOWER = 0x02;
constexpr std::uint8_t CC_DIGIT = 0x04;
constexpr std::uint8_t CC_SPACE = 0x08;
constexpr std::uint8_t CC_PUNCT = 0x10;
constexpr std::uint8_t CC_CONTROL = 0x20;
constexpr std::uint8_t CC_BLANK = 0x40;
constexpr std::uint8_t CC_HEX = 0x80;

extern const std::uint8_t char_class[256];

inline bool char_is(char c, std::uint8_t bits) {
    return (char_class[static_cast<unsigned char>(c)] & bits) != 0;
}

// ===== String routines =====
// Writers take the capacity of their destination (terminator included) and cut a
// longer result there; they never write past it.

std::size_t text_length(Text text);
void text_copy(char* dest, std::size_t cap, Text source);
void text_append(char* dest, std::size_t cap, Text source);
// Copies up to n characters, stopping at the source's end; dest needs n + 1 bytes.
void text_copy_n(char* dest, Text source, std::size_t n);
// 0 when the n bytes are equal, 1 or -1 by the first differing byte (unsigned).
// Exactly n bytes are compared: both must be readable that far.
int text_compare_n(const char* a, Text b, std::size_t n);
// Position of the first occurrence, or nullptr. An empty sought text is never found;
// the sought character 0 finds the terminator.
const char* text_find(const char* text, Text sought);
char* text_find(char* text, Text sought);
// Inserts at pos; room is the number of bytes available from pos on (terminator
// included). An insertion that does not fit is cut so the text stays terminated.
void text_insert(char* pos, std::size_t room, Text inserted);
// Number of replacements made; the text never grows past cap.
int text_replace_all(char* text, std::size_t cap, Text sought, Text replacement);
void text_upper(char* text);
const char* skip_blanks(const char* text);
char* skip_blanks(char* text);
void strip_leading_blanks(char* text);
void strip_trailing_blanks(char* text);
// First non-blank character at or after pos, or nullptr when that is the terminator.
const char* word_start(const char* pos);
// Last character of the word that starts at pos.
const char* word_end(const char* pos);
int word_count(const char* text);
// 0 and the n-th word (from 1) copied into dest (cut at cap); 1 when there are
// fewer than n words (dest untouched). n <= 0: 0 and an empty dest.
int word_copy(const char* text, int n, char* dest, std::size_t cap);
// 0 on success, 1 on overflow (more than four significant digits; end not written),
// 2 when there is no digit.
int parse_hex(const char* text, const char** end, std::uint16_t* value);
// 0 on success, 1 when the number exceeds 65535 (end not written), 2 when there is
// no digit.
int parse_decimal(const char* text, const char** end, std::uint16_t* value);

// ===== Text from outside =====
//
// Text from a capture, a fleet-map file or a file name is shown with every control
// character but tab written visibly, so that it cannot drive a terminal: ^@ to ^_
// for 00h to 1Fh, ^? for DEL, and \x80 to \x9F for the bytes that some terminals
// take as C1 controls. Every other byte stands for itself.
constexpr std::size_t SHOWN_CHAR_LIMIT = 4;  // the longest form of one character
// Room for the shown form of a text that fits size bytes, terminator included.
constexpr std::size_t shown_size(std::size_t size) { return (size - 1) * SHOWN_CHAR_LIMIT + 1; }
// The shown form of c in form (not terminated); its length, 1 to 4.
std::size_t show_char(char c, char (&form)[SHOWN_CHAR_LIMIT]);

// ===== Formatter =====
//
// Directives: %[0][width|*][,][.[precision]]letter, letters b i l u x (numbers),
// s (text or character; a shown argument in its shown form), f (a plain text at an
// address, copied unchanged),
// p (plural suffix after the latest number), %% (one '%'). An upper-case letter
// pads on the right. Each directive takes one argument.

struct FmtArg {
    enum Kind : std::uint8_t { NUMBER16, NUMBER32, NUMBER64, TEXT, SHOWN, FAR };
    Kind kind = NUMBER16;
    std::int64_t number = 0;
    Text text;
    const char* far = nullptr;
};

constexpr FmtArg arg_u16(std::uint16_t v) { return FmtArg{FmtArg::NUMBER16, v, Text(), nullptr}; }
constexpr FmtArg arg_i32(std::int32_t v) { return FmtArg{FmtArg::NUMBER32, v, Text(), nullptr}; }
constexpr FmtArg arg_i64(std::int64_t v) { return FmtArg{FmtArg::NUMBER64, v, Text(), nullptr}; }
constexpr FmtArg arg_text(Text t) { return FmtArg{FmtArg::TEXT, 0, t, nullptr}; }
constexpr FmtArg arg_char(char c) { return FmtArg{FmtArg::TEXT, 0, Text(c), nullptr}; }
// A text from outside the program, for s: written in its shown form.
constexpr FmtArg arg_shown(Text t) { return FmtArg{FmtArg::SHOWN, 0, t, nullptr}; }
constexpr FmtArg arg_far(const char* p) { return FmtArg{FmtArg::FAR, 0, Text(), p}; }

// Number of bytes written, the terminator included; the output is cut at cap.
std::size_t format_text(char* out, std::size_t cap, Text format, const FmtArg* args, std::size_t count);

template <typename... Args>
std::size_t format_into(char* out, std::size_t cap, Text format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return format_text(out, cap, format, nullptr, 0);
    } else {
        const FmtArg list[] = {args...};
        return format_text(out, cap, format, list, sizeof...(Args));
    }
}

// Conversions; out needs 7, 6, 12, 21, 17 and 5 bytes respectively.
void int_to_text(std::int16_t value, char* out);
void unsigned_to_text(std::uint16_t value, char* out);
void long_to_text(std::int32_t value, char* out);
void wide_to_text(std::int64_t value, char* out);
void bin_to_text(std::uint16_t value, char* out);
void hex_to_text(std::uint16_t value, char* out);
// 0 on success, 1 when out of range or overflowing, 2 when there is no digit.
int parse_signed(const char* text, const char** end, std::int16_t* value);

// A short run of text in a few moves of fixed size, the last ones overlapping: the
// texts of a field or a message are a few dozen bytes, and the compiler's copy of a
// length it cannot know is a string instruction that costs more than such a copy.
inline char* copy_run(char* out, const char* text, std::size_t n) {
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) __builtin_memcpy(out + i, text + i, 16);
        __builtin_memcpy(out + n - 16, text + n - 16, 16);
    } else if (n >= 8) {
        __builtin_memcpy(out, text, 8);
        __builtin_memcpy(out + n - 8, text + n - 8, 8);
    } else if (n >= 4) {
        __builtin_memcpy(out, text, 4);
        __builtin_memcpy(out + n - 4, text + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
    }
    return out + n;
}

// ===== Structured lines =====
//
// One line of JSON or of CSV, built in a fixed buffer before it is written. The
// buffer holds the longest line the program makes (a header with a whole fleet-map
// line, every byte of it escaped); a longer one is cut and marked cut, never spilled.
// Every value taken from the capture or a file goes through an escaping writer, and
// the escapes are ASCII, so a line is valid UTF-8 whatever the bytes were.

constexpr std::size_t STRUCT_LINE_SIZE = 8192;

struct StructLine {
    char text[STRUCT_LINE_SIZE];
    std::size_t used = 0;  // characters in text; text[used] is the zero
    bool cut = false;      // something did not fit
    bool first = true;     // no member or column written yet at this level
};

void line_reset(StructLine& line);
void line_put(StructLine& line, const char* text, std::size_t n);
void line_put(StructLine& line, Text text);
// A JSON string: the quotes, and each byte that JSON or UTF-8 cannot take as it
// stands written as \u00XX (a byte above 0x7F stands for the character of its value).
void json_string(StructLine& line, const char* text, std::size_t n);
void json_string(StructLine& line, Text text);
// ",\"key\":" (no comma before the first member of an object).
void json_key(StructLine& line, Text key);
// The key with "_dec" after it.
void json_key_dec(StructLine& line, Text key);
void json_number(StructLine& line, std::int64_t value);
// The raw writers under the ones above, for a caller that has made sure of the room
// (6 n + 2 bytes for a string, 20 for a number): they return the end of what they
// wrote and write no zero.
char* json_string_at(char* out, const char* text, std::size_t n);
char* json_number_at(char* out, std::uint64_t value);
// "00" to "99", for numbers written two digits at a time.
struct DecimalPairs {
    char pairs[100][2];
};
constexpr DecimalPairs make_decimal_pairs() {
    DecimalPairs table{};
    for (int i = 0; i < 100; ++i) {
        table.pairs[i][0] = static_cast<char>('0' + i / 10);
        table.pairs[i][1] = static_cast<char>('0' + i % 10);
    }
    return table;
}
inline constexpr DecimalPairs decimal_pairs = make_decimal_pairs();
// json_number_at in line for the values of a message's fields, which are mostly
// below 100000 (IDs, channels, status numbers): a call costs more than their digits.
inline char* json_small_number_at(char* out, std::uint32_t value) {
    if (value >= 100000) return json_number_at(out, value);
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100) {
        __builtin_memcpy(out, decimal_pairs.pairs[value], 2);
        return out + 2;
    }
    if (value >= 10000) {
        *out++ = static_cast<char>('0' + value / 10000);
        value %= 10000;
    } else if (value < 1000) {
        *out = static_cast<char>('0' + value / 100);
        __builtin_memcpy(out + 1, decimal_pairs.pairs[value % 100], 2);
        return out + 3;
    }
    __builtin_memcpy(out, decimal_pairs.pairs[value / 100], 2);
    __builtin_memcpy(out + 2, decimal_pairs.pairs[value % 100], 2);
    return out + 4;
}
// How many bytes from the start of text need no JSON escape (n when none does).
std::size_t json_plain_length(const char* text, std::size_t n);
// A string of exactly digits upper-case hexadecimal digits (at most 4).
void json_hex(StructLine& line, std::uint16_t value, int digits);
// A member whose key is written already quoted with its colon ("\"name\":"), n
// characters: the fast way for the keys a program knows.
void json_member(StructLine& line, const char* key, std::size_t n);
// The same for a key known while compiling: a structured run writes millions, so
// this one is copied in place.
template <std::size_t N>
inline void json_member(StructLine& line, const char (&key)[N]) {
    if (line.used + N + 1 >= STRUCT_LINE_SIZE) {
        json_member(line, key, N - 1);
        return;
    }
    char* out = line.text + line.used;
    if (!line.first) *out++ = ',';
    line.first = false;
    __builtin_memcpy(out, key, N - 1);
    out[N - 1] = 0;
    line.used = static_cast<std::size_t>(out + N - 1 - line.text);
}
void json_bool(StructLine& line, bool value);
void json_null(StructLine& line);
// Opens an object or an array: its first member then takes no comma.
void json_open(StructLine& line, char bracket);
void json_close(StructLine& line, char bracket);
// One CSV field, comma first unless it is the first of the row; quoted (RFC 4180)
// when it holds a comma, a quote, a CR or LF, or a leading or trailing blank.
void csv_field(StructLine& line, const char* text, std::size_t n);
void csv_field(StructLine& line, Text text);
// A field always in quotes (a text that nearly always holds a comma), and one known
// to hold nothing that needs them (digits, names): the fast ways of a CSV row.
void csv_quoted(StructLine& line, const char* text, std::size_t n);
void csv_plain(StructLine& line, const char* text, std::size_t n);
void csv_number(StructLine& line, std::int64_t value);
// The raw writers of one CSV field, without its comma, for a caller that has made
// sure of the room (2 n + 2 bytes): they return the end and write no zero.
char* csv_field_at(char* out, const char* text, std::size_t n);
char* csv_quoted_at(char* out, const char* text, std::size_t n);
// csv_field_at for a text known to hold no quote, CR or LF (one that needs no JSON
// escape): only a comma or a blank at either end asks for the quotes.
char* csv_plain_field_at(char* out, const char* text, std::size_t n);
