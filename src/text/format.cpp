// STUB: replaced by the formatter.
#include "text/text.h"
void text_store_prepare() {}
std::size_t format_text(char* out, std::size_t cap, Text format, const FmtArg*, std::size_t) { text_copy(out, cap, format); return text_length(Text(static_cast<const char*>(out))) + 1; }
void int_to_text(std::int16_t, char* out) { out[0] = 0; }
void unsigned_to_text(std::uint16_t, char* out) { out[0] = 0; }
void long_to_text(std::int32_t, char* out) { out[0] = 0; }
void wide_to_text(std::int64_t, char* out) { out[0] = 0; }
void bin_to_text(std::uint16_t, char* out) { out[0] = 0; }
void hex_to_text(std::uint16_t, char* out) { out[0] = 0; }
int parse_signed(const char*, const char**, std::int16_t*) { return 2; }
