// File handles: open and its error result, the console test, the unbuffered line
// reader, the command tail, the program directory and the two memory routines.
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/platform.h"
#include "support/temp_fd.h"

namespace {

TEST(DosFiles, OpenOfAMissingFileLeavesTheHandleAlone) {
    std::uint16_t handle = 777;
    EXPECT_NE(dos_open("/tmp/oswlog-no-such-dir/none.txt", 0, &handle), 0);
    EXPECT_EQ(handle, 777);
}

TEST(DosFiles, OpenReadSeekClose) {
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
    char buffer[16] = {};
    EXPECT_EQ(dos_read(handle, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(dos_read(handle, buffer, sizeof buffer), 0);  // the end
    EXPECT_NE(dos_seek(handle, -1), 0);
    EXPECT_EQ(dos_close(handle), 0);
    EXPECT_EQ(dos_read(handle, buffer, sizeof buffer), 0);  // a failed read reads as the end
    unlink(name);
}

// A closed standard descriptor would otherwise come back from open() as handle 0.
TEST(DosFiles, StandardInputReadAheadDeliversTheFileInOrderAndAfterSeeks) {
    // Standard input is read ahead in large blocks; requests across a block's end
    // and after seeks must still deliver exactly the file's bytes at their offsets.
    std::string bytes(200000, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) ^ (i >> 8));
    BoundHandles h(bytes);
    std::string got;
    char piece[1024];
    for (std::uint16_t n; (n = dos_read(HANDLE_STDIN, piece, 1000)) > 0;) got.append(piece, n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(dos_read(HANDLE_STDIN, piece, 10), 0);

    for (const std::int64_t offset : {0, 65535, 65536, 131071, 199999}) {
        SCOPED_TRACE(offset);
        ASSERT_EQ(dos_seek(HANDLE_STDIN, offset), 0);
        const std::uint16_t n = dos_read(HANDLE_STDIN, piece, 1024);
        const std::size_t expected = std::min<std::size_t>(1024, bytes.size() - static_cast<std::size_t>(offset));
        ASSERT_EQ(n, expected);
        EXPECT_EQ(std::string(piece, n), bytes.substr(static_cast<std::size_t>(offset), n));
    }
}

TEST(DosFiles, OpenNeverReturnsAStandardHandle) {
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    std::uint16_t handle = 0;
    const int result = dos_open("/dev/null", 0, &handle);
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
    platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
    EXPECT_EQ(handle_is_file(HANDLE_STDIN), 1);  // a pipe is redirected input too
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    const int null_fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    platform_bind_for_test(null_fd, h.out, h.err, "", "/tmp/");
    EXPECT_EQ(handle_is_file(HANDLE_STDIN), 0);  // a character device, like the console
    close(null_fd);
}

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
        std::vector<char> buffer(c.n, '#');
        for (int guard = 0; guard < 20; ++guard) {
            const int got = dos_read_line(HANDLE_STDIN, buffer.data(), c.n);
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
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        c.argv.push_back(nullptr);
        ASSERT_EQ(platform_start(static_cast<int>(c.argv.size()) - 1, c.argv.data()), 0);
        char tail[128];
        std::memset(tail, '#', sizeof tail);
        read_command_tail(tail);
        EXPECT_EQ(std::string(tail), c.tail);
    }
}

TEST(DosFiles, BoundCommandTailIsCutAt127) {
    const std::string long_tail(300, 'q');
    BoundHandles h("", long_tail.c_str());
    char tail[128];
    read_command_tail(tail);
    EXPECT_EQ(std::string(tail), long_tail.substr(0, 127));
}

TEST(DosFiles, ProgramDirectoryOfTheRunningProgram) {
    BoundHandles h("", "", nullptr);
    char directory[PATH_BUFFER_SIZE];
    ASSERT_EQ(program_directory(directory, sizeof directory), 0);
    const std::size_t length = std::strlen(directory);
    ASSERT_GT(length, 1u);
    EXPECT_EQ(directory[0], '/');
    EXPECT_EQ(directory[length - 1], '/');

    char exe[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", exe), nullptr);
    EXPECT_EQ(std::string(exe).substr(0, length), std::string(directory));
    EXPECT_EQ(std::string(exe).find('/', length), std::string::npos);

    // A small destination is cut, terminated, and reported.
    char small[4];
    std::memset(small, '#', sizeof small);
    EXPECT_NE(program_directory(small, sizeof small), 0);
    EXPECT_EQ(std::string(small), std::string(directory).substr(0, 3));
}

TEST(DosFiles, BoundProgramDirectory) {
    BoundHandles h("", "", "/some/where/");
    char directory[PATH_BUFFER_SIZE];
    EXPECT_EQ(program_directory(directory, sizeof directory), 0);
    EXPECT_STREQ(directory, "/some/where/");
}

TEST(MemoryRoutines, MoveBytesOverlapsInBothDirections) {
    char up[] = "abcdefgh";
    move_bytes(up, up + 2, 5);  // source below the destination
    EXPECT_STREQ(up, "ababcdeh");
    char down[] = "abcdefgh";
    move_bytes(down + 2, down, 5);
    EXPECT_STREQ(down, "cdefgfgh");
    char odd[] = "abc";
    move_bytes(odd, odd + 1, 0);
    EXPECT_STREQ(odd, "abc");
}

TEST(MemoryRoutines, FindByte) {
    const char text[] = "ab\ncd\n";
    EXPECT_EQ(find_byte(text, 6, '\n'), text + 2);
    EXPECT_EQ(find_byte(text, 2, '\n'), nullptr);  // outside the n bytes
    EXPECT_EQ(find_byte(text, 0, 'a'), nullptr);
    EXPECT_EQ(find_byte(text, 7, 0), text + 6);
}

}  // namespace
