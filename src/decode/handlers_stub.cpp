// STUB: replaced by the system-word, three-word and alert handlers.
#include "decode/decode_internal.h"
std::uint16_t status_ef_seen;
char ident_text[9];
std::uint8_t numbers_seen[65];
std::uint32_t repeat_count;
void init_ident_text() {}
void handle_system_word(const RuleRow&) {}
void handle_three_word() {}
void check_repeat() {}
void check_alert() {}
void system_words_reset_state() {}
void alerts_reset_state() {}
