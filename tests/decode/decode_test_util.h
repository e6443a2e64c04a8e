// Helpers shared by the decoder tests: the log part of a whole run, line patterns,
// and a fixture that binds the handles for calling decoder routines directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "decode/decode_internal.h"
#include "platform/platform.h"
#include "support/harness.h"

namespace decode_test {

// "name=shown/value" for each field of a message, space-separated.
inline std::string fields_text(const MessageFields& fields) {
    std::string all;
    for (std::size_t i = 0; i < fields.count; ++i) {
        const MessageField& field = fields.items[i];
        if (!all.empty()) all += ' ';
        all += field_name_text(field.name).str();
        all += '=';
        all += field.shown;
        all += '/';
        all += std::to_string(field.value);
    }
    return all;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : without_cr(text)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The log: the lines between the blank line that ends the header and the blank line
// that starts the summary.
inline std::vector<std::string> log_lines(const RunResult& run) {
    const std::vector<std::string> all = split_lines(run.out);
    std::vector<std::string> log;
    std::size_t i = 0;
    while (i < all.size() && !all[i].empty()) ++i;
    for (++i; i < all.size() && !all[i].empty(); ++i) log.push_back(all[i]);
    return log;
}

inline bool is_hex_upper(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "CCC S IIII", alone or followed by two spaces and a message.
inline bool is_raw_line(const std::string& line) {
    if (line.size() < 10) return false;
    for (int i : {0, 1, 2, 6, 7, 8, 9})
        if (!is_hex_upper(line[i])) return false;
    if (line[3] != ' ' || line[5] != ' ' || (line[4] != 'G' && line[4] != 'I')) return false;
    return line.size() == 10 || (line.size() > 12 && line[10] == ' ' && line[11] == ' ');
}

// A pattern ending in "*" stands for that prefix followed by at least one more
// character (a message whose wording the rule tables choose); any other pattern is
// the whole line.
inline bool line_matches(const std::string& line, const std::string& pattern) {
    if (!pattern.empty() && pattern.back() == '*') {
        const std::string prefix = pattern.substr(0, pattern.size() - 1);
        return line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
    }
    return line == pattern;
}

inline void expect_lines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    std::string shown;
    for (const auto& l : lines) shown += "  " + l + "\n";
    ASSERT_EQ(lines.size(), patterns.size()) << shown;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(line_matches(lines[i], patterns[i])) << "line " << i << ": \"" << lines[i] << "\" vs \""
                                                         << patterns[i] << "\"\n"
                                                         << shown;
}

inline std::string record4(unsigned flags, unsigned id) { return four_byte_capture({{flags, id}}); }

// 6-byte records: cmd, id, status, little-endian.
inline std::string record6(unsigned cmd, unsigned id, unsigned status) {
    std::string bytes;
    for (unsigned v : {cmd, id, status}) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    return bytes;
}

inline std::string idle4() { return word4(CMD_IDLE, 0x02F8, false); }

// Binds the handles to temporary files and holds a fresh decoder state, so decoder
// routines can be called one by one and exit_program throws ProgramExit.
class BoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        in_fd_ = open("/dev/null", O_RDONLY);
        out_fd_ = temp_fd();
        err_fd_ = temp_fd();
        platform_bind_for_test(in_fd_, out_fd_, err_fd_, "", "/nonexistent-oswlog-dir/");
        reset_decoder();
    }

    // A fresh start, as for a new run: the platform's buffers, the options, the map,
    // the kinds, the summary's facts and the decoder's state.
    void reset_decoder() {
        platform_reset_state();
        text_store_prepare();
        options = Options{};
        fleet_map = FleetMap{};
        setup.kind_mask = SYSKIND_ALL;
        start_summary_facts(facts);
        // The state holds references to the setup and the facts, so it is made anew
        // in place rather than assigned.
        state.~DecodeState();
        new (&state) DecodeState(setup, facts);
    }
    void TearDown() override {
        platform_flush();
        close(in_fd_);
        close(out_fd_);
        close(err_fd_);
    }

    // Standard output so far, LF line ends.
    std::string out() {
        platform_flush();
        std::string text;
        lseek(out_fd_, 0, SEEK_SET);
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(out_fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return without_cr(text);
    }

    static int temp_fd() {
        char name[] = "/tmp/oswlog-decode-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        unlink(name);
        return fd;
    }

    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;

    // What a decode pass would hold: tests set the options, the map and the kinds,
    // then the words in state.window and state.queue.
    Options options;
    FleetMap fleet_map;
    DecodeSetup setup{options, fleet_map, SYSKIND_ALL, HANDLE_STDOUT, HANDLE_STDERR};
    SummaryFacts facts;
    DecodeState state{setup, facts};
};

}  // namespace decode_test
