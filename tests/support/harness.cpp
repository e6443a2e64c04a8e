#include "support/harness.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "run/run.h"

namespace {

int temp_fd_with(const std::string& bytes) {
    char name[] = "/tmp/oswlog-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    unlink(name);
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string read_all(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace

RunResult run_capture(const std::string& capture, const RunOptions& options) {
    char dir_template[] = "/tmp/oswlog-dir-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (dir == nullptr) std::abort();
    std::string directory = std::string(dir) + "/";
    std::string map_path = directory + "fleetmap.txt";
    if (options.has_fleetmap || !options.fleetmap.empty()) {
        FILE* f = std::fopen(map_path.c_str(), "wb");
        if (f == nullptr) std::abort();
        std::fwrite(options.fleetmap.data(), 1, options.fleetmap.size(), f);
        std::fclose(f);
    }

    const int in = temp_fd_with(capture);
    const int out = temp_fd_with("");
    const int err = temp_fd_with("");
    platform_bind_for_test(in, out, err, options.tail.c_str(), directory.c_str());
    reset_program_state();

    RunResult result;
    try {
        result.code = run_program();
        platform_flush();
    } catch (const ProgramExit& exit) {
        result.code = exit.code;
    }
    platform_flush();
    result.out = read_all(out);
    result.err = read_all(err);
    // Later tests must not write into these descriptors once they are reused.
    platform_bind_for_test(0, 1, 2, nullptr, nullptr);
    close(in);
    close(out);
    close(err);
    unlink(map_path.c_str());
    rmdir(dir);
    return result;
}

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
