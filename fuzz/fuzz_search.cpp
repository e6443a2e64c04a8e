// The program's rule search beside a scan of the tables from the top, on windows,
// kind masks and fleet maps of the input's choosing: the same row and the same
// counts, or a trap.
//
// Input layout: [kind mask][block count][blocks, 7 bytes each][windows, 10 bytes each]
//   block:  [low ID, 2][high ID, 2][subfleet mask, 2][subfleet shift]
//   window: [cur.cmd, 2][cur.id, 2][cur.status][next.cmd, 2][next.id, 2][next.status]
// Numbers are little-endian. A block may be empty or out of order; the search must
// agree with the scan on whatever map it is given.
#include <cstddef>
#include <cstdint>

#include "decode/decode_internal.h"
#include "support/rule_scan.h"

namespace {

std::uint16_t word_at(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

// A status byte: mostly the two a word can carry, sometimes a no-word code.
std::uint16_t status_of(std::uint8_t byte) {
    if (byte < 0xF0) return byte & 1;
    return byte == 0xF0 ? STATUS_END : byte;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static Options options;
    static FleetMap map;
    map = FleetMap{};
    const auto mask = static_cast<std::uint16_t>(1 + data[0] % SYSKIND_ALL);
    const std::size_t blocks = data[1] % (FLEET_BLOCK_LIMIT + 1);
    std::size_t at = 2;
    for (std::size_t k = 0; k < blocks && at + 7 <= size; ++k, at += 7) {
        FleetBlock& block = map.blocks[map.count++];
        block.low_id = word_at(data + at);
        block.high_id = word_at(data + at + 2);
        block.subfleet_mask = word_at(data + at + 4);
        block.subfleet_shift = data[at + 6] % 16;
        block.size_letter = 'A';
    }
    const DecodeSetup setup{options, map, mask, HANDLE_STDOUT, HANDLE_STDERR};
    SummaryFacts facts;
    start_summary_facts(facts);
    DecodeState state(setup, facts);
    for (; at + 10 <= size; at += 10) {
        Osw& cur = state.window.cur;
        Osw& next = state.window.next;
        cur = Osw{word_at(data + at), word_at(data + at + 2), status_of(data[at + 4]), GAP_NONE, 0};
        next = Osw{word_at(data + at + 5), word_at(data + at + 7), status_of(data[at + 9]), GAP_NONE, 0};
        const rule_scan::Result expected = rule_scan::scan_from_the_top(cur, next, mask, map);
        const std::uint64_t searches = facts.osw_search_count;
        const std::uint64_t lookups = facts.table_lookup_count;
        const RuleRow* row = find_rule(state);
        if (row != expected.row || facts.osw_search_count - searches != expected.searches ||
            facts.table_lookup_count - lookups != expected.lookups) {
            __builtin_trap();
        }
    }
    return 0;
}
