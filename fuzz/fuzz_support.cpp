#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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

std::vector<std::string> fuzz_arguments(const std::string& tail) {
    std::vector<std::string> words;
    std::string word;
    auto keep = [&] {
        if (word.empty()) return;
        // Every word an option, so that no fuzz input opens a file of this machine.
        if (word[0] != '-' || word == "-" || word == "--") word.insert(0, "-Z");
        words.push_back(word);
        word.clear();
    };
    for (char c : tail) {
        if (c == ' ' || c == '\t' || c == '\n' || c == 0) {
            keep();
        } else {
            word.push_back(c);
        }
    }
    keep();
    return words;
}

int fuzz_run(const std::uint8_t* capture, std::size_t size, const std::string& tail, std::string* log) {
    static const int sink = open("/dev/null", O_WRONLY);
    // Nothing of the environment may choose a fleet map; the machine's file, absent
    // on a fuzzing machine, is the only other place.
    static const bool environment_set = [] {
        unsetenv("OSWLOG_FLEETMAP");
        setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
        return true;
    }();
    (void)environment_set;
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
        // The program's own call, with the tail's words as its arguments, and the
        // map beside the program.
        const std::vector<std::string> words = fuzz_arguments(tail);
        std::vector<const char*> arguments;
        for (const std::string& word : words) arguments.push_back(word.c_str());
        code = run_command_line(static_cast<int>(arguments.size()), arguments.data());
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
