// STUB: replaced by the two rule tables.
#include "decode/rule_tables.h"
constexpr RuleRow main_rules[MAIN_RULE_COUNT + 1] = {};
constexpr RuleRow pair_rules[PAIR_RULE_COUNT + 1] = {};
