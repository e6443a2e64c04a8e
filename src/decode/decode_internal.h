// What the files of the decoder share among themselves; not for other folders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/decode.h"
#include "decode/rule_tables.h"

// ===== Decode loop (decode_loop.cpp) =====
extern std::uint32_t record_count;           // records taken in the decode pass
extern std::uint32_t last_nonword_position;  // record_count before the latest no-word record
void queue_word(const Osw& word);
void dispatch_word();
void shift_window();

// ===== Rule search (rule_search.cpp) =====
bool field_matches(std::uint16_t value, std::uint16_t test, std::uint16_t high);
// The first matching row of the table chosen for cur and next, or nullptr.
const RuleRow* find_rule();
constexpr std::uint16_t row_status_code(const RuleRow& row) { return row.flags & 0x7; }
constexpr std::uint16_t row_kind_mask(const RuleRow& row) { return (row.flags >> 3) & 0x1F; }
constexpr bool row_words_two(const RuleRow& row) { return row.next_cmd_test != 0; }

// ===== Templates (templates.cpp) =====
constexpr std::size_t TEMPLATE_BUFFER_SIZE = 100;  // 99 characters and the zero
// The expanded message of a row (valid until the next expansion); the empty text in
// quiet mode. The row's special code takes effect in quiet mode too.
const char* expand_template(const RuleRow& row);

// ===== System words (system_words.cpp) =====
void handle_system_word(const RuleRow& row);

// ===== Three-word message and alerts (alerts.cpp) =====
void handle_three_word();
void check_repeat();
void check_alert();

// ===== Output lines and queue (output.cpp) =====
constexpr std::size_t QUEUE_LIMIT = 10;
struct PendingQueue {
    Osw entries[QUEUE_LIMIT];  // oldest first
    std::int16_t count;
};
extern PendingQueue pending_queue;
// Prints a message of one or two words (row may be nullptr) and removes its entries.
void output_message(const RuleRow* row, int words, Text text);
void flush_markers();
void pop_word();
void print_time_stamp();

// Each file's share of decode_reset_state().
void search_reset_state();
void templates_reset_state();
void system_words_reset_state();
void alerts_reset_state();
void output_reset_state();
