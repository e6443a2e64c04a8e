// The scrambled text store: making stored texts plain on first use, and wiping
// them all before the process ends.
#include "text/text.h"

#include <cstring>

// The linker brackets the section that STORED_TEXT places every stored text in.
extern "C" char __start_oswlog_texts[];
extern "C" char __stop_oswlog_texts[];

char* descramble_text(char* text) {
    const auto header = static_cast<unsigned char>(text[0]);
    if (header < 0x80 || header > 0x9F) return text;
    if (text[1] == 0) return text;

    unsigned check = 0;
    std::size_t n = 0;
    for (const char* p = text + 1; *p != 0; ++p, ++n) check ^= static_cast<unsigned char>(*p);
    if (((header ^ check) & 0x1F) != 0) return text;

    std::uint16_t state = text_store::SEED;
    for (std::size_t i = 1; i <= n; ++i) {
        state = static_cast<std::uint16_t>(state * text_store::MULTIPLIER + text_store::ADDEND);
        const unsigned key = state % text_store::MODULUS;
        const unsigned stored = static_cast<unsigned char>(text[i]);
        text[i - 1] = static_cast<char>(((stored == key ? 0 : stored) - key) & 0xFF);
    }
    text[n] = 0;
    return text;
}

void text_store_wipe() {
    char* const start = __start_oswlog_texts;
    char* const stop = __stop_oswlog_texts;
    if (stop > start) std::memset(start, 0, static_cast<std::size_t>(stop - start));
}

void text_store_make_plain() {
    char* p = __start_oswlog_texts;
    char* const stop = __stop_oswlog_texts;
    // The texts lie one after another, each ended by a zero (and perhaps followed by
    // zeros that align the next); none holds a zero inside.
    while (p < stop) {
        if (*p == 0) {
            ++p;
            continue;
        }
        descramble_text(p);
        while (p < stop && *p != 0) ++p;
    }
}
