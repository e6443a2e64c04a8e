// The buffered input reader: record and line delivery across block boundaries,
// aligned refills after a seek, seeks inside the buffer, 64-bit offsets, a capture
// that starts where the handle stood, and failed reads kept apart from the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/temp_fd.h"

namespace {

struct ReaderTest : ::testing::Test {
    InputReader reader{};

    // Binds standard input to a file holding bytes and starts the reader on it.
    std::unique_ptr<BoundHandles> open_input(const std::string& bytes) {
        auto handles = std::make_unique<BoundHandles>(bytes);
        reader_init(reader, HANDLE_STDIN);
        return handles;
    }

    std::vector<int> read_all_lines(std::uint16_t n = 128) {
        std::vector<int> counts;
        std::vector<char> dest(n);
        for (int guard = 0; guard < 100; ++guard) {
            const int got = reader_read_line(reader, dest.data(), n);
            counts.push_back(got);
            if (got < 0) break;
        }
        return counts;
    }
};

std::string numbered_bytes(std::size_t n) {
    std::string bytes(n, 0);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
    return bytes;
}

TEST_F(ReaderTest, EmptyInputEndsAtOnce) {
    auto h = open_input("");
    char dest[8];
    EXPECT_EQ(reader_read(reader, dest, 4), -1);
    EXPECT_EQ(reader_read_line(reader, dest, sizeof dest), -1);
    EXPECT_EQ(dest[0], 0);
}

// 257 whole records cross the first block; the 2 trailing bytes are delivered as
// a short result, which callers take as the end.
TEST_F(ReaderTest, RecordsThenShortTailThenEnd) {
    const std::string bytes = numbered_bytes(257 * 4 + 2);
    auto h = open_input(bytes);
    char dest[4];
    for (int i = 0; i < 257; ++i) {
        ASSERT_EQ(reader_read(reader, dest, 4), 4) << "record " << i;
        ASSERT_EQ(reader.record_pos, i * 4);
        ASSERT_EQ(std::string(dest, 4), bytes.substr(static_cast<std::size_t>(i) * 4, 4));
    }
    EXPECT_EQ(reader_read(reader, dest, 4), 2);
    EXPECT_EQ(reader.record_pos, 257 * 4);
    EXPECT_EQ(std::string(dest, 2), bytes.substr(257 * 4, 2));
    EXPECT_EQ(reader_read(reader, dest, 4), -1);
    EXPECT_EQ(reader_read(reader, dest, 4), -1);  // stays at the end
}

constexpr std::int64_t BLOCK = READER_BUFFER_SIZE;

TEST_F(ReaderTest, SixByteRecordStraddlesTheBlockBoundary) {
    const std::string bytes = numbered_bytes(12000 * 6);
    auto h = open_input(bytes);
    char dest[6];
    for (int i = 0; i < 170; ++i) ASSERT_EQ(reader_read(reader, dest, 6), 6);
    ASSERT_EQ(reader_read(reader, dest, 6), 6);  // the 171st
    EXPECT_EQ(reader.record_pos, 1020);
    EXPECT_EQ(std::string(dest, 6), bytes.substr(1020, 6));
    // The record at the end of the buffer: 4 bytes from this block, 2 from the next.
    const int last_whole = static_cast<int>(BLOCK / 6);
    for (int i = 171; i < last_whole; ++i) ASSERT_EQ(reader_read(reader, dest, 6), 6);
    ASSERT_EQ(reader_read(reader, dest, 6), 6);
    EXPECT_EQ(reader.record_pos, last_whole * 6);
    EXPECT_EQ(std::string(dest, 6), bytes.substr(static_cast<std::size_t>(last_whole) * 6, 6));
    EXPECT_EQ(reader.buffer_pos, BLOCK);
    EXPECT_EQ(reader.read_ptr, static_cast<std::size_t>(last_whole * 6 + 6 - BLOCK));
}

TEST_F(ReaderTest, SeekOutsideTheBufferRefillsUpToTheNextBoundary) {
    const std::string bytes = numbered_bytes(3 * BLOCK);
    auto h = open_input(bytes);
    reader_seek(reader, BLOCK + 1000);
    char dest[30];
    ASSERT_EQ(reader_read(reader, dest, 4), 4);
    EXPECT_EQ(reader.record_pos, BLOCK + 1000);
    EXPECT_EQ(reader.buffer_pos, BLOCK + 1000);
    EXPECT_EQ(reader.buffer_end, static_cast<std::size_t>(BLOCK - 1000));  // the refill stopped at a boundary
    EXPECT_EQ(std::string(dest, 4), bytes.substr(BLOCK + 1000, 4));

    reader_seek(reader, 2 * BLOCK - 20);  // inside the buffer
    ASSERT_EQ(reader_read(reader, dest, 30), 30);  // 20 from this block, 10 from the next
    EXPECT_EQ(std::string(dest, 30), bytes.substr(2 * BLOCK - 20, 30));
    EXPECT_EQ(reader.buffer_pos, 2 * BLOCK);
    EXPECT_EQ(reader.buffer_end, static_cast<std::size_t>(BLOCK));
}

TEST_F(ReaderTest, SeekInsideTheBufferMovesOnlyTheReadPosition) {
    const std::string bytes = numbered_bytes(BLOCK + 3000);
    auto h = open_input(bytes);
    char dest[4];
    ASSERT_EQ(reader_read(reader, dest, 4), 4);
    const off_t handle_at = lseek(h->in, 0, SEEK_CUR);
    ASSERT_EQ(handle_at, BLOCK);  // one whole block read

    reader_seek(reader, 0);  // the rewind between the passes, inside the first block
    EXPECT_EQ(lseek(h->in, 0, SEEK_CUR), handle_at);
    EXPECT_EQ(reader.read_ptr, 0u);
    EXPECT_EQ(reader.buffer_end, static_cast<std::size_t>(BLOCK));
    reader_seek(reader, BLOCK - 1);  // the last buffered byte
    EXPECT_EQ(lseek(h->in, 0, SEEK_CUR), handle_at);
    EXPECT_EQ(reader.read_ptr, static_cast<std::size_t>(BLOCK - 1));
    ASSERT_EQ(reader_read(reader, dest, 1), 1);
    EXPECT_EQ(dest[0], bytes[BLOCK - 1]);

    // Just past the last buffered byte: the reader starts afresh and the handle moves.
    lseek(h->in, 0, SEEK_SET);
    reader_seek(reader, BLOCK);
    EXPECT_EQ(lseek(h->in, 0, SEEK_CUR), BLOCK);
    EXPECT_EQ(reader.buffer_pos, BLOCK);
    EXPECT_EQ(reader.buffer_end, 0u);
    ASSERT_EQ(reader_read(reader, dest, 4), 4);
    EXPECT_EQ(std::string(dest, 4), bytes.substr(BLOCK, 4));
}

TEST_F(ReaderTest, RewindAfterReadingToTheEndDeliversEverythingAgain) {
    const std::string bytes = numbered_bytes(2500);
    auto h = open_input(bytes);
    std::string first;
    std::string second;
    char dest[6];
    for (int got; (got = reader_read(reader, dest, 6)) > 0;) first.append(dest, static_cast<std::size_t>(got));
    reader_seek(reader, 0);
    for (int got; (got = reader_read(reader, dest, 6)) > 0;) second.append(dest, static_cast<std::size_t>(got));
    EXPECT_EQ(first, bytes);
    EXPECT_EQ(second, bytes);
}

// Offsets past 4 GiB must survive in buffer_pos, record_pos and the seek.
TEST_F(ReaderTest, OffsetsBeyondFourGigabytes) {
    auto h = open_input("");
    const std::int64_t far = (std::int64_t{5} << 30) + 1000;
    ASSERT_EQ(ftruncate(h->in, far + BLOCK + 2000), 0) << "sparse file";
    ASSERT_EQ(pwrite(h->in, "ABCDEFGH", 8, far), 8);
    reader_seek(reader, far);
    char dest[8];
    ASSERT_EQ(reader_read(reader, dest, 8), 8);
    EXPECT_EQ(std::string(dest, 8), "ABCDEFGH");
    EXPECT_EQ(reader.record_pos, far);
    EXPECT_EQ(reader.buffer_end, static_cast<std::size_t>(BLOCK - 1000));  // aligned to the file's blocks
    reader_seek(reader, far + BLOCK + 1996);
    EXPECT_EQ(reader_read(reader, dest, 8), 4);
    EXPECT_EQ(reader.record_pos, far + BLOCK + 1996);
}

TEST_F(ReaderTest, LinesWithTheRoomOf128) {
    const struct {
        const char* name;
        std::string input;
        std::vector<int> counts;
    } cases[] = {
        {"127 characters then LF: the LF lies past the room", std::string(127, 'a') + "\n", {127, 0, -1}},
        {"126 characters then LF", std::string(126, 'a') + "\n", {126, -1}},
        {"CR CR LF", "AB\r\r\n", {2, -1}},
        {"300 characters", std::string(300, 'x') + "\n", {127, 127, 46, -1}},
        {"last line without LF", "AB\nCDE", {2, 3, -1}},
        {"only CR and LF: an empty line", "\r\n", {0, -1}},
        {"last line of only CR bytes", "AB\n\r\r\r", {2, -1}},
        {"CR inside the line does not count", "A\rB\rC\n", {3, -1}},
        {"CRs do not use up the room", std::string(127, 'a') + std::string(5, '\r') + "\n", {127, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = open_input(c.input);
        EXPECT_EQ(read_all_lines(), c.counts);
    }
}

TEST_F(ReaderTest, LineTextAndRecordPosition) {
    auto h = open_input("AB\r\r\nsecond line\r\n\nlast");
    char dest[128];
    std::memset(dest, '#', sizeof dest);
    ASSERT_EQ(reader_read_line(reader, dest, sizeof dest), 2);
    EXPECT_STREQ(dest, "AB");
    EXPECT_EQ(reader.record_pos, 0);
    ASSERT_EQ(reader_read_line(reader, dest, sizeof dest), 11);
    EXPECT_STREQ(dest, "second line");
    EXPECT_EQ(reader.record_pos, 5);
    ASSERT_EQ(reader_read_line(reader, dest, sizeof dest), 0);
    EXPECT_STREQ(dest, "");
    ASSERT_EQ(reader_read_line(reader, dest, sizeof dest), 4);
    EXPECT_STREQ(dest, "last");
    EXPECT_EQ(reader.record_pos, 19);
    EXPECT_EQ(reader_read_line(reader, dest, sizeof dest), -1);
}

// A line that crosses a block boundary, with CRs on both sides of it, arrives whole
// and the destination is never written past n bytes.
TEST_F(ReaderTest, LineAcrossTheBlockBoundaryStaysInsideItsDestination) {
    std::string input(1020, 'z');
    input += "\n12\r34\r56\r\n";
    auto h = open_input(input);
    char dest[8 + 4];
    std::memset(dest, '#', sizeof dest);
    for (int piece = 0; piece < 1020 / 7; ++piece) ASSERT_EQ(reader_read_line(reader, dest, 8), 7);
    ASSERT_EQ(reader_read_line(reader, dest, 8), 1020 % 7);
    ASSERT_EQ(reader_read_line(reader, dest, 8), 6);
    EXPECT_STREQ(dest, "123456");
    EXPECT_EQ(std::string(dest + 8, 4), "####");
    EXPECT_EQ(reader_read_line(reader, dest, 8), -1);
}

// A capture on a handle that does not stand at 0 (the shell let another program read
// the first bytes): both passes read from there, and record_pos counts in offsets
// of the file.
TEST_F(ReaderTest, TheCaptureStartsWhereTheHandleStood) {
    const std::string bytes = numbered_bytes(40);
    BoundHandles h(bytes);
    ASSERT_EQ(lseek(h.in, 6, SEEK_SET), 6);
    reader_init(reader, HANDLE_STDIN);
    char dest[4];
    std::string first;
    for (int got; (got = reader_read(reader, dest, 4)) > 0;) first.append(dest, static_cast<std::size_t>(got));
    EXPECT_EQ(first, bytes.substr(6));
    reader_rewind(reader);
    ASSERT_EQ(reader_read(reader, dest, 4), 4);
    EXPECT_EQ(reader.record_pos, 6);
    EXPECT_EQ(std::string(dest, 4), bytes.substr(6, 4));
    EXPECT_EQ(reader_error(reader), 0);
}

// Input that cannot be read must not look like an empty capture: the reader ends
// the input as before, and keeps the reason.
TEST_F(ReaderTest, AFailedReadEndsTheInputAndIsKept) {
    BoundHandles h;
    const int write_only = open("/dev/null", O_WRONLY);
    const int directory = open("/tmp", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(write_only, 0);
    ASSERT_GE(directory, 0);
    const struct {
        const char* name;
        int fd;
        int code;
    } cases[] = {
        {"not open for reading", write_only, EBADF},
        {"a directory", directory, EISDIR},
        {"a closed descriptor", -1, EBADF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform_bind_for_test(c.fd, h.out, h.err, "", "/tmp/");
        reader_init(reader, HANDLE_STDIN);
        char dest[128];
        EXPECT_EQ(reader_read(reader, dest, 4), -1);
        EXPECT_EQ(reader_error(reader), c.code);
        EXPECT_EQ(reader_read_line(reader, dest, sizeof dest), -1);
        EXPECT_EQ(reader_error(reader), c.code);
    }
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    EXPECT_EQ(report_read_error(EISDIR), 1);
    EXPECT_EQ(h.errors(), "oswlog: cannot read the capture: Is a directory\r\n");
    close(write_only);
    close(directory);
}

// A pipe delivers what has arrived: records and lines that straddle short reads
// still come out whole.
TEST_F(ReaderTest, ShortReadsFromAPipe) {
    BoundHandles h;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
    reader_init(reader, HANDLE_STDIN);
    ASSERT_EQ(write(pipe_fds[1], "ABC", 3), 3);
    std::thread writer([&] {
        usleep(20'000);
        if (write(pipe_fds[1], "DEFGH\nline\n", 11) != 11) std::abort();
        close(pipe_fds[1]);
    });
    char dest[16];
    ASSERT_EQ(reader_read(reader, dest, 4), 4);
    EXPECT_EQ(std::string(dest, 4), "ABCD");
    EXPECT_EQ(reader_read_line(reader, dest, sizeof dest), 4);
    EXPECT_STREQ(dest, "EFGH");
    EXPECT_EQ(reader_read_line(reader, dest, sizeof dest), 4);
    EXPECT_EQ(reader.record_pos, 9);
    EXPECT_EQ(reader_read_line(reader, dest, sizeof dest), -1);
    EXPECT_EQ(reader_error(reader), 0);
    writer.join();
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    close(pipe_fds[0]);
}

// A followed pipe is read once: the learning window comes again from memory after
// the rewind, then the pipe goes on, and record_pos keeps the capture's offsets. A
// window whose memory is full ends the learning there, inside a record or not.
TEST_F(ReaderTest, FollowedPipeReplaysItsLearningWindow) {
    const std::string bytes = numbered_bytes(3 * READER_BUFFER_SIZE + 100);
    const struct {
        const char* name;
        std::size_t tape_limit;
        std::size_t learned;  // bytes the learning records take before it ends
    } cases[] = {
        {"window ends inside a record", 10, 10},
        {"window ends across a block", READER_BUFFER_SIZE + 8, READER_BUFFER_SIZE + 8},
        {"window larger than the capture", 4 * READER_BUFFER_SIZE, bytes.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundHandles h;
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        platform_bind_for_test(pipe_fds[0], h.out, h.err, "", "/tmp/");
        std::thread writer([&] {
            for (std::size_t at = 0; at < bytes.size(); at += 1000) {
                const std::size_t n = std::min<std::size_t>(1000, bytes.size() - at);
                if (write(pipe_fds[1], bytes.data() + at, n) != static_cast<ssize_t>(n)) std::abort();
            }
            close(pipe_fds[1]);
        });
        reader_init(reader, HANDLE_STDIN);
        ReaderFollow follow;
        follow.tape_limit = c.tape_limit;
        reader_follow(reader, follow);

        std::string learned;
        char dest[4];
        int got;
        while ((got = reader_read(reader, dest, 4)) > 0) learned.append(dest, static_cast<std::size_t>(got));
        EXPECT_EQ(learned, bytes.substr(0, c.learned));

        reader_rewind(reader);
        std::string decoded;
        bool offsets_right = true;
        while ((got = reader_read(reader, dest, 4)) == 4) {
            offsets_right = offsets_right && reader.record_pos == static_cast<std::int64_t>(decoded.size());
            decoded.append(dest, 4);
        }
        EXPECT_TRUE(offsets_right);
        EXPECT_EQ(decoded, bytes);
        EXPECT_EQ(got, -1);
        EXPECT_EQ(reader_error(reader), 0);
        EXPECT_TRUE(follow.tape.empty());  // handed out, and its memory given back
        writer.join();
        platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
        close(pipe_fds[0]);
    }
}

}  // namespace
