/*
 * Turns a capture and a line of arguments into a finished run inside the test process: the
 * standard handles are bound to temporary files, the program's own entry is called, and what it
 * wrote is read back after a flush. The small builders make the capture bytes that go in, and the
 * command line can also be read alone, without a run. Handle bindings and environment variables
 * belong to the whole process, so runs must follow one another and never overlap.
 */
#include "support/harness.h"
#include "support/temp_fd.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "run/run.h"

// There is no quoting, so an argument cannot hold a blank. Runs of blanks give no empty words: "
// -T  -Q" gives "-T" and "-Q".
std::vector<std::string> split_arguments(const std::string& tail) {
    std::vector<std::string> words;
    std::string word;
    for (char c : tail) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    // The last word has no blank after it to push it.
    if (!word.empty()) words.push_back(word);
    return words;
}

RunResult run_capture(const std::string& capture, const RunOptions& options) {
    char dir_template[] = "/tmp/oswlog-dir-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) std::abort();
    // The slash at the end matters, because file names are appended to this text directly.
    std::string directory = std::string(dir) + "/";
    std::string map_path = directory + "fleetmap.txt";
    // has_fleetmap makes it possible to have a fleetmap.txt that exists but is empty, which the
    // contents alone could not express.
    if (options.has_fleetmap || !options.fleetmap.empty()) {
        FILE* f = std::fopen(map_path.c_str(), "wb");
        if (f == nullptr) std::abort();
        std::fwrite(options.fleetmap.data(), 1, options.fleetmap.size(), f);
        std::fclose(f);
    }

    // The user's environment must not choose a fleet map for the test: only the
    // file beside the program, the classic place, and the machine's file are left.
    unsetenv("OSWLOG_FLEETMAP");
    // This directory is never created here, so a search under it finds nothing of the user's. The
    // variable stays set after the run.
    const std::string config_home = directory + "config";
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);

    const int in = temp_fd_holding(capture);
    const int out = temp_fd_holding("");
    const int err = temp_fd_holding("");
    platform_bind_for_test(in, out, err, options.tail.c_str(), directory.c_str());
    platform_reset_state();
    text_store_prepare();

    RunResult result;
    result.directory = directory;
    try {
        // The same call as the program's own start, with the tail's words as the
        // arguments.
        const std::vector<std::string> words = split_arguments(options.tail);
        // These pointers lead into words, which must stay alive and unchanged until the call
        // returns.
        std::vector<const char*> arguments;
        for (const std::string& word : words) arguments.push_back(word.c_str());
        result.code = run_command_line(static_cast<int>(arguments.size()), arguments.data());
        platform_flush();
    } catch (const ProgramExit& exit) {
        // An early end arrives as an exception and skips the flush above, so the one below is
        // needed before the files are read.
        result.code = exit.code;
    }
    platform_flush();
    result.out = temp_fd_contents(out);
    result.err = temp_fd_contents(err);
    // Later tests must not write into these descriptors once they are reused.
    platform_bind_for_test(0, 1, 2, nullptr, nullptr);
    close(in);
    close(out);
    close(err);
    // rmdir removes empty directories only, so the map goes first; without a map the unlink just
    // fails. The directory named in the result is gone once this returns.
    unlink(map_path.c_str());
    rmdir(dir);
    return result;
}

// Both words go out low byte first, flags before ID: {0x1234, 0xABCD} becomes 34 12 CD AB. Bits
// above the sixteenth are dropped.
std::string four_byte_capture(std::initializer_list<std::pair<unsigned, unsigned>> records) {
    std::string bytes;
    for (const auto& [flags, id] : records) {
        bytes.push_back(static_cast<char>(flags & 0xFF));
        bytes.push_back(static_cast<char>((flags >> 8) & 0xFF));
        bytes.push_back(static_cast<char>(id & 0xFF));
        bytes.push_back(static_cast<char>((id >> 8) & 0xFF));
    }
    return bytes;
}

// The command sits above bit 5, which marks a group: command 0x308 with group set gives 0xC200 |
// 0x20 = 0xC220.
std::string word4(unsigned cmd, unsigned id, bool group) {
    return four_byte_capture({{(cmd << 6) | (group ? 0x20u : 0u), id}});
}

std::string without_cr(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text)
        if (c != '\r') plain.push_back(c);
    return plain;
}

CommandLine read_command_line_of(const std::string& tail) {
    // Static, so that texts in the returned line stay valid after the return. The next call
    // replaces the words, so take what is needed from one line before reading another.
    static std::vector<std::string> words;
    words = split_arguments(tail);
    std::vector<const char*> arguments;
    for (const std::string& word : words) arguments.push_back(word.c_str());
    CommandLine line;
    read_command_line(static_cast<int>(arguments.size()), arguments.data(), line);
    return line;
}
