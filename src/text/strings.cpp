// STUB: replaced by the string routines and character class table.
#include "text/text.h"
const std::uint8_t char_class[256] = {};
std::size_t text_length(Text text) { const char* s = text.str(); std::size_t n = 0; while (s[n]) ++n; return n; }
void text_copy(char* dest, std::size_t cap, Text source) { const char* s = source.str(); std::size_t i = 0; if (!cap) return; for (; s[i] && i + 1 < cap; ++i) dest[i] = s[i]; dest[i] = 0; }
void text_append(char* dest, std::size_t cap, Text source) { std::size_t n = 0; while (n < cap && dest[n]) ++n; if (n < cap) text_copy(dest + n, cap - n, source); }
void text_copy_n(char* dest, Text source, std::size_t n) { const char* s = source.str(); std::size_t i = 0; for (; i < n && s[i]; ++i) dest[i] = s[i]; dest[i] = 0; }
int text_compare_n(const char*, Text, std::size_t) { return 0; }
const char* text_find(const char*, Text) { return nullptr; }
char* text_find(char*, Text) { return nullptr; }
void text_insert(char*, std::size_t, Text) {}
int text_replace_all(char*, std::size_t, Text, Text) { return 0; }
void text_upper(char*) {}
const char* skip_blanks(const char* t) { return t; }
char* skip_blanks(char* t) { return t; }
void strip_leading_blanks(char*) {}
void strip_trailing_blanks(char*) {}
const char* word_start(const char*) { return nullptr; }
const char* word_end(const char* p) { return p; }
int word_count(const char*) { return 0; }
int word_copy(const char*, int, char*, std::size_t) { return 1; }
int parse_hex(const char*, const char**, std::uint16_t*) { return 2; }
int parse_decimal(const char*, const char**, std::uint16_t*) { return 2; }
