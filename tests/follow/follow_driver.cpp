// Drives the built program in follow mode the way a live decoder and a listener
// would: it writes a capture slowly, through a pipe or into a growing file, reads the
// log as it comes with the time each line arrived, and sends the signals that end a
// follow. Each check prints FAIL lines and exits 1 when one fails.
//
//   follow_driver slow-pipe OSWLOG CAPTURE        a pipe fed block by block
//   follow_driver grow-file OSWLOG CAPTURE DIR INT|TERM [arg]
//                                                 a file that grows, is truncated,
//                                                 then the signal; "arg" names the
//                                                 file on the command line instead
//                                                 of redirecting standard input,
//                                                 and replaces it before the signal
//
// CAPTURE is a 4-byte capture. Behind every block the driver puts eight idle words
// whose ID marks the block (C000 + block): their lines are printed as soon as they
// are read, since eight entries in the pending queue force the words before them
// out, so the arrival of a marker's line tells when the block's words were logged.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t RECORD_BYTES = 4;
constexpr int MARKERS_PER_BLOCK = 8;
constexpr unsigned MARKER_ID_BASE = 0xC000;

int failures = 0;

void fail(const std::string& what) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string read_file(const char* path) {
    std::string bytes;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        std::exit(2);
    }
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    std::fclose(file);
    return bytes;
}

// Eight idle words (command 2F8, group) with the block's ID.
std::string marker_records(int block) {
    const unsigned flags = (0x2F8u << 6) | 0x20u;
    const unsigned id = MARKER_ID_BASE + static_cast<unsigned>(block);
    std::string one;
    one += static_cast<char>(flags & 0xFF);
    one += static_cast<char>(flags >> 8);
    one += static_cast<char>(id & 0xFF);
    one += static_cast<char>(id >> 8);
    std::string all;
    for (int i = 0; i < MARKERS_PER_BLOCK; ++i) all += one;
    return all;
}

// The log line of a marker, as the program prints an idle word.
std::string marker_line(int block) {
    char text[32];
    std::snprintf(text, sizeof text, "2F8 G %04X", MARKER_ID_BASE + static_cast<unsigned>(block));
    return text;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            std::perror("write");
            std::exit(2);
        }
        done += static_cast<std::size_t>(put);
    }
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The program's standard output as lines with their arrival times, and its
// standard error whole, gathered while it runs.
struct Listener {
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, std::string>> lines;
    std::string output;
    std::string errors;
    std::thread out_thread;
    std::thread err_thread;

    void start(int out_fd, int err_fd) {
        out_thread = std::thread([this, out_fd] {
            std::string partial;
            char block[4096];
            for (;;) {
                const ssize_t got = ::read(out_fd, block, sizeof block);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                const auto now = Clock::now();
                std::lock_guard<std::mutex> hold(lock);
                output.append(block, static_cast<std::size_t>(got));
                partial.append(block, static_cast<std::size_t>(got));
                std::size_t lf;
                while ((lf = partial.find('\n')) != std::string::npos) {
                    lines.emplace_back(now, partial.substr(0, lf));
                    partial.erase(0, lf + 1);
                }
            }
            ::close(out_fd);
        });
        err_thread = std::thread([this, err_fd] {
            char block[4096];
            for (;;) {
                const ssize_t got = ::read(err_fd, block, sizeof block);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                std::lock_guard<std::mutex> hold(lock);
                errors.append(block, static_cast<std::size_t>(got));
            }
            ::close(err_fd);
        });
    }

    void join() {
        out_thread.join();
        err_thread.join();
    }

    // When the first line beginning with prefix arrived; false if none has yet.
    bool arrival(const std::string& prefix, Clock::time_point* at) {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& [time, line] : lines) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                *at = time;
                return true;
            }
        }
        return false;
    }

    // Waits up to limit seconds for a line beginning with prefix.
    bool wait_for(const std::string& prefix, double limit, Clock::time_point* at) {
        const auto until = Clock::now() + std::chrono::duration<double>(limit);
        while (Clock::now() < until) {
            if (arrival(prefix, at)) return true;
            sleep_ms(10);
        }
        return arrival(prefix, at);
    }
};

// Starts the program with the given standard input; its output and errors come
// through pipes to the listener. SIGINT and SIGTERM are set to their defaults in the
// child: a background job of a non-interactive shell would otherwise ignore SIGINT.
pid_t start_program(const std::vector<std::string>& argv, int in_fd, Listener& listener) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        ::dup2(in_fd, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    listener.start(out_pipe[0], err_pipe[0]);
    return pid;
}

// The exit code, or 128 + the signal that ended it; -1 when it does not end within
// limit seconds (it is then killed).
int wait_program(pid_t pid, double limit) {
    const auto until = Clock::now() + std::chrono::duration<double>(limit);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (Clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        sleep_ms(10);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The blocks of the slow pipe: 500 records of the capture and the markers each, the
// learning window 2000 records, so that it is complete inside the fourth block.
constexpr int SLOW_BLOCKS = 10;
constexpr std::size_t SLOW_BLOCK_RECORDS = 500;
constexpr std::size_t SLOW_LEARN = 2000;
constexpr int SLOW_PAUSE_MS = 300;
constexpr double LOG_DELAY_LIMIT = 1.0;  // seconds from a block's write to its marker's line

int check_slow_pipe(const std::string& program, const std::string& capture) {
    if (capture.size() < SLOW_BLOCKS * SLOW_BLOCK_RECORDS * RECORD_BYTES) {
        fail("the capture is too short for the slow pipe");
        return 1;
    }
    const std::string learn = "--learn=" + std::to_string(SLOW_LEARN);
    std::vector<std::string> blocks;
    std::string whole;
    for (int k = 0; k < SLOW_BLOCKS; ++k) {
        blocks.push_back(capture.substr(k * SLOW_BLOCK_RECORDS * RECORD_BYTES, SLOW_BLOCK_RECORDS * RECORD_BYTES) +
                         marker_records(k));
        whole += blocks.back();
    }
    const std::string tail_bytes = capture.substr(0, 2);  // half a record, left at the end
    whole += tail_bytes;

    int in_pipe[2];
    if (::pipe(in_pipe) != 0) return 2;
    Listener listener;
    const pid_t pid = start_program({program, "--follow", learn}, in_pipe[0], listener);
    ::close(in_pipe[0]);

    // Each block goes in two writes that split a record, with a pause between them:
    // the record that arrives in halves must wait for its second half.
    const std::size_t records_per_block = SLOW_BLOCK_RECORDS + MARKERS_PER_BLOCK;
    std::vector<Clock::time_point> written(SLOW_BLOCKS);
    int window_block = -1;  // the block whose second write completes the learning window
    Clock::time_point window_write_start;
    for (int k = 0; k < SLOW_BLOCKS; ++k) {
        const std::size_t split = (blocks[k].size() / 2 / RECORD_BYTES) * RECORD_BYTES + 2;
        write_all(in_pipe[1], blocks[k].substr(0, split));
        sleep_ms(50);
        const auto second_start = Clock::now();
        if (window_block < 0 && (k + 1) * records_per_block >= SLOW_LEARN) {
            window_block = k;
            window_write_start = second_start;
        }
        write_all(in_pipe[1], blocks[k].substr(split));
        written[k] = Clock::now();
        sleep_ms(SLOW_PAUSE_MS);
    }
    write_all(in_pipe[1], tail_bytes);
    sleep_ms(SLOW_PAUSE_MS);
    const auto input_end = Clock::now();
    ::close(in_pipe[1]);
    const int code = wait_program(pid, 10);
    listener.join();

    if (code != 0) fail("slow pipe: exit code " + std::to_string(code));
    Clock::time_point header;
    if (!listener.arrival("System kind", &header)) {
        fail("slow pipe: no header line");
    } else if (header < window_write_start) {
        fail("slow pipe: the header came before the learning window was complete");
    } else if (header > input_end) {
        fail("slow pipe: the header came only at the end of the input");
    }
    double longest = 0;
    for (int k = window_block; k < SLOW_BLOCKS; ++k) {
        Clock::time_point at;
        const std::string what = "slow pipe: block " + std::to_string(k) + ": ";
        if (!listener.arrival(marker_line(k), &at)) {
            fail(what + "its marker line never came");
            continue;
        }
        const double delay = seconds_between(written[k], at);
        if (delay > longest) longest = delay;
        if (delay > LOG_DELAY_LIMIT) fail(what + "logged " + std::to_string(delay) + " s after it was written");
        if (at > input_end) fail(what + "logged only after the input ended");
    }
    std::printf("slow pipe: the longest wait from a block's write to its marker's line: %.3f s\n", longest);
    if (!contains(listener.output, "End of capture.")) fail("slow pipe: no end-of-capture line");
    if (!contains(listener.errors, "last 2 bytes")) {
        fail("slow pipe: the half record at the end is not reported: [" + listener.errors + "]");
    }

    // The log of the slow pipe equals that of the same bytes written at once: no
    // record that came in halves was lost or misread.
    int fast_pipe[2];
    if (::pipe(fast_pipe) != 0) return 2;
    Listener fast;
    const pid_t fast_pid = start_program({program, "--follow", learn}, fast_pipe[0], fast);
    ::close(fast_pipe[0]);
    write_all(fast_pipe[1], whole);
    ::close(fast_pipe[1]);
    if (wait_program(fast_pid, 10) != 0) fail("fast pipe: exit code");
    fast.join();
    if (fast.output != listener.output) fail("the log of the slow pipe differs from that of the same bytes at once");
    if (fast.errors != listener.errors) fail("the errors of the slow pipe differ from those of the same bytes at once");
    return failures == 0 ? 0 : 1;
}

// A file that another process appends to: the appended words appear in the log;
// after a truncation the file is read again from its start; the signal then ends the
// run with the summary and exit code 0.
constexpr std::size_t GROW_LEARN = 1000;
constexpr std::size_t GROW_FIRST_RECORDS = 3000;
constexpr std::size_t GROW_BLOCK_RECORDS = 700;
constexpr double GROW_WAIT_LIMIT = 2.0;

int check_grow_file(const std::string& program, const std::string& capture, const std::string& dir,
                    const std::string& signal_name, bool as_argument) {
    const int signal_number = signal_name == "INT" ? SIGINT : SIGTERM;
    const std::size_t need = (GROW_FIRST_RECORDS + 4 * GROW_BLOCK_RECORDS) * RECORD_BYTES;
    if (capture.size() < need) {
        fail("the capture is too short for the growing file");
        return 1;
    }
    const std::string path = dir + "/growing.osw";
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return 2;
    std::size_t at = 0;
    auto take = [&](std::size_t records) {
        std::string bytes = capture.substr(at, records * RECORD_BYTES);
        at += records * RECORD_BYTES;
        return bytes;
    };
    write_all(file, take(GROW_FIRST_RECORDS));

    const std::string learn = "--learn=" + std::to_string(GROW_LEARN);
    const std::string what = "growing file (" + signal_name + (as_argument ? ", named" : ", standard input") + "): ";
    Listener listener;
    pid_t pid;
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (as_argument) {
        pid = start_program({program, "--follow", learn, path}, null_fd, listener);
    } else {
        const int in_fd = ::open(path.c_str(), O_RDONLY);
        pid = start_program({program, "--follow", learn}, in_fd, listener);
        ::close(in_fd);
    }
    ::close(null_fd);

    Clock::time_point seen;
    if (!listener.wait_for("System kind", GROW_WAIT_LIMIT, &seen)) fail(what + "no header");
    for (int k = 1; k <= 2; ++k) {
        write_all(file, take(GROW_BLOCK_RECORDS) + marker_records(k));
        if (!listener.wait_for(marker_line(k), GROW_WAIT_LIMIT, &seen)) fail(what + "appended block " + std::to_string(k) + " not logged");
    }

    // Cut to nothing, and given time to notice before it grows past where it was read.
    if (::ftruncate(file, 0) != 0 || ::lseek(file, 0, SEEK_SET) != 0) return 2;
    sleep_ms(400);
    write_all(file, take(GROW_BLOCK_RECORDS) + marker_records(3));
    if (!listener.wait_for(marker_line(3), GROW_WAIT_LIMIT, &seen)) fail(what + "the block after the truncation not logged");
    ::close(file);

    // A named file can be replaced under its name, as a log is rotated: the new file
    // is read from its start.
    if (as_argument) {
        const std::string fresh = dir + "/fresh.osw";
        const int replacement = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (replacement < 0) return 2;
        write_all(replacement, take(GROW_BLOCK_RECORDS) + marker_records(4));
        ::close(replacement);
        if (::rename(fresh.c_str(), path.c_str()) != 0) return 2;
        if (!listener.wait_for(marker_line(4), GROW_WAIT_LIMIT, &seen)) fail(what + "the replacing file not logged");
    }

    ::kill(pid, signal_number);
    const int code = wait_program(pid, 5);
    listener.join();
    if (code != 0) fail(what + "exit code " + std::to_string(code) + " after SIG" + signal_name);
    if (!contains(listener.output, "End of capture.")) fail(what + "no end-of-capture line after the signal");
    if (!contains(listener.output, "Summary: ")) fail(what + "no summary after the signal");
    if (!contains(listener.errors, "was truncated")) fail(what + "the truncation is not reported: [" + listener.errors + "]");
    if (!contains(listener.errors, " OSW's; ")) fail(what + "no statistics line after the signal");
    if (as_argument && !contains(listener.errors, "was replaced")) {
        fail(what + "the replacement is not reported: [" + listener.errors + "]");
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc >= 4 && std::strcmp(argv[1], "slow-pipe") == 0) {
        return check_slow_pipe(argv[2], read_file(argv[3]));
    }
    if (argc >= 6 && std::strcmp(argv[1], "grow-file") == 0) {
        const bool as_argument = argc >= 7 && std::strcmp(argv[6], "arg") == 0;
        return check_grow_file(argv[2], read_file(argv[3]), argv[4], argv[5], as_argument);
    }
    std::fprintf(stderr, "usage: follow_driver slow-pipe OSWLOG CAPTURE | grow-file OSWLOG CAPTURE DIR INT|TERM [arg]\n");
    return 2;
}
