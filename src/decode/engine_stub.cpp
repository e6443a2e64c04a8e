// STUB: replaced by the decode loop, rule search, templates and output lines.
#include "decode/decode_internal.h"
// Defines the decoder's shared state as zero-initialised globals, apart from special_number, and
// gives its functions bodies that do nothing, so callers link but no word is queued, matched or
// printed.
OswWindow window;
std::uint64_t osw_search_count, table_lookup_count;
std::uint32_t record_count, last_nonword_position;
PendingQueue pending_queue;
void decode_pass() {}
void queue_word(const Osw&) {}
void dispatch_word() {}
void shift_window() {}
bool field_matches(std::uint16_t, std::uint16_t, std::uint16_t) { return false; }
// Null is the no-match result, consistent with field_matches refusing every value.
const RuleRow* find_rule() { return nullptr; }
// An empty literal rather than null, so callers can read the result as a string.
const char* expand_template(const RuleRow&) { return ""; }
std::int16_t special_number = -1;
std::uint16_t special_flag_seen;
void output_message(const RuleRow*, int, Text) {}
void flush_markers() {}
void pop_word() {}
void print_time_stamp() {}
void decode_reset_state() {}
void search_reset_state() {}
void templates_reset_state() {}
void output_reset_state() {}
