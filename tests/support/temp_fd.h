// Unnamed temporary files for binding the standard handles in tests.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

// A descriptor on an unlinked temporary file holding bytes, positioned at 0.
inline int temp_fd_holding(const std::string& bytes) {
    char name[] = "/tmp/oswlog-platform-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    unlink(name);
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Everything the descriptor's file holds.
inline std::string temp_fd_contents(int fd) {
    std::string text;
    char block[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(fd, block, sizeof block, at);
        if (got <= 0) break;
        text.append(block, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

// Binds the standard handles to three fresh temporary files (input holding the
// given bytes) and closes them again at the end of the scope.
struct BoundHandles {
    int in;
    int out;
    int err;
    explicit BoundHandles(const std::string& input = "", const char* tail = "", const char* directory = "/tmp/")
        : in(temp_fd_holding(input)), out(temp_fd_holding("")), err(temp_fd_holding("")) {
        platform_bind_for_test(in, out, err, tail, directory);
        platform_reset_state();
    }
    // Back on the process's own descriptors, so that nothing later writes into a
    // closed descriptor's number after it was handed out again.
    ~BoundHandles() {
        platform_flush();
        platform_bind_for_test(0, 1, 2, nullptr, nullptr);
        close(in);
        close(out);
        close(err);
    }
    std::string output() {
        platform_flush();
        return temp_fd_contents(out);
    }
    std::string errors() {
        platform_flush();
        return temp_fd_contents(err);
    }
    BoundHandles(const BoundHandles&) = delete;
    BoundHandles& operator=(const BoundHandles&) = delete;
};
