// The decode pass shared out among worker threads, in parts of a few records,
// against the decoding in line on the same capture: the output, standard error and
// the summary facts must be the same. Short parts and a short warm-up put part
// boundaries everywhere and make most guesses of a part's start wrong, so the check
// that accepts a guess meets every state the fuzzer can lead the decoder into.
//
// Input layout: [form][options][part records][warm-up][fleet map][capture...]
//   form % 4       4-byte, 6-byte, three-token text, fixed columns
//   options        bit 0 quiet, bit 1 JSON, bit 2 CSV, bit 3 activity, bit 4 talkgroup
//                  filter, bit 5 no idle words, bit 6 raw repeat, bit 7 CR LF
//   part records   1 + value % 32
//   warm-up        value % 80 records
//   fleet map      value % 4: none, or one of three definitions with known channels
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/decode_pass.h"

namespace {

const char* const fleet_lines[] = {nullptr, "B0=A,B1=D,B2=B,B4=O #1,2,3,17,66,178,600", "PRE7 #5,380",
                                   "0000-0FFF=C 1000-1FFF=D 4000-7FFF=K #1,2,3,45,100,380"};

bool same_facts(const SummaryFacts& a, const SummaryFacts& b) {
    return a.osw_search_count == b.osw_search_count && a.table_lookup_count == b.table_lookup_count &&
           a.special_number == b.special_number && a.special_flag_seen == b.special_flag_seen &&
           a.status_ef_seen == b.status_ef_seen && a.fleet_mismatch_seen == b.fleet_mismatch_seen &&
           a.fleet_map_missing == b.fleet_map_missing && a.repeat_count == b.repeat_count &&
           std::memcmp(a.ident_text, b.ident_text, sizeof a.ident_text) == 0 &&
           std::memcmp(a.numbers_seen, b.numbers_seen, sizeof a.numbers_seen) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    Options options;
    const unsigned form = data[0] % 4;
    options.six_byte = form == 1;
    options.text = form >= 2;
    options.alt_text = form == 3;
    const std::uint8_t bits = data[1];
    options.quiet = (bits & 0x01) != 0;
    options.form = (bits & 0x02) != 0 ? OutputForm::json : (bits & 0x04) != 0 ? OutputForm::csv : OutputForm::text;
    options.activity = (bits & 0x08) != 0;
    if ((bits & 0x10) != 0) {
        options.talkgroups.values[0] = 0x2A5;
        options.talkgroups.values[1] = 0x023;
        options.talkgroups.count = 2;
    }
    options.no_idle = (bits & 0x20) != 0;
    options.raw_repeat = (bits & 0x40) != 0;
    const bool crlf = (bits & 0x80) != 0;
    const int map_choice = data[4] % 4;

    Options in_line = options;
    in_line.threads = 1;
    Options parallel = options;
    parallel.threads = 3;
    parallel.part_records = 1 + data[2] % 32;
    parallel.part_warm_up = data[3] % 80;

    const std::string capture(reinterpret_cast<const char*>(data + 5), size - 5);
    const LineEnd line_end = crlf ? LineEnd::crlf : LineEnd::lf;
    const DecodePassOutput expected = run_decode_pass(capture, in_line, fleet_lines[map_choice], line_end);
    const DecodePassOutput got = run_decode_pass(capture, parallel, fleet_lines[map_choice], line_end);
    if (got.out != expected.out || got.err != expected.err || !same_facts(got.facts, expected.facts)) {
        std::fprintf(stderr, "fuzz_parallel: the pass shared out differs from the decoding in line\n");
        __builtin_trap();
    }
    return 0;
}
