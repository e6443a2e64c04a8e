// The summary's statistics line with counts past 32 bits, in a moment: the figures
// the 30-million-word run (tests/long_count.sh) reaches in minutes.
#include <gtest/gtest.h>

#include <string>

#include "decode/decode.h"
#include "run/run.h"
#include "support/temp_fd.h"

namespace {

std::string statistics_line(std::uint64_t searches, std::uint64_t lookups) {
    BoundHandles handles;
    SummaryFacts facts;
    facts.osw_search_count = searches;
    facts.table_lookup_count = lookups;
    Options options;
    options.quiet = true;
    print_summary(options, 0, facts, HANDLE_STDOUT, HANDLE_STDERR);
    return handles.errors();
}

TEST(SummaryCounters, StatisticsLineCountsPast32Bits) {
    const struct {
        std::uint64_t searches, lookups;
        const char* line;
    } cases[] = {
        // Lookups past 2^31, and lookups * 100 past 2^32.
        {30000000, 2490000000, "30,000,000 OSW's; 2,490,000,000 table lookups (83.00 per OSW).\r\n"},
        // Both counters past 2^32.
        {5000000000, 415000000000, "5,000,000,000 OSW's; 415,000,000,000 table lookups (83.00 per OSW).\r\n"},
        {2, 3, "2 OSW's; 3 table lookups (1.50 per OSW).\r\n"},
        // Fewer than two searches print no line.
        {1, 83, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(statistics_line(c.searches, c.lookups), c.line);
    }
}

}  // namespace
