// The process: a piped capture is kept for both passes, a copy that cannot be made
// ends the run with a message, input that cannot be a capture is refused, the stack
// check, and the exit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

#include "platform/platform.h"
#include "support/temp_fd.h"

namespace {

char program_name[] = "oswlog";
char* plain_argv[] = {program_name, nullptr};

void write_fully(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

// Everything the reader delivers from handle 0, in 4-byte records.
std::string read_through(InputReader& reader) {
    std::string bytes;
    char record[4];
    for (int got; (got = reader_read(reader, record, 4)) > 0;) bytes.append(record, static_cast<std::size_t>(got));
    return bytes;
}

std::string pattern(std::size_t n) {
    std::string bytes(n, 0);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 9));
    return bytes;
}

// Runs body in a child process and returns its exit status; the child's own limits
// and signals stay out of the test process.
template <typename Body>
int in_child(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Without the copy, the decode pass after the rewind would find the pipe empty.
TEST(ProcessStart, PipedCaptureIsReadTwice) {
    BoundHandles h;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const std::string capture = pattern(300'000);  // more than a pipe holds at once
    std::thread feeder([&] {
        write_fully(pipe_fds[1], capture);
        close(pipe_fds[1]);
    });
    platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
    const int code = platform_prepare_input();
    feeder.join();
    close(pipe_fds[0]);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(h.errors(), "");

    InputReader reader{};
    reader_init(reader, HANDLE_STDIN);
    EXPECT_EQ(read_through(reader), capture);
    reader_seek(reader, 0);
    EXPECT_EQ(read_through(reader), capture);
    EXPECT_EQ(handle_is_file(HANDLE_STDIN), 1);
}

TEST(ProcessStart, EmptyPipeGivesAnEmptyCapture) {
    BoundHandles h;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[1]);
    platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
    ASSERT_EQ(platform_prepare_input(), 0);
    close(pipe_fds[0]);
    InputReader reader{};
    reader_init(reader, HANDLE_STDIN);
    char record[4];
    EXPECT_EQ(reader_read(reader, record, 4), -1);
}

// The console gets the usage text, so a character device is never copied.
TEST(ProcessStart, CharacterDeviceIsLeftAlone) {
    BoundHandles h;
    const int null_fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    platform_bind_for_test(null_fd, h.out, h.err, "", "/tmp/");
    ASSERT_EQ(platform_prepare_input(), 0);
    EXPECT_EQ(handle_is_file(HANDLE_STDIN), 0);
    close(null_fd);
}

// A copy cut short by a full disk must end the run with a message, never give a
// log of an empty or partial capture.
TEST(ProcessStart, CopyThatCannotBeWrittenIsFatal) {
    BoundHandles h;
    const int status = in_child([&] {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return 90;
        const std::string capture = pattern(20'000);  // fits the pipe: written before the copy starts
        write_fully(pipe_fds[1], capture);
        close(pipe_fds[1]);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8192, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 91;
        platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
        const int code = platform_prepare_input();
        output_flush();
        return code;
    });
    EXPECT_EQ(status, 1);
    const std::string errors = temp_fd_contents(h.err);
    EXPECT_NE(errors.find("standard input"), std::string::npos) << errors;
    EXPECT_EQ(errors.substr(errors.size() - 2), "\r\n");
    EXPECT_EQ(temp_fd_contents(h.out), "");
}

// Start-up reads nothing: a producer that never ends must not keep a version or
// usage request waiting.
TEST(ProcessStart, StartReadsNoInput) {
    BoundHandles h;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(write(pipe_fds[1], "ABCD", 4), 4);
    platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
    ASSERT_EQ(platform_start(1, plain_argv), 0);
    char left[8];
    EXPECT_EQ(read(pipe_fds[0], left, sizeof left), 4);
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

// Each refusal comes before anything is read or written to standard output.
TEST(ProcessStart, InputThatCannotBeACaptureIsRefused) {
    BoundHandles h;
    const int directory = open("/tmp", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    const int same = open(("/proc/self/fd/" + std::to_string(h.out)).c_str(), O_RDONLY);
    ASSERT_GE(same, 0);
    const struct {
        const char* name;
        int in;
        const char* message;
    } cases[] = {
        {"closed", -1, "oswlog: cannot read the capture: Bad file descriptor\r\n"},
        {"a directory", directory, "oswlog: cannot read the capture: Is a directory\r\n"},
        {"standard output's own file", same,
         "oswlog: standard output is the capture file itself; nothing was read or written\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ftruncate(h.err, 0), 0);
        lseek(h.err, 0, SEEK_SET);
        platform_bind_for_test(c.in, h.out, h.err, "", "/tmp/");
        EXPECT_EQ(platform_prepare_input(), 1);
        output_flush();
        EXPECT_EQ(temp_fd_contents(h.err), c.message);
        EXPECT_EQ(temp_fd_contents(h.out), "");
    }
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    close(directory);
    close(same);
}

// The copy goes where TMPDIR says; one that cannot be made there names the folder
// and leaves standard input alone.
TEST(ProcessStart, CopyGoesToTheTemporaryFolderOfTheEnvironment) {
    BoundHandles h;
    const int status = in_child([&] {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return 90;
        write_fully(pipe_fds[1], "ABCD");
        close(pipe_fds[1]);
        setenv("TMPDIR", "/tmp/oswlog-no-such-folder", 1);
        platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
        const int refused = platform_prepare_input();
        if (handle_is_file(HANDLE_STDIN) != 1 || dos_tell(HANDLE_STDIN) != -1) return 92;  // still the pipe
        char folder[] = "/tmp/oswlog-tmpdir-XXXXXX";
        if (mkdtemp(folder) == nullptr) return 93;
        setenv("TMPDIR", folder, 1);
        const int made = platform_prepare_input();
        InputReader reader{};
        reader_init(reader, HANDLE_STDIN);
        const bool whole = read_through(reader) == "ABCD";
        const bool removed = rmdir(folder) == 0;  // empty: the copy has no name
        output_flush();
        return refused == 1 && made == 0 && whole && removed ? 0 : 94;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(temp_fd_contents(h.err),
              "oswlog: cannot make a temporary file in /tmp/oswlog-no-such-folder to hold standard input: "
              "No such file or directory\r\n");
}

// With standard output closed, the copy must not become descriptor 1: the log would
// be written into the capture being read.
TEST(ProcessStart, CopyNeverTakesAStandardDescriptor) {
    BoundHandles h;
    const int status = in_child([&] {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return 90;
        write_fully(pipe_fds[1], "ABCD");
        close(pipe_fds[1]);
        close(1);
        platform_bind_for_test(pipe_fds[0], 1, h.err, "", "/tmp/");
        if (platform_prepare_input() != 0) return 91;
        return fcntl(1, F_GETFD) != -1 ? 92 : 0;  // descriptor 1 is still closed
    });
    EXPECT_EQ(status, 0);
}

TEST(ProcessStart, TooSmallAStackIsOutOfMemory) {
    BoundHandles h;
    const int status = in_child([&] {
        rlimit limit{8 * 1024, RLIM_INFINITY};
        if (getrlimit(RLIMIT_STACK, &limit) != 0) return 90;
        limit.rlim_cur = 8 * 1024;
        if (setrlimit(RLIMIT_STACK, &limit) != 0) return 91;
        const int code = platform_start(1, plain_argv);
        output_flush();
        return code;
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(temp_fd_contents(h.out), "Out of Memory");
    EXPECT_EQ(temp_fd_contents(h.err), "");
}

TEST(ProcessExit, BoundExitThrowsWithTheLowByteAfterFlushing) {
    BoundHandles h;
    write_text(HANDLE_STDOUT, "last line\n");
    try {
        exit_program(0x1FF);
        FAIL() << "exit_program returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0xFF);
    }
    EXPECT_EQ(temp_fd_contents(h.out), "last line\r\n");
}

TEST(ProcessExit, LostOutputTurnsASuccessIntoAFailure) {
    // A log cut short on a full disk must not end with exit code 0, whether the write
    // that failed was the last one at the exit or one of the background writer's.
    const std::string long_log(3 * OUTPUT_BUFFER_SIZE, '\n');
    for (const char* log : {"a line of the log\n", long_log.c_str()}) {
        SCOPED_TRACE(std::strlen(log));
        BoundHandles h;
        const int full = open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        platform_bind_for_test(h.in, full, h.err, "", "/tmp/");
        platform_reset_state();
        write_text(HANDLE_STDOUT, log);
        int code = -1;
        try {
            exit_program(0);
        } catch (const ProgramExit& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, 1);
        EXPECT_NE(temp_fd_contents(h.err).find("could not be written"), std::string::npos);
        platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
        close(full);
    }

    // A failure keeps its own code, and a run whose output all went out ends with 0.
    BoundHandles h;
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    platform_bind_for_test(h.in, full, h.err, "", "/tmp/");
    platform_reset_state();
    write_text(HANDLE_STDOUT, "more\n");
    int code = -1;
    try {
        exit_program(3);
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 3);
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    platform_reset_state();
    write_text(HANDLE_STDOUT, "fine\n");
    try {
        exit_program(0);
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 0);
    close(full);
}

// A fatal error inside one run of several must end that run, not the program: the
// step's result is the exit code, what it wrote stays, and the next step runs.
TEST(ProcessExit, AFatalErrorEndsOnlyTheStepBeingCalled) {
    BoundHandles h;
    const auto fatal = [](const void*) -> int {
        write_text(HANDLE_STDOUT, "before the error\n");
        exit_program(0x101);
    };
    const auto fine = [](const void* context) -> int { return *static_cast<const int*>(context); };
    EXPECT_EQ(call_until_exit(fatal, nullptr), 1);
    const int seven = 7;
    EXPECT_EQ(call_until_exit(fine, &seven), 7);
    output_flush();
    EXPECT_EQ(temp_fd_contents(h.out), "before the error\r\n");
    // Outside every step, exit_program ends the program as before.
    EXPECT_THROW(exit_program(1), ProgramExit);
}

}  // namespace
