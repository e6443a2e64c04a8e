#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"
#include "run/run.h"

int fuzz_file_with(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("oswlog-fuzz", 0);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

const std::string& fuzz_directory() {
    static const std::string directory = [] {
        char name[] = "/tmp/oswlog-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        return std::string(name) + "/";
    }();
    return directory;
}

void fuzz_write_fleet_map(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_directory() + "fleetmap.txt";
    if (size == 0) {
        unlink(path.c_str());
        return;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

int fuzz_run(const std::uint8_t* capture, std::size_t size, const std::string& tail) {
    static const int sink = open("/dev/null", O_WRONLY);
    const int in = fuzz_file_with(capture, size);
    platform_bind_for_test(in, sink, sink, tail.c_str(), fuzz_directory().c_str());
    platform_set_tone_hook([](std::uint16_t, std::uint16_t) {});
    reset_program_state();
    int code;
    try {
        code = run_program();
        platform_flush();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    close(in);
    return code;
}
