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
        // The map file is written for every input: memory is much faster than a disk.
        char in_memory[] = "/dev/shm/oswlog-fuzz-XXXXXX";
        if (mkdtemp(in_memory) != nullptr) return std::string(in_memory) + "/";
        char name[] = "/tmp/oswlog-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        return std::string(name) + "/";
    }();
    // Long fuzzing runs start many processes; each takes its folder away at exit.
    static const bool cleanup_registered = [] {
        std::atexit([] {
            unlink((directory + "fleetmap.txt").c_str());
            rmdir(directory.c_str());
        });
        return true;
    }();
    (void)cleanup_registered;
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

int fuzz_run(const std::uint8_t* capture, std::size_t size, const std::string& tail, std::string* log) {
    static const int sink = open("/dev/null", O_WRONLY);
    const int in = fuzz_file_with(capture, size);
    const int out = log != nullptr ? memfd_create("oswlog-fuzz-log", 0) : sink;
    if (out < 0) std::abort();
    platform_bind_for_test(in, out, sink, tail.c_str(), fuzz_directory().c_str());
    // A tone waits up to two seconds; a fuzz input must not.
    platform_set_tone_hook([](std::uint16_t, std::uint16_t) {});
    platform_reset_state();
    text_store_prepare();
    int code;
    try {
        // The program's own calls: the tail as the platform gives it, the map beside
        // the program.
        char command_tail[COMMAND_TAIL_SIZE];
        read_command_tail(command_tail);
        code = run_command(read_options(command_tail), FleetMapSource{});
        platform_flush();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    close(in);
    if (log != nullptr) {
        log->clear();
        lseek(out, 0, SEEK_SET);
        char block[4096];
        for (ssize_t got; (got = read(out, block, sizeof block)) > 0;) log->append(block, static_cast<std::size_t>(got));
        close(out);
    }
    return code;
}
