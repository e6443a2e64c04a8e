// File handles: open and its error result, the console test, the unbuffered line
// reader, opening only regular files and reading their lines in blocks, the command
// tail, the program directory and the two memory routines.
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "platform/platform.h"
#include "support/temp_fd.h"

namespace {

// Runs the platform layer's handle calls against real files, pipes, devices and a forked child.
// BoundHandles or platform_bind_for_test decides which descriptors stand behind the standard
// handles, and the latest binding counts, so a test can swap in its own input while its
// BoundHandles object supplies the rest. Failure is reported in different ways that callers must
// keep apart: dos_open returns non-zero, dos_read returns 0 just as at the end, and the line
// readers return -1. The later tests cover regular-file opening, block-wise line reading and the
// two memory routines.
TEST(DosFiles, OpenOfAMissingFileLeavesTheHandleAlone) {
    // An arbitrary value that must survive: the handle is not written when the open fails, so a
    // caller has to look at the result before using it.
    std::uint16_t handle = 777;
    EXPECT_NE(dos_open("/tmp/oswlog-no-such-dir/none.txt", 0, &handle), 0);
    EXPECT_EQ(handle, 777);
}

TEST(DosFiles, OpenReadSeekClose) {
    // mkstemp writes the final name over the X characters, so this has to be a writable array.
    char name[] = "/tmp/oswlog-open-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "hello world", 11), 11);
    close(fd);

    std::uint16_t handle = 0;
    ASSERT_EQ(dos_open(static_cast<const char*>(name), 0, &handle), 0);
    EXPECT_GE(handle, 3);  // never taken for a standard handle
    EXPECT_EQ(handle_is_file(handle), 1);
    EXPECT_EQ(dos_seek(handle, 6), 0);
    // Zeroed and longer than the 5 bytes read, so the text is terminated for the comparison
    // whatever dos_read does behind its data.
    char buffer[16] = {};
    EXPECT_EQ(dos_read(handle, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(dos_read(handle, buffer, sizeof buffer), 0);  // the end
    EXPECT_NE(dos_seek(handle, -1), 0);
    EXPECT_EQ(dos_close(handle), 0);
    // The count alone does not tell a bad handle from the end of the file.
    EXPECT_EQ(dos_read(handle, buffer, sizeof buffer), 0);  // a failed read reads as the end
    unlink(name);
}

TEST(DosFiles, StandardInputDeliversTheFileInOrderAndAfterSeeks) {
    // Requests across 64 KiB boundaries and after seeks deliver exactly the file's
    // bytes at their offsets.
    std::string bytes(200000, 0);
    // i * 7 alone would repeat every 256 bytes. The XOR with i >> 8 makes neighbouring stretches
    // differ: index 0 gives 0, index 256 gives 1, so data taken from one stretch too far shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) ^ (i >> 8));
    BoundHandles h(bytes);
    std::string got;
    char piece[1024];
    // 65536 is no multiple of 1000, so the request that starts at 65000 runs across the first 64
    // KiB boundary. After 200 full pieces the count of 0 ends the loop.
    for (std::uint16_t n; (n = dos_read(HANDLE_STDIN, piece, 1000)) > 0;) got.append(piece, n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(dos_read(HANDLE_STDIN, piece, 10), 0);

    // Start, last byte before 64 KiB, the boundary itself, last byte before 128 KiB, and last byte
    // of the file. The first seek also shows that reading works again after the end was reached.
    for (const std::int64_t offset : {0, 65535, 65536, 131071, 199999}) {
        SCOPED_TRACE(offset);
        ASSERT_EQ(dos_seek(HANDLE_STDIN, offset), 0);
        const std::uint16_t n = dos_read(HANDLE_STDIN, piece, 1024);
        // Near the end the count is what remains: at offset 199999 that is 1 byte of the 1024
        // asked for.
        const std::size_t expected = std::min<std::size_t>(1024, bytes.size() - static_cast<std::size_t>(offset));
        ASSERT_EQ(n, expected);
        EXPECT_EQ(std::string(piece, n), bytes.substr(static_cast<std::size_t>(offset), n));
    }
}

// A closed standard descriptor would otherwise come back from open() as handle 0.
TEST(DosFiles, OpenNeverReturnsAStandardHandle) {
    // open() gives the lowest free descriptor, so closing 0 makes 0 the natural result. The copy
    // is kept to put the process's own standard input back.
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    std::uint16_t handle = 0;
    const int result = dos_open("/dev/null", 0, &handle);
    // Restored before the first assertion: a failing ASSERT leaves the function, and later tests
    // would run without descriptor 0.
    dup2(saved, 0);
    close(saved);
    ASSERT_EQ(result, 0);
    EXPECT_GE(handle, 3);
    dos_close(handle);
}

TEST(DosFiles, ConsoleTest) {
    BoundHandles h;
    EXPECT_EQ(handle_is_file(HANDLE_STDIN), 1);  // a file

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // Replaces standard input alone; output and error stay with the descriptors that h opened.
    platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
    EXPECT_EQ(handle_is_file(HANDLE_STDIN), 1);  // a pipe is redirected input too
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    // Takes the place of a terminal, which an automated run may not have; both are character
    // devices.
    const int null_fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    platform_bind_for_test(null_fd, h.out, h.err, "", "/tmp/");
    EXPECT_EQ(handle_is_file(HANDLE_STDIN), 0);  // a character device, like the console
    close(null_fd);
}

// n is the size of the whole buffer with its terminator, so n = 4 gives at most 3 characters. With
// "ABC\nD\n" the first call fills up before it meets the LF, and the next call finds that LF at
// once and returns an empty line.
TEST(DosFiles, ReadLine) {
    const struct {
        const char* name;
        std::string input;
        std::uint16_t n;
        std::vector<std::string> lines;  // "<end>" for -1
    } cases[] = {
        {"two letters, CR LF", "AB\r\n", 1024, {"AB", "<end>"}},
        {"empty file", "", 1024, {"<end>"}},
        {"last line without LF", "one\ntwo", 1024, {"one", "two", "<end>"}},
        {"CR dropped anywhere", "A\rB\r\rC\r\n", 1024, {"ABC", "<end>"}},
        {"empty line", "\n\nX\n", 1024, {"", "", "X", "<end>"}},
        {"cut at n - 1, the rest comes next", "ABCDEFG\nH\n", 4, {"ABC", "DEF", "G", "H", "<end>"}},
        {"a rest of only the LF is an empty line", "ABC\nD\n", 4, {"ABC", "", "D", "<end>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundHandles h(c.input);
        std::vector<std::string> lines;
        // Exactly n bytes and no zero among them, so the terminator that strlen relies on has to
        // come from dos_read_line.
        std::vector<char> buffer(c.n, '#');
        // The longest case needs five calls. The bound turns a reader that does not report the end
        // into a failed comparison instead of a hang.
        for (int guard = 0; guard < 20; ++guard) {
            const int got = dos_read_line(HANDLE_STDIN, buffer.data(), c.n);
            // The end is negative because 0 is a valid result: an empty line.
            if (got < 0) {
                lines.emplace_back("<end>");
                break;
            }
            ASSERT_EQ(static_cast<std::size_t>(got), std::strlen(buffer.data()));
            lines.emplace_back(buffer.data());
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(DosFiles, CommandTailJoinsTheArgumentsAndCutsAt127) {
    BoundHandles h("", nullptr, nullptr);  // the real tail: from platform_start's arguments
    char program[] = "oswlog";
    char a[] = "-T";
    char b[] = "-echo";
    char empty[] = "";
    std::string long_arg(200, 'x');

    const struct {
        const char* name;
        std::vector<char*> argv;
        std::string tail;
    } cases[] = {
        {"no arguments", {program}, ""},
        {"one", {program, a}, "-T"},
        {"joined by single spaces", {program, a, b}, "-T -echo"},
        {"an empty argument keeps its place", {program, a, empty, b}, "-T  -echo"},
        {"cut at 127", {program, a, long_arg.data()}, ("-T " + long_arg).substr(0, 127)},
    };
    // Taken by value, since the terminating null pointer is added to argv and the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        c.argv.push_back(nullptr);
        // The null pointer is not counted: {program, "-T", null} has size 3 and argc 2. This call
        // has to come before read_command_tail, which returns the arguments given here.
        ASSERT_EQ(platform_start(static_cast<int>(c.argv.size()) - 1, c.argv.data()), 0);
        // Room for 127 characters and the terminator. The long case keeps "-T " and 124 of the 200
        // x characters.
        char tail[128];
        std::memset(tail, '#', sizeof tail);
        read_command_tail(tail);
        EXPECT_EQ(std::string(tail), c.tail);
    }
}

TEST(DosFiles, BoundCommandTailIsCutAt127) {
    const std::string long_tail(300, 'q');
    // A tail bound by a test obeys the same limit as a real one: 127 of these 300 characters come
    // back.
    BoundHandles h("", long_tail.c_str());
    char tail[128];
    read_command_tail(tail);
    EXPECT_EQ(std::string(tail), long_tail.substr(0, 127));
}

TEST(DosFiles, ProgramDirectoryOfTheRunningProgram) {
    // The null pointer for the directory asks for the real one; the empty tail is a bound value.
    BoundHandles h("", "", nullptr);
    char directory[PATH_BUFFER_SIZE];
    ASSERT_EQ(program_directory(directory, sizeof directory), 0);
    const std::size_t length = std::strlen(directory);
    ASSERT_GT(length, 1u);
    EXPECT_EQ(directory[0], '/');
    // The closing slash is part of the result, so a file name can be appended directly.
    EXPECT_EQ(directory[length - 1], '/');

    char exe[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
    EXPECT_EQ(std::string(exe).substr(0, length), std::string(directory));
    // Together with the prefix check this pins down the deepest folder: for /a/b/prog the result
    // must be /a/b/, as /a/ would leave a slash in the rest.
    EXPECT_EQ(std::string(exe).find('/', length), std::string::npos);

    // A small destination is reported and left empty: a cut path would name another
    // directory, and a file sought there would be someone else's.
    char small[4];
    // With no zero byte in it beforehand, the buffer can read as empty only if the failing call
    // wrote the terminator.
    std::memset(small, '#', sizeof small);
    EXPECT_NE(program_directory(small, sizeof small), 0);
    EXPECT_EQ(std::string(small), "");
}

TEST(DosFiles, BoundProgramDirectory) {
    // A bound directory comes back as given, closing slash included, so whoever binds one has to
    // supply that slash.
    BoundHandles h("", "", "/some/where/");
    char directory[PATH_BUFFER_SIZE];
    EXPECT_EQ(program_directory(directory, sizeof directory), 0);
    EXPECT_STREQ(directory, "/some/where/");
}

// Makes a fresh folder under /tmp and removes it (and what the test put there).
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/oswlog-files-XXXXXX";
        // ASSERT macros return from the function and cannot be used in a constructor, so a failed
        // set-up stops the whole run.
        if (mkdtemp(name) == nullptr) std::abort();
        path = name;
    }
    // remove_all deletes symbolic links themselves and does not follow them, so a link to a device
    // or to itself goes away without touching its target.
    ~TempFolder() { std::filesystem::remove_all(path); }
    // Creates or overwrites the file and returns its full path. A short write aborts as well, so a
    // test does not go on with half its input.
    std::string file(const char* name, const std::string& bytes) const {
        const std::string full = path + "/" + name;
        const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
        close(fd);
        return full;
    }
};

// A FIFO must not block the open, a device must not be read forever, and each
// refusal says why.
TEST(RegularFiles, OnlyRegularFilesOpenAndEveryRefusalHasItsReason) {
    TempFolder folder;
    const std::string regular = folder.file("map.txt", "2A5C B0\n");
    const std::string fifo = folder.path + "/fifo";
    // With no writer, a plain blocking open for reading would wait here for good, and the test
    // would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string to_zero = folder.path + "/zero";
    ASSERT_EQ(symlink("/dev/zero", to_zero.c_str()), 0);
    // A link that names itself: the system gives up resolving it and reports ELOOP.
    const std::string loop = folder.path + "/loop";
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::string to_regular = folder.path + "/link";
    ASSERT_EQ(symlink(regular.c_str(), to_regular.c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        // 0, a system error number, or the program's own ERROR_NOT_REGULAR_FILE for something that
        // exists but is of the wrong kind. error_text takes both sorts, as the checks after the
        // loop show.
        int code;
    } cases[] = {
        {"regular file", regular, 0},
        {"a link to a regular file", to_regular, 0},
        {"missing", folder.path + "/none.txt", ENOENT},
        {"directory", folder.path, ERROR_NOT_REGULAR_FILE},
        {"FIFO without a writer", fifo, ERROR_NOT_REGULAR_FILE},
        {"link to /dev/zero", to_zero, ERROR_NOT_REGULAR_FILE},
        {"link loop", loop, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t handle = 0;
        EXPECT_EQ(open_regular_file(Text(c.path.c_str()), &handle), c.code);
        if (c.code == 0) {
            EXPECT_GE(handle, 3);
            char buffer[16];
            EXPECT_EQ(dos_read(handle, buffer, sizeof buffer), 8);  // reads block again
            dos_close(handle);
        } else {
            // A refusal leaves the caller's handle as it was, so there is nothing to close.
            EXPECT_EQ(handle, 0);
        }
    }
    EXPECT_STREQ(error_text(ERROR_NOT_REGULAR_FILE), "Not a regular file");
    EXPECT_STREQ(error_text(ELOOP), "Too many levels of symbolic links");
}

TEST(RegularFiles, UnreadableFileAndFullDescriptorTable) {
    TempFolder folder;
    const std::string secret = folder.file("secret.txt", "x\n");
    ASSERT_EQ(chmod(secret.c_str(), 0), 0);
    std::uint16_t handle = 0;
    if (geteuid() == 0) {
        std::cout << "skipped the permission case: the test runs as root, who may read anything\n";
    } else {
        EXPECT_EQ(open_regular_file(Text(secret.c_str()), &handle), EACCES);
    }
    const std::string regular = folder.file("map.txt", "x\n");
    // The descriptor limit applies to a whole process, so it is lowered in a child and the test
    // program keeps its own.
    const pid_t pid = fork();
    if (pid == 0) {
        // The limit is one more than the highest number allowed: with 3, just 0 to 2 may exist,
        // and an open that needs a fourth fails with EMFILE.
        rlimit limit{3, 3};  // only the standard descriptors
        // A code of its own, so that the status printed on failure tells a failed set-up (90) from
        // a wrong result (1).
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(90);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        std::uint16_t child_handle = 0;
        // _exit skips exit handlers and the flushing of buffers copied from the parent, which
        // would otherwise print pending test output twice.
        _exit(open_regular_file(Text(regular.c_str()), &child_handle) == EMFILE ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Reads every line of bytes with line_file_read; "<long>" stands for a skipped line.
std::vector<std::string> line_file_lines(const std::string& bytes) {
    BoundHandles h(bytes);
    auto file = std::make_unique<LineFile>();
    line_file_init(*file, HANDLE_STDIN);
    std::vector<std::string> lines;
    // Well above the 30001 calls of the largest test, and there to stop a reader that does not
    // come to an end.
    for (int guard = 0; guard < 100'000; ++guard) {
        const char* line = nullptr;
        const int got = line_file_read(*file, &line);
        if (got == -1) break;
        // Tested before the result is used as a length: it is a code, and the loop goes on because
        // the lines after a long one are still to come.
        if (got == LINE_TOO_LONG) {
            lines.emplace_back("<long>");
            continue;
        }
        EXPECT_EQ(static_cast<std::size_t>(got), std::strlen(line));
        // Copied out before the next call to line_file_read, so the list does not depend on how
        // long the returned pointer stays good.
        lines.emplace_back(line, static_cast<std::size_t>(got));
    }
    return lines;
}

// The limit counts the characters before the LF: LINE_FILE_LIMIT of them are a line, one more
// makes the line "<long>". A long line gives one such result however far it runs, as the last line
// of twice over_line shows. An unterminated last line counts if something other than CR is in it.
TEST(LineFile, LinesAreReadWholeAndALongOneIsSkippedWhole) {
    const std::string limit_line(LINE_FILE_LIMIT, 'L');
    const std::string over_line(LINE_FILE_LIMIT + 1, 'O');
    // A line whose end lies past the limit, holding a text that reads as a line of
    // its own if the line were split at the limit.
    const std::string hidden = std::string(LINE_FILE_LIMIT - 3, 'h') + "2A5C B0=Q";
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"two letters, CR LF", "AB\r\n", {"AB"}},
        {"last line without LF", "one\ntwo", {"one", "two"}},
        {"CR dropped anywhere", "A\rB\r\rC\r\n", {"ABC"}},
        {"empty lines", "\n\nX\n", {"", "", "X"}},
        {"last line of only CR bytes is no line", "X\n\r\r", {"X"}},
        {"a line of exactly the limit", limit_line + "\nnext\n", {limit_line, "next"}},
        {"the limit without LF at the end", limit_line, {limit_line}},
        {"one over the limit is skipped", over_line + "\nnext\n", {"<long>", "next"}},
        {"a long line is never split", hidden + "\nnext\n", {"<long>", "next"}},
        {"a long last line", "first\n" + over_line + over_line, {"first", "<long>"}},
        {"empty lines after a long one", std::string(3000, 'a') + "\n\n\nb", {std::string(3000, 'a'), "", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_file_lines(c.input), c.lines);
    }
}

// Many short lines: each block ends inside a line, which must continue in the next.
TEST(LineFile, LinesStraddlingBlockEnds) {
    std::string input;
    std::vector<std::string> expected;
    for (int i = 0; i < 30000; ++i) {
        expected.push_back("line " + std::to_string(i));
        input += expected.back() + "\r\n";
    }
    EXPECT_EQ(line_file_lines(input), expected);
}

TEST(LineFile, AFailedReadEndsTheFileAndIsKept) {
    BoundHandles h;
    // Reading from a descriptor opened for writing alone fails with EBADF, a simple way to get a
    // read error on demand.
    const int write_only = open("/dev/null", O_WRONLY);
    ASSERT_GE(write_only, 0);
    platform_bind_for_test(write_only, h.out, h.err, "", "/tmp/");
    auto file = std::make_unique<LineFile>();
    line_file_init(*file, HANDLE_STDIN);
    const char* line = nullptr;
    // The same result as at a normal end. A caller that must know whether the file was read
    // completely has to look at the error field after its loop.
    EXPECT_EQ(line_file_read(*file, &line), -1);
    EXPECT_EQ(file->error, EBADF);
    close(write_only);
}

TEST(DosFiles, SameFileMeansTheSameRegularFile) {
    BoundHandles h;
    // Opening the /proc entry gives a second, independent descriptor for the same file without
    // needing its name, so the test compares files and not descriptor numbers.
    const int again = open(("/proc/self/fd/" + std::to_string(h.in)).c_str(), O_RDWR);
    ASSERT_GE(again, 3);
    const int null_in = open("/dev/null", O_RDONLY);
    const int null_out = open("/dev/null", O_WRONLY);
    const struct {
        const char* name;
        int in;
        int out;
        // 1 needs a regular file on both sides: /dev/null opened twice gives 0, and so does a
        // descriptor that cannot be examined.
        int same;
    } cases[] = {
        {"two files", h.in, h.out, 0},
        {"one file opened twice", h.in, again, 1},
        {"one descriptor", h.in, h.in, 1},
        {"the same device is not a file", null_in, null_out, 0},
        {"a closed descriptor", -1, h.out, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform_bind_for_test(c.in, c.out, h.err, "", "/tmp/");
        EXPECT_EQ(same_file(HANDLE_STDIN, HANDLE_STDOUT), c.same);
    }
    // Puts h's own descriptors back before the extra ones are closed, so that the standard handles
    // do not refer to closed descriptors.
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    close(again);
    close(null_in);
    close(null_out);
}

TEST(DosFiles, TellGivesTheOffsetOrMinusOne) {
    BoundHandles h("0123456789");
    ASSERT_EQ(dos_seek(HANDLE_STDIN, 7), 0);
    EXPECT_EQ(dos_tell(HANDLE_STDIN), 7);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // A pipe has no position, so the offset cannot be given and -1 comes back. Since 0 is a real
    // offset, callers have to test for the negative value.
    platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
    EXPECT_EQ(dos_tell(HANDLE_STDIN), -1);
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

TEST(MemoryRoutines, MoveBytesOverlapsInBothDirections) {
    char up[] = "abcdefgh";
    // The arguments are source, destination, count, the reverse of memmove's first two. Copying
    // upwards from the first byte would read bytes already overwritten and give "abababah", so
    // this direction has to run from the end.
    move_bytes(up, up + 2, 5);  // source below the destination
    EXPECT_STREQ(up, "ababcdeh");
    char down[] = "abcdefgh";
    // Here the destination lies below the source, and the copy has to start at the first byte: c
    // to g move down, and the old f, g and h remain behind them.
    move_bytes(down + 2, down, 5);
    EXPECT_STREQ(down, "cdefgfgh");
    char odd[] = "abc";
    // A count of 0 changes nothing, even with overlapping pointers.
    move_bytes(odd, odd + 1, 0);
    EXPECT_STREQ(odd, "abc");
}

TEST(MemoryRoutines, FindByte) {
    const char text[] = "ab\ncd\n";
    EXPECT_EQ(find_byte(text, 6, '\n'), text + 2);
    // The LF is at index 2, the first byte after the two searched. The result is a null pointer,
    // not a pointer to the end.
    EXPECT_EQ(find_byte(text, 2, '\n'), nullptr);  // outside the n bytes
    EXPECT_EQ(find_byte(text, 0, 'a'), nullptr);
    // The count of 7 takes in the literal's terminator at index 6, so a zero byte can be searched
    // for like any other.
    EXPECT_EQ(find_byte(text, 7, 0), text + 6);
}

}  // namespace
