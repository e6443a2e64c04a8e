// The run sequence's header, as a user sees it at the top of the log.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

// A system-ID word (0x308 then 0x30B with an ID in 0x2800..0x2BFF), followed by
// the two words the pre-scan needs to see it.
std::string capture_with_system_id() {
    return word4(0x308, 0x2A5C, false) + word4(0x30B, 0x2A10, false) + word4(0x2F8, 0, false) +
           word4(0x2F8, 0, false);
}

// The n-th line of a text with CR LF line ends, counted from 0.
std::string line_of(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = text.find("\r\n", start);
        if (start == std::string::npos) return "";
        start += 2;
    }
    const std::size_t end = text.find("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// Guards against a definition longer than print_to's buffer cutting the loaded line
// before the system ID and its line end, so that the kind line ran on.
TEST(RunHeader, LongDefinitionIsShownWholeAndUpperCased) {
    RunOptions options;
    const std::string blanks(240, ' ');
    options.fleetmap = "2a5c b0=a" + blanks + "note #5\n";
    const RunResult result = run_capture(capture_with_system_id(), options);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(line_of(result.out, 1), "Fleet map \"B0=A" + blanks + "NOTE\" loaded for system 2A5C");
    EXPECT_EQ(line_of(result.out, 2).rfind("System kind: ", 0), 0u);
}
