// The output writer: LF becomes CR LF, the buffered standard output keeps its
// order against standard error, show_message reaches standard error only when it
// is another file, and failed writes are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "support/temp_fd.h"

namespace {

STORED_TEXT auto msg_stored_two_lines = scramble_text("first\nsecond\n");

TEST(OutputWriter, LineEnds) {
    const struct {
        const char* name;
        Text text;
        std::string written;
    } cases[] = {
        {"LF alone", '\n', "\r\n"},
        {"empty text", "", ""},
        {"the character 0 is the empty text", Text(static_cast<char>(0)), ""},
        {"no line end", "abc", "abc"},
        {"two lines", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"CR already there is kept", "one\r\n", "one\r\r\n"},
        {"a CR alone", "a\rb", "a\rb"},
        {"LFs only", "\n\n\n", "\r\n\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundHandles h;
        EXPECT_EQ(write_text(HANDLE_STDOUT, c.text), 0);
        EXPECT_EQ(h.output(), c.written);
        EXPECT_EQ(h.errors(), "");
    }
}

TEST(OutputWriter, BellAloneToStandardError) {
    BoundHandles h;
    EXPECT_EQ(write_text(HANDLE_STDERR, '\a'), 0);
    EXPECT_EQ(h.errors(), "\a");
    EXPECT_EQ(h.output(), "");
}

TEST(OutputWriter, StoredTextIsMadePlain) {
    BoundHandles h;
    EXPECT_EQ(write_text(HANDLE_STDOUT, msg_stored_two_lines), 0);
    EXPECT_EQ(h.output(), "first\r\nsecond\r\n");
}

// Both streams on one file: every write to standard error lets the buffered
// standard output out first, as unbuffered writes would have come out.
TEST(OutputWriter, StreamsInterleaveInWritingOrder) {
    BoundHandles h;
    platform_bind_for_test(h.in, h.out, h.out, "", "/tmp/");
    write_text(HANDLE_STDOUT, "log 1\n");
    write_text(HANDLE_STDERR, '\a');
    write_text(HANDLE_STDOUT, "log 2\n");
    write_text(HANDLE_STDERR, "stats\n");
    write_text(HANDLE_STDOUT, "tail");
    platform_flush();
    EXPECT_EQ(temp_fd_contents(h.out), "log 1\r\n\alog 2\r\nstats\r\ntail");
}

TEST(OutputWriter, LargeOutputArrivesWhole) {
    BoundHandles h;
    std::string expected;
    const std::string line(99, 'w');
    for (std::size_t i = 0; i < 3 * OUTPUT_BUFFER_SIZE / 100; ++i) {  // over three times the buffer
        write_text(HANDLE_STDOUT, Text(static_cast<const char*>((line + "\n").c_str())));
        expected += line + "\r\n";
    }
    EXPECT_EQ(h.output(), expected);
}

// A text from outside goes out shown, however long, and its line feeds are shown
// too: they are not the program's line ends.
TEST(OutputWriter, ShownTextArrivesWholeWithItsControlsEscaped) {
    BoundHandles h;
    std::string text;
    std::string expected;
    for (int i = 0; i < 300; ++i) {  // longer than a piece, with forms across its end
        text += "a\x1B\n\x9B";
        expected += "a^[^J\\x9B";
    }
    EXPECT_EQ(write_shown(HANDLE_STDOUT, Text(text.c_str())), 0);
    EXPECT_EQ(write_shown(HANDLE_STDOUT, ""), 0);
    write_text(HANDLE_STDOUT, '\n');
    EXPECT_EQ(h.output(), expected + "\r\n");
}

// A decoding pass holds standard error's bytes back where their order against the
// log shows nowhere: standard error gets the same bytes in its own order, in
// writes of a buffer each, and a line straight to standard error keeps its place.
TEST(OutputWriter, HeldErrorsKeepTheirBytesAndOrder) {
    BoundHandles h;
    {
        const HeldErrors held(true);
        write_text(HANDLE_STDOUT, "log\n");
        for (int i = 0; i < 5000; ++i) write_text(HANDLE_STDERR, '\a');
        write_text(HANDLE_STDERR, "warning\n");
        char* const line = output_reserve(HANDLE_STDERR);
        std::memcpy(line, "direct\n", 7);
        output_commit(line + 7);
        write_text(HANDLE_STDERR, "last\n");
        // The bells beyond one buffer, the warning and the direct line are out; the
        // last text waits until the hold ends.
        EXPECT_EQ(temp_fd_contents(h.err), std::string(5000, '\a') + "warning\r\ndirect\r\n");
    }
    EXPECT_EQ(h.errors(), std::string(5000, '\a') + "warning\r\ndirect\r\nlast\r\n");
    EXPECT_EQ(h.output(), "log\r\n");
}

// Where both lead to one file nothing waits, so the streams still interleave as
// written; an end of the output (a flush, as at the program's exit) writes what a
// hold keeps.
TEST(OutputWriter, HeldErrorsWaitOnlyInAFileOfTheirOwn) {
    {
        BoundHandles h;
        platform_bind_for_test(h.in, h.out, h.out, "", "/tmp/");
        const HeldErrors held(true);
        write_text(HANDLE_STDOUT, "log 1\n");
        write_text(HANDLE_STDERR, '\a');
        write_text(HANDLE_STDOUT, "log 2\n");
        platform_flush();
        EXPECT_EQ(temp_fd_contents(h.out), "log 1\r\n\alog 2\r\n");
    }
    BoundHandles h;
    const HeldErrors held(true);
    write_text(HANDLE_STDERR, '\a');
    EXPECT_EQ(temp_fd_contents(h.err), "");
    output_flush();
    EXPECT_EQ(temp_fd_contents(h.err), "\a");
}

// Nothing put into the null device is kept, so no order between the two streams
// can show there, however both reach it.
TEST(OutputWriter, TheNullDeviceKeepsNoOrder) {
    BoundHandles h;
    const int null_out = open("/dev/null", O_WRONLY);
    const int null_err = dup(null_out);
    platform_bind_for_test(h.in, null_out, null_err, "", "/tmp/");
    EXPECT_TRUE(output_errors_apart(HANDLE_STDOUT));
    const int same = dup(h.out);
    platform_bind_for_test(h.in, h.out, same, "", "/tmp/");
    EXPECT_FALSE(output_errors_apart(HANDLE_STDOUT));
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    close(same);
    close(null_out);
    close(null_err);
}

TEST(OutputWriter, ShowMessageToBothWhenStandardOutputIsAnotherFile) {
    BoundHandles h;
    EXPECT_EQ(show_message("Warning\nnext\n"), 0);
    EXPECT_EQ(h.output(), "Warning\r\nnext\r\n");
    // On standard error, beside other programs' messages, it is marked as ours.
    EXPECT_EQ(h.errors(), "oswlog: Warning\r\nnext\r\n");
}

// Two descriptors on one file are one destination: the message is written once.
TEST(OutputWriter, ShowMessageOnceWhenBothLeadToTheSameFile) {
    BoundHandles h;
    const int same = dup(h.out);
    platform_bind_for_test(h.in, h.out, same, "", "/tmp/");
    EXPECT_EQ(show_message("Warning\n"), 0);
    platform_flush();
    EXPECT_EQ(temp_fd_contents(h.out), "Warning\r\n");
    close(same);
}

TEST(OutputWriter, ShowMessageLooksAtTheHandlesOnlyOnce) {
    BoundHandles h;
    show_message("a");
    // Standard error now on standard output's file: the first answer still holds.
    const int same = dup(h.out);
    dup2(same, h.err);
    close(same);
    // Still to both, now one file; and as for two files, standard output's buffer
    // does not go out first.
    show_message("b");
    platform_flush();
    EXPECT_EQ(temp_fd_contents(h.out), "oswlog: bab");

    platform_reset_state();  // a new run looks again
    show_message("c");
    platform_flush();
    EXPECT_EQ(temp_fd_contents(h.out), "oswlog: babc");
}

TEST(OutputWriter, FailedWritesAreReported) {
    BoundHandles h;
    const int read_only = open("/dev/null", O_RDONLY);
    ASSERT_GE(read_only, 0);
    platform_bind_for_test(h.in, read_only, read_only, "", "/tmp/");
    EXPECT_EQ(write_text(HANDLE_STDERR, "x\n"), 1);
    // Standard output fails when its buffer goes out: here the full buffer that a
    // large write hands to the background writer, whose failure the next wait for it
    // tells, and the write to standard error that lets the rest out first.
    const std::string big(OUTPUT_BUFFER_SIZE * 5 / 8, 'b');
    EXPECT_EQ(write_text(HANDLE_STDOUT, Text(static_cast<const char*>(big.c_str()))), 0);
    EXPECT_EQ(write_text(HANDLE_STDOUT, Text(static_cast<const char*>(big.c_str()))), 0);
    EXPECT_EQ(output_settle(), 1);
    EXPECT_EQ(output_settle(), 0);  // told once
    EXPECT_EQ(write_text(HANDLE_STDOUT, "y"), 0);
    EXPECT_EQ(write_text(HANDLE_STDERR, "z"), 1);
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    close(read_only);
}

// A line goes into the buffer in one piece only when it and its CR LF fit the room
// left; otherwise the buffer is written out exactly where the piecewise writes
// would write it. Standard output fails here, so every flush shows in the result
// once the background writer is done.
TEST(OutputWriter, LineAtTheEndOfTheBufferFlushesWherePiecewiseWritesWould) {
    const struct {
        const char* name;
        const char* line;
        int result;
    } cases[] = {
        {"line and CR LF fill the room", "12345678\n", 0},
        {"the LF needs one more byte", "123456789\n", 1},
        {"two lines fill the room", "123\n456\n", 0},
        {"two lines and one byte over", "1234\n456\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundHandles h;
        const int read_only = open("/dev/null", O_RDONLY);
        ASSERT_GE(read_only, 0);
        platform_bind_for_test(h.in, read_only, h.err, "", "/tmp/");
        const std::string filler(OUTPUT_BUFFER_SIZE - 10, 'f');  // leaves 10 bytes
        EXPECT_EQ(write_text(HANDLE_STDOUT, Text(static_cast<const char*>(filler.c_str()))), 0);
        EXPECT_EQ(write_text(HANDLE_STDOUT, c.line) | output_settle(), c.result);
        platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
        close(read_only);
    }
}

TEST(OutputWriter, LineEndIsASettingOfTheWholeOutput) {
    const struct {
        const char* name;
        LineEnd line_end;
        const char* out;
        const char* err;
    } cases[] = {
        {"CR LF", LineEnd::crlf, "a\r\nb\r\nnote\r\n", "e\r\noswlog: note\r\n"},
        {"LF", LineEnd::lf, "a\nb\nnote\n", "e\noswlog: note\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundHandles h;
        set_line_end(c.line_end);
        write_text(HANDLE_STDOUT, "a\nb\n");
        write_text(HANDLE_STDERR, "e\n");
        show_message("note\n");
        EXPECT_EQ(h.output(), c.out);
        EXPECT_EQ(h.errors(), c.err);
    }
    BoundHandles h;  // a new run starts with CR LF again
    write_text(HANDLE_STDOUT, "\n");
    EXPECT_EQ(h.output(), "\r\n");
}

// Output to any handle waits in the buffer; a write to another handle lets it out
// first, so each file gets its bytes in writing order. Standard error is the
// exception for standard output in a file of its own: what goes there waits for
// nothing (both streams on one file are StreamsInterleaveInWritingOrder).
TEST(OutputWriter, AnyHandleIsBufferedInWritingOrder) {
    BoundHandles h;
    const int file = temp_fd_holding("");
    ASSERT_GE(file, 3);
    const auto handle = static_cast<std::uint16_t>(file);
    write_text(handle, "to the file\n");
    EXPECT_EQ(temp_fd_contents(file), "");
    write_text(HANDLE_STDOUT, "to standard output\n");
    EXPECT_EQ(temp_fd_contents(file), "to the file\r\n");
    EXPECT_EQ(temp_fd_contents(h.out), "");
    write_text(HANDLE_STDERR, "stats\n");
    EXPECT_EQ(temp_fd_contents(h.err), "stats\r\n");
    EXPECT_EQ(temp_fd_contents(h.out), "");
    write_text(handle, "more");
    EXPECT_EQ(temp_fd_contents(h.out), "to standard output\r\n");
    EXPECT_EQ(output_flush(), 0);
    EXPECT_EQ(temp_fd_contents(file), "to the file\r\nmore");
    close(file);
}

// When the buffer fills, the lines that went out are whole: a line still being
// written stays for the next write, so an interrupted log never ends in half a line.
TEST(OutputWriter, AFullBufferWritesOnlyWholeLines) {
    BoundHandles h;
    const std::string line(98, 'w');
    std::string expected;
    for (std::size_t i = 0; i < OUTPUT_BUFFER_SIZE / 138 + 200; ++i) {  // over the buffer: one flush on the way
        write_text(HANDLE_STDOUT, Text(static_cast<const char*>(line.c_str())));
        write_text(HANDLE_STDOUT, " the end of a line built in two pieces\n");
        expected += line + " the end of a line built in two pieces\r\n";
    }
    EXPECT_EQ(output_settle(), 0);
    const std::string written = temp_fd_contents(h.out);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    EXPECT_EQ(expected.substr(0, written.size()), written);
    EXPECT_EQ(h.output(), expected);
}

// A line written straight into the buffer must come out as write_text would have
// written it: same line ends, same order with the other writes, whatever handle.
TEST(OutputWriter, DirectLinesComeOutAsWrittenTexts) {
    const auto direct = [](std::uint16_t handle, const std::string& text) {
        char* start = output_reserve(handle);
        text.copy(start, text.size());
        return output_commit(start + text.size());
    };
    const struct {
        const char* name;
        LineEnd line_end;
        const char* text;
        const char* written;
    } cases[] = {
        {"one line", LineEnd::crlf, "CCC S IIII  text\n", "CCC S IIII  text\r\n"},
        {"no line end", LineEnd::crlf, "start", "start"},
        {"LFs inside and at the end", LineEnd::crlf, "a\nb\n\nc\n", "a\r\nb\r\n\r\nc\r\n"},
        {"LF inside, none at the end", LineEnd::crlf, "a\nb", "a\r\nb"},
        {"nothing", LineEnd::crlf, "", ""},
        {"LF line ends", LineEnd::lf, "a\nb\n", "a\nb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundHandles h;
        set_line_end(c.line_end);
        write_text(HANDLE_STDOUT, "before\n");
        EXPECT_EQ(direct(HANDLE_STDOUT, c.text), 0);
        write_text(HANDLE_STDOUT, "after");
        const std::string line_end = c.line_end == LineEnd::crlf ? "\r\n" : "\n";
        EXPECT_EQ(h.output(), "before" + line_end + c.written + "after");
    }
    // Both streams in one file: the line to standard error goes out at once, after
    // what waited for standard output, where the two are opens of their own; with
    // one open file for both (2>&1) it waits in the output in its place.
    BoundHandles h;
    const std::string path = "/proc/self/fd/" + std::to_string(h.out);
    const int out_again = open(path.c_str(), O_WRONLY | O_APPEND);
    const int err_again = open(path.c_str(), O_WRONLY | O_APPEND);
    const struct {
        const char* name;
        int out;
        int err;
        const char* at_once;
    } shared[] = {
        {"two opens of the file", out_again, err_again, "log\r\nbell\r\n"},
        {"one open file", h.out, h.out, ""},
    };
    for (const auto& c : shared) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ftruncate(h.out, 0), 0);
        platform_bind_for_test(h.in, c.out, c.err, "", "/tmp/");
        write_text(HANDLE_STDOUT, "log\n");
        EXPECT_EQ(direct(HANDLE_STDERR, "bell\n"), 0);
        EXPECT_EQ(temp_fd_contents(h.out), c.at_once);
        EXPECT_EQ(direct(HANDLE_STDOUT, "more\n"), 0);
        platform_flush();
        EXPECT_EQ(temp_fd_contents(h.out), "log\r\nbell\r\nmore\r\n");
    }
    platform_bind_for_test(h.in, h.out, h.err, "", "/tmp/");
    close(out_again);
    close(err_again);

    // Standard error in a file of its own: the line goes out at once, and what waits
    // for standard output stays, in order, until its time.
    BoundHandles apart;
    write_text(HANDLE_STDOUT, "log\n");
    EXPECT_EQ(direct(HANDLE_STDERR, "bell\n"), 0);
    EXPECT_EQ(temp_fd_contents(apart.err), "bell\r\n");
    EXPECT_EQ(temp_fd_contents(apart.out), "");
    EXPECT_EQ(direct(HANDLE_STDOUT, "more\n"), 0);
    EXPECT_EQ(apart.output(), "log\r\nmore\r\n");
}

// Direct lines fill the buffer like any text: what goes out early is whole lines.
TEST(OutputWriter, DirectLinesFillTheBufferWithWholeLines) {
    BoundHandles h;
    const std::string line(97, 'd');
    std::string expected;
    off_t looked_at = 0;
    for (std::size_t i = 0; i < 2 * OUTPUT_BUFFER_SIZE / 104 + 100; ++i) {  // over twice the buffer
        write_text(HANDLE_STDOUT, "head ");
        char* start = output_reserve(HANDLE_STDOUT);
        (line + "\n").copy(start, line.size() + 1);
        output_commit(start + line.size() + 1);
        expected += "head " + line + "\r\n";
        ASSERT_EQ(output_settle(), 0);
        const off_t size = lseek(h.out, 0, SEEK_END);
        if (size != looked_at) {
            looked_at = size;
            const std::string written = temp_fd_contents(h.out);
            ASSERT_EQ(written.substr(written.size() - 2), "\r\n");
        }
    }
    EXPECT_EQ(h.output(), expected);
}

// A log read while it grows: its lines wait only until the input waits, so a
// backlog goes out in large writes and each line still as soon as nothing is left
// to decode; a line still being built stays.
TEST(OutputWriter, AGrowingLogGoesOutBeforeTheInputWaits) {
    BoundHandles h;
    set_line_buffered(true);
    std::string lines;
    for (int i = 0; i < 100; ++i) {
        write_text(HANDLE_STDOUT, "a line of the backlog\n");
        lines += "a line of the backlog\r\n";
    }
    write_text(HANDLE_STDOUT, "the start of a line");
    EXPECT_EQ(temp_fd_contents(h.out), "");
    output_before_input_wait();
    EXPECT_EQ(temp_fd_contents(h.out), lines);
    write_text(HANDLE_STDOUT, ", its end\n");
    output_before_input_wait();
    EXPECT_EQ(temp_fd_contents(h.out), lines + "the start of a line, its end\r\n");
}

// A long log goes out through the background writer, a full buffer at a time, while
// the program goes on: every other write waits for it, so each file still gets its
// bytes in writing order, whatever handle comes between.
TEST(OutputWriter, BackgroundWritesKeepTheOrderOfEveryHandle) {
    const struct {
        const char* name;
        LineEnd line_end;
        std::size_t lines_between;  // log lines between two writes to another handle
    } cases[] = {
        {"rarely another handle, CR LF", LineEnd::crlf, 7000},
        {"rarely another handle, LF", LineEnd::lf, 7000},
        {"often another handle", LineEnd::crlf, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoundHandles h;
        platform_bind_for_test(h.in, h.out, h.out, "", "/tmp/");  // both streams on one file
        set_line_end(c.line_end);
        const std::string line_end = c.line_end == LineEnd::crlf ? "\r\n" : "\n";
        const int file = temp_fd_holding("");
        ASSERT_GE(file, 3);
        const auto other = static_cast<std::uint16_t>(file);
        std::string expected;
        std::string expected_other;
        const std::size_t total = 4 * OUTPUT_BUFFER_SIZE / 60;  // about four buffers
        for (std::size_t i = 0; i < total; ++i) {
            const std::string text = "line " + std::to_string(i) + std::string(i % 97, 'x');
            if (i % 2 == 0) {
                write_text(HANDLE_STDOUT, Text(static_cast<const char*>((text + "\n").c_str())));
            } else {
                char* start = output_reserve(HANDLE_STDOUT);
                (text + "\n").copy(start, text.size() + 1);
                output_commit_line(start + text.size() + 1);
            }
            expected += text + line_end;
            if (i % c.lines_between == c.lines_between - 1) {
                write_text(HANDLE_STDERR, "alert\n");
                expected += "alert" + line_end;
                write_text(other, "elsewhere\n");
                expected_other += "elsewhere" + line_end;
            }
        }
        EXPECT_EQ(output_flush(), 0);
        EXPECT_EQ(temp_fd_contents(h.out), expected);
        EXPECT_EQ(temp_fd_contents(file), expected_other);
        close(file);
    }
}

// A child made by fork has no background writer: its long output must go out all the
// same, not wait for a thread that only its parent has.
TEST(OutputWriter, ChildOfAForkWritesItsOwnBuffers) {
    BoundHandles h;
    const std::string line(99, 'p');
    for (std::size_t i = 0; i < 3 * OUTPUT_BUFFER_SIZE / 100; ++i) {  // the parent's writer runs
        write_text(HANDLE_STDOUT, Text(static_cast<const char*>((line + "\n").c_str())));
    }
    ASSERT_EQ(output_flush(), 0);
    const int child_out = temp_fd_holding("");
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);  // a child that waits for a writer it lacks ends by the alarm
        platform_bind_for_test(h.in, child_out, h.err, "", "/tmp/");
        std::string expected;
        for (std::size_t i = 0; i < 3 * OUTPUT_BUFFER_SIZE / 100; ++i) {
            write_text(HANDLE_STDOUT, Text(static_cast<const char*>((line + "\n").c_str())));
            expected += line + "\r\n";
        }
        const bool whole = output_flush() == 0 && temp_fd_contents(child_out) == expected;
        _exit(whole ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(child_out);
}

TEST(OutputWriter, FormattedOutput) {
    BoundHandles h;
    text_store_prepare();  // the formatter's digit table, as at start-up
    print_to(HANDLE_STDOUT, "n=%u\n", arg_u16(42));
    show_formatted("id %04x\n", arg_u16(0x2A5C));
    EXPECT_EQ(h.output(), "n=42\r\nid 2A5C\r\n");
    EXPECT_EQ(h.errors(), "oswlog: id 2A5C\r\n");
}

}  // namespace
