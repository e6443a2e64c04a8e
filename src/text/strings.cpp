// Character classes and the string routines every parser and printer builds on.
//
// Texts arrive as Text (stored texts are made plain on first read, characters stand
// for one-character texts) or, where a routine edits in place, as a plain work buffer.
// Every writer is told how much room it has and cuts there, because many of the texts
// it copies come from the capture or the fleet-map file and may be any length.
#include <cstring>

#include "text/text.h"

// The classes of all 256 byte values; bytes from 80h up have none, so text from a
// foreign code page never passes for letters, digits or blanks.
const std::uint8_t char_class[256] = {
    // 00h: control; 09h to 0Dh are white space too
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x28, 0x28, 0x28, 0x28, 0x28, 0x20, 0x20,
    // 10h: control
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    // 20h: the space, then punctuation
    0x48, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
    // 30h: '0' to '9', then punctuation
    0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
    // 40h: '@', 'A' to 'F' (hex), 'G' to 'O'
    0x10, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    // 50h: 'P' to 'Z', then punctuation
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x10, 0x10, 0x10, 0x10, 0x10,
    // 60h: '`', 'a' to 'f' (hex), 'g' to 'o'
    0x10, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02,
    // 70h: 'p' to 'z', punctuation, DEL
    0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x10, 0x10, 0x10, 0x10, 0x20,
    // 80h to FFh: none
};

std::size_t text_length(Text text) {
    return std::strlen(text.str());
}

void text_copy(char* dest, std::size_t cap, Text source) {
    if (cap == 0) return;
    const char* s = source.str();
    std::size_t i = 0;
    // Byte by byte from the front, so a copy towards the start of the same
    // buffer is safe.
    for (; i + 1 < cap && s[i] != 0; ++i) dest[i] = s[i];
    dest[i] = 0;
}

void text_append(char* dest, std::size_t cap, Text source) {
    const char* end = static_cast<const char*>(std::memchr(dest, 0, cap));
    // A destination with no terminator inside its capacity is already full.
    if (end == nullptr) return;
    const std::size_t used = static_cast<std::size_t>(end - dest);
    text_copy(dest + used, cap - used, source);
}

void text_copy_n(char* dest, Text source, std::size_t n) {
    const char* s = source.str();
    std::size_t i = 0;
    for (; i < n && s[i] != 0; ++i) dest[i] = s[i];
    dest[i] = 0;
}

int text_compare_n(const char* a, Text b, std::size_t n) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b.str());
    for (std::size_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i]) return pa[i] > pb[i] ? 1 : -1;
    }
    return 0;
}

const char* text_find(const char* text, Text sought) {
    if (sought.is_char()) {
        // strchr compares before it tests for the end, so the character 0 finds the
        // terminator, as callers that seek the end of a text expect.
        return std::strchr(text, sought.character());
    }
    const char* s = sought.str();
    if (s[0] == 0) return nullptr;
    return std::strstr(text, s);
}

char* text_find(char* text, Text sought) {
    return const_cast<char*>(text_find(static_cast<const char*>(text), sought));
}

void text_insert(char* pos, std::size_t room, Text inserted) {
    if (room == 0) return;
    const char* ins = inserted.str();
    const std::size_t k = std::strlen(ins);
    if (k == 0) return;
    const std::size_t tail = std::strlen(pos);  // characters from pos on
    const std::size_t limit = room - 1;         // characters that fit from pos on
    if (k >= limit) {
        // Only (part of) the inserted text fits; the old rest is cut away entirely.
        std::memcpy(pos, ins, limit);
        pos[limit] = 0;
        return;
    }
    const std::size_t kept = tail < limit - k ? tail : limit - k;
    std::memmove(pos + k, pos, kept);
    pos[k + kept] = 0;
    std::memcpy(pos, ins, k);
}

int text_replace_all(char* text, std::size_t cap, Text sought, Text replacement) {
    if (cap == 0) return 0;
    const char* s = sought.str();
    const char* r = replacement.str();
    const std::size_t ls = std::strlen(s);
    const std::size_t lr = std::strlen(r);
    if (ls == 0) return 0;  // an empty sought text is never found
    const std::size_t limit = cap - 1;
    std::size_t len = std::strlen(text);
    int count = 0;
    char* current = text;
    for (;;) {
        char* p = text_find(current, sought);
        if (p == nullptr) return count;
        const std::size_t at = static_cast<std::size_t>(p - text);
        const std::size_t rest = len - at - ls;  // characters after the occurrence
        if (at + lr > limit) {
            // Not even the replacement fits: the text ends with as much of it as does
            // (fewer characters than it has, which the copy says for the compiler).
            std::memcpy(p, r, limit - at < lr ? limit - at : lr);
            text[limit] = 0;
            return count + 1;
        }
        // A growing text is cut at cap, so its end may lose characters.
        const std::size_t kept = rest < limit - at - lr ? rest : limit - at - lr;
        if (lr != ls || kept != rest) {
            std::memmove(p + lr, p + ls, kept);
            p[lr + kept] = 0;
        }
        std::memcpy(p, r, lr);
        len = at + lr + kept;
        ++count;
        // The search goes on after the replacement and never looks inside it, so a
        // replacement that holds the sought text cannot make this loop endless.
        current = p + lr;
    }
}

void text_upper(char* text) {
    for (char* p = text; *p != 0; ++p) {
        if (char_is(*p, CC_LOWER)) *p = static_cast<char>(*p - 32);
    }
}

const char* skip_blanks(const char* text) {
    while (char_is(*text, CC_SPACE)) ++text;
    return text;
}

char* skip_blanks(char* text) {
    while (char_is(*text, CC_SPACE)) ++text;
    return text;
}

void strip_leading_blanks(char* text) {
    const char* rest = skip_blanks(text);
    if (rest != text) std::memmove(text, rest, std::strlen(rest) + 1);
}

void strip_trailing_blanks(char* text) {
    std::size_t len = std::strlen(text);
    while (len > 0 && char_is(text[len - 1], CC_SPACE)) text[--len] = 0;
}

const char* word_start(const char* pos) {
    const char* p = skip_blanks(pos);
    return *p != 0 ? p : nullptr;
}

const char* word_end(const char* pos) {
    const char* p = pos;
    while (*p != 0 && !char_is(*p, CC_SPACE)) ++p;
    return p - 1;
}

int word_count(const char* text) {
    int count = 0;
    const char* p = text;
    while (const char* q = word_start(p)) {
        p = word_end(q) + 1;
        ++count;
    }
    return count;
}

int word_copy(const char* text, int n, char* dest, std::size_t cap) {
    if (n <= 0) {
        if (cap > 0) dest[0] = 0;
        return 0;
    }
    const char* start = text;
    const char* next = text;  // one past the end of the latest word
    for (int i = 0; i < n; ++i) {
        start = word_start(next);
        if (start == nullptr) return 1;
        next = word_end(start) + 1;
    }
    if (cap == 0) return 0;
    std::size_t len = static_cast<std::size_t>(next - start);
    if (len > cap - 1) len = cap - 1;
    text_copy_n(dest, Text(start), len);
    return 0;
}

int parse_hex(const char* text, const char** end, std::uint16_t* value) {
    const char* const first = skip_blanks(text);
    const char* p = first;
    unsigned v = 0;
    *value = 0;
    while (char_is(*p, CC_HEX)) {
        // A fifth significant digit would not fit 16 bits; leading zeros never trip this.
        if ((v & 0xF000) != 0) {
            *value = static_cast<std::uint16_t>(v);
            return 1;
        }
        const unsigned c = static_cast<unsigned char>(*p);
        const unsigned digit = char_is(*p, CC_DIGIT) ? c - '0' : char_is(*p, CC_LOWER) ? c - 87 : c - 55;
        v = v * 16 + digit;
        ++p;
    }
    *value = static_cast<std::uint16_t>(v);
    if (end != nullptr) *end = p;
    return p == first ? 2 : 0;
}

int parse_decimal(const char* text, const char** end, std::uint16_t* value) {
    const char* const first = skip_blanks(text);
    const char* p = first;
    std::uint32_t v = 0;
    *value = 0;
    while (char_is(*p, CC_DIGIT)) {
        const std::uint32_t grown = v * 10 + static_cast<std::uint32_t>(*p - '0');
        // Checked against the 16-bit limit itself: a wrapped value is not always
        // smaller than the one before it (99999 wraps to 34463, above 9999).
        if (grown > 0xFFFF) {
            *value = static_cast<std::uint16_t>(v);
            return 1;
        }
        v = grown;
        ++p;
    }
    *value = static_cast<std::uint16_t>(v);
    if (end != nullptr) *end = p;
    return p == first ? 2 : 0;
}

std::size_t show_char(char c, char (&form)[SHOWN_CHAR_LIMIT]) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
        // Caret notation: the letter is the byte with bit 6 flipped, so ESC shows
        // as ^[ and DEL as ^?.
        form[0] = '^';
        form[1] = static_cast<char>(byte ^ 0x40);
        return 2;
    }
    if (byte >= 0x80 && byte <= 0x9F) {
        const unsigned low = byte & 0xF;
        form[0] = '\\';
        form[1] = 'x';
        form[2] = static_cast<char>('0' + (byte >> 4));
        form[3] = static_cast<char>(low < 10 ? '0' + low : 'A' + low - 10);
        return 4;
    }
    form[0] = c;
    return 1;
}
