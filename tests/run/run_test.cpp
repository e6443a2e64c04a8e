// The run sequence's header, as a user sees it at the top of the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// A system-ID word (0x308 then 0x30B with an ID in 0x2800..0x2BFF), followed by
// the two words the pre-scan needs to see it.
std::string capture_with_system_id() {
    return word4(0x308, 0x2A5C, false) + word4(0x30B, 0x2A10, false) + word4(0x2F8, 0, false) +
           word4(0x2F8, 0, false);
}

// The n-th line of a text with LF line ends, counted from 0.
std::string line_of(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos) return "";
        start += 1;
    }
    const std::size_t end = text.find('\n', start);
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
    EXPECT_EQ(line_of(result.out, 1), "Fleet-map file: " + result.directory + "fleetmap.txt");
    EXPECT_EQ(line_of(result.out, 2), "Fleet map \"B0=A" + blanks + "NOTE\" loaded for system 2A5C, 1 known channel");
    EXPECT_EQ(line_of(result.out, 3).rfind("System kind: ", 0), 0u);
}

namespace {

std::string file_contents(const std::string& path, bool* found = nullptr) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (found != nullptr) *found = f != nullptr;
    if (f == nullptr) return text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, got);
    std::fclose(f);
    return text;
}

// The end-to-end cases, in name order.
std::vector<std::string> e2e_cases() {
    std::vector<std::string> names;
    DIR* dir = opendir(OSWLOG_E2E_DIR);
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string suffix = ".osw";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const std::string base = name.substr(0, name.size() - suffix.size());
            // Cases with an argument list name capture files that their runner puts
            // in its own folder; they run only there.
            FILE* argv_file = std::fopen((std::string(OSWLOG_E2E_DIR) + "/" + base + ".argv").c_str(), "rb");
            if (argv_file != nullptr) {
                std::fclose(argv_file);
                continue;
            }
            names.push_back(base);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The expected file of a case with its folder placeholder filled in.
std::string expected(const std::string& path, const std::string& directory) {
    std::string text = file_contents(path);
    const std::string placeholder = "@DIR@/";
    for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
        text.replace(at, placeholder.size(), directory);
    }
    return text;
}

void expect_case(const std::string& name) {
    SCOPED_TRACE(name);
    const std::string base = std::string(OSWLOG_E2E_DIR) + "/" + name;
    RunOptions options;
    std::string args = file_contents(base + ".args");
    while (!args.empty() && (args.back() == '\n' || args.back() == '\r')) args.pop_back();
    options.tail = args;
    bool has_map = false;
    options.fleetmap = file_contents(base + ".fleetmap.txt", &has_map);
    options.has_fleetmap = has_map;
    const RunResult result = run_capture(file_contents(base + ".osw"), options);
    const std::string code = file_contents(base + ".code");
    EXPECT_EQ(result.code, code.empty() ? 0 : std::atoi(code.c_str()));
    EXPECT_EQ(result.out, expected(base + ".out", result.directory));
    EXPECT_EQ(result.err, expected(base + ".err", result.directory));
}

}  // namespace

// Runs leave nothing behind: every end-to-end case, one after another in this one
// process, in both orders, gives the bytes its own process gives (the expected files).
TEST(RunFunction, RunsInOneProcessGiveTheBytesOfSeparateProcesses) {
    std::vector<std::string> names = e2e_cases();
    ASSERT_GT(names.size(), 10u);
    for (const std::string& name : names) expect_case(name);
    std::reverse(names.begin(), names.end());
    for (const std::string& name : names) expect_case(name);
}
