// The inline reading steps against the general ones: over long captures of every
// form, mixing records that lie whole in the buffer with records across a refill, a
// part of a record at the end, and text lines of the usual layout with every other
// kind of line, both ways must give the same fields, offsets and end.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "input/input.h"
#include "support/temp_fd.h"

namespace {

// Long enough to cross the reader's block boundary several times.
constexpr std::size_t CAPTURE_BYTES = 5 * READER_BUFFER_SIZE / 2;

std::string le16(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// 4-byte records: ordinary words with every marker bit now and then, any flags at
// times, and a cut record at the end.
std::string binary_capture(std::mt19937& random, std::size_t record_size) {
    std::string bytes;
    while (bytes.size() < CAPTURE_BYTES) {
        const unsigned pick = random() % 16;
        unsigned first = (random() % 0x400) << 6 | (random() % 2) << 5;  // a word, G or I
        if (pick == 0) first |= 1u << (1 + random() % 4);                // one of O, T, F, B
        if (pick == 1) first = random() & 0xFFFF;                        // any flags
        if (record_size == SIX_BYTE_RECORD) first = pick < 2 ? random() & 0xFFFF : random() % 0x400;
        bytes += le16(first) + le16(random() & 0xFFFF);
        if (record_size == SIX_BYTE_RECORD) {
            const unsigned status[] = {0, 1, 0, 1, 0, 1, 2, 'B', 'F', 'E', 0xFFFF};
            bytes += le16(status[random() % std::size(status)]);
        }
    }
    return bytes + std::string(random() % record_size, '\x35');
}

std::string hex(unsigned value, int digits, bool lower) {
    static const char upper_digits[] = "0123456789ABCDEF";
    static const char lower_digits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value /= 16) text[static_cast<std::size_t>(i)] = (lower ? lower_digits : upper_digits)[value % 16];
    return text;
}

// Lines of either text form: mostly the usual layout, with CR LF, lower-case digits,
// other letters, blanks where the layout has none or more, NUL, a missing line end,
// long lines, blank lines and marker lines.
std::string text_capture(std::mt19937& random, bool columns) {
    std::string text;
    while (text.size() < CAPTURE_BYTES) {
        const std::string command = hex(random() % 0x1000, 3, random() % 8 == 0);
        const std::string id = hex(random() & 0xFFFF, 4, random() % 8 == 0);
        const std::string group = (random() % 2 != 0) ? "G" : (columns ? "I" : std::string(1, "IgX#"[random() % 4]));
        std::string line = columns ? id + " " + group + " " + command : group + " " + command + " " + id;
        switch (random() % 24) {
        case 0: line[random() % line.size()] = "Z \t\r\0-g"[random() % 7]; break;  // a character out of place
        case 1: line.insert(random() % (line.size() + 1), 1, ' '); break;
        case 2: line.erase(random() % line.size(), 1); break;
        case 3: line = std::string(100 + random() % 300, 'x') + line; break;     // cut into pieces
        case 4: line = ""; break;
        case 5: line = columns ? "NO-WORD 5" : "  " + line + "  "; break;
        case 6: line += "\r\r"; break;
        case 7: line += "\r" + line; break;                                       // a CR alone ends no line
        case 8: line += std::string(114 + random() % 4, ' ') + (random() % 2 != 0 ? "\r" : ""); break;  // about the room of a copy
        case 9: line = columns ? "  " + line + "\t" : "\t" + line; break;
        case 10: line = columns ? id.substr(0, 1 + random() % 4) + "  " + group + std::string(random() % 3, ' ') + command
                                : id + "\r " + command + " " + group; break;
        case 11: line = columns ? id + " " + group + " " + std::string(random() % 3, ' ') : line + "\r\r\r"; break;
        case 12: line = columns ? id + " " + group + " " + hex(random(), 4, false) : command + " " + id + " " + group; break;
        default: break;
        }
        text += line + (random() % 6 == 0 ? "\r\n" : "\n");
    }
    if (random() % 2 != 0) text += columns ? "2A5C G 3" : "G 308 2A";  // no line end at the end
    return text;
}

// Reads the whole capture both ways, record by record, each way with a reader on a
// handle of its own.
template <typename Inline, typename General>
void expect_same_records(const std::string& capture, Inline step, General general_step) {
    BoundHandles handles(capture);
    const int general_fd = temp_fd_holding(capture);
    InputReader inline_way{};
    InputReader general_way{};
    reader_init(inline_way, HANDLE_STDIN);
    reader_init(general_way, static_cast<std::uint16_t>(general_fd));
    for (std::size_t record = 0;; ++record) {
        SCOPED_TRACE(record);
        Osw fast{0x111, 0x2222, 1, 0x33, 0x444};
        Osw general = fast;
        const int fast_result = step(inline_way, fast);
        const int general_result = general_step(general_way, general);
        ASSERT_EQ(fast_result, general_result);
        ASSERT_EQ(fast.cmd, general.cmd);
        ASSERT_EQ(fast.id, general.id);
        ASSERT_EQ(fast.status, general.status);
        ASSERT_EQ(fast.gap_kind, general.gap_kind);
        ASSERT_EQ(fast.saved_cmd, general.saved_cmd);
        ASSERT_EQ(reader_delivered(inline_way), reader_delivered(general_way));
        if (fast_result != 0) break;
        ASSERT_EQ(inline_way.record_pos, general_way.record_pos);
    }
    close(general_fd);
}

TEST(ReadSteps, InlineStepsGiveWhatTheGeneralOnesGive) {
    const struct {
        const char* name;
        bool six_byte, text, alt_text;
    } forms[] = {
        {"4-byte records", false, false, false},
        {"6-byte records", true, false, false},
        {"three-token text", false, true, false},
        {"fixed-column text", false, true, true},
    };
    for (const auto& form : forms) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(form.name) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            const std::string capture = form.text ? text_capture(random, form.alt_text)
                                                  : binary_capture(random, form.six_byte ? SIX_BYTE_RECORD : FOUR_BYTE_RECORD);
            Options options;
            options.six_byte = form.six_byte;
            options.text = form.text;
            options.alt_text = form.alt_text;
            expect_same_records(
                capture, [&](InputReader& reader, Osw& slot) { return read_record_decode(reader, options, NO_ECHO, slot); },
                [&](InputReader& reader, Osw& slot) { return read_record_decode_general(reader, options, NO_ECHO, slot); });
            expect_same_records(
                capture, [&](InputReader& reader, Osw& slot) { return read_record_prescan(reader, options, slot); },
                [&](InputReader& reader, Osw& slot) { return read_record_prescan_general(reader, options, slot); });
        }
    }
}

// The echo shows every line as read, so with it each line takes the general way.
TEST(ReadSteps, EchoedLinesAreAllWrittenBack) {
    BoundHandles handles("G 308 2A5C\nI 30B 2800\r\nskipped\nG 1C2 2A50\n");
    set_line_end(LineEnd::lf);
    InputReader reader{};
    reader_init(reader, HANDLE_STDIN);
    Options options;
    options.text = true;
    options.echo = true;
    Osw slot{};
    for (int words = 0; words < 3; ++words) ASSERT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), 0);
    EXPECT_EQ(read_record_decode(reader, options, HANDLE_STDOUT, slot), -1);
    EXPECT_EQ(handles.output(), "G 308 2A5C\nI 30B 2800\nskipped\nG 1C2 2A50\n");
}

// ----- The general text readers against line copies -----
// Each line copied out of the reader and taken apart as a zero-terminated text:
// what the text forms have always read, the echo included.
int reference_three_tokens(InputReader& reader, int echo_handle, Osw& slot) {
    char line[TEXT_LINE_SIZE];
    for (;;) {
        if (reader_read_line(reader, line, TEXT_LINE_SIZE) < 0) return -1;
        if (echo_handle != NO_ECHO) {
            write_shown(static_cast<std::uint16_t>(echo_handle), Text(static_cast<const char*>(line)));
            write_text(static_cast<std::uint16_t>(echo_handle), '\n');
        }
        if (word_count(line) != 3) continue;
        for (int n = 3; n >= 1; --n) {
            char token[TEXT_LINE_SIZE];
            word_copy(line, n, token, sizeof token);
            std::uint16_t value = 0;
            const char* end = nullptr;
            switch (std::strlen(token)) {
            case 1: slot.status = token[0] == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL; break;
            case 3: parse_hex(token, &end, &value); slot.cmd = value; break;
            case 4: parse_hex(token, &end, &value); slot.id = value; break;
            default: break;
            }
        }
        return 0;
    }
}

int reference_columns(InputReader& reader, int echo_handle, Osw& slot) {
    char line[TEXT_LINE_SIZE] = {};
    for (;;) {
        if (reader_read_line(reader, line, TEXT_LINE_SIZE) < 0) return -1;
        if (echo_handle != NO_ECHO) {
            write_shown(static_cast<std::uint16_t>(echo_handle), Text(static_cast<const char*>(line)));
            write_text(static_cast<std::uint16_t>(echo_handle), '\n');
        }
        strip_leading_blanks(line);
        if (std::strncmp(line, "NO-WORD", 7) == 0) {
            slot.status = STATUS_B;
            return 0;
        }
        if (word_count(line) < 3) continue;
        const char group = line[5];
        if (group != 'I' && group != 'G') continue;
        if (std::strlen(line) <= 7) continue;
        const char* end = nullptr;
        std::uint16_t value = 0;
        if (parse_hex(line, &end, &value) != 0) continue;
        slot.id = value;
        slot.status = group == 'G' ? STATUS_GROUP : STATUS_INDIVIDUAL;
        if (parse_hex(line + 7, &end, &value) != 0) continue;
        slot.cmd = value;
        return 0;
    }
}

struct ReadAll {
    std::vector<Osw> words;            // every word delivered, the last slot at the end included
    std::vector<std::int64_t> offsets;  // record_pos of each
    std::string echo;
};

template <typename Read>
ReadAll read_all(const std::string& capture, bool echo, Read read) {
    BoundHandles handles(capture);
    set_line_end(LineEnd::lf);
    InputReader reader{};
    reader_init(reader, HANDLE_STDIN);
    ReadAll all;
    Osw slot{0x111, 0x2222, 1, 0x33, 0x444};
    while (read(reader, echo ? HANDLE_STDOUT : NO_ECHO, slot) == 0) {
        all.words.push_back(slot);
        all.offsets.push_back(reader.record_pos);
    }
    all.words.push_back(slot);
    all.echo = handles.output();
    return all;
}

TEST(ReadSteps, TextLinesReadWhereTheyLieAsCopiedOnes) {
    for (const bool columns : {false, true}) {
        for (const bool echo : {false, true}) {
            for (unsigned seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(std::string(columns ? "fixed columns" : "three tokens") + (echo ? ", echo" : "") + ", seed " +
                             std::to_string(seed));
                std::mt19937 random(seed);
                const std::string capture = text_capture(random, columns);
                Options options;
                options.text = true;
                options.alt_text = columns;
                const ReadAll read = read_all(capture, echo, [&](InputReader& reader, int echo_handle, Osw& slot) {
                    return read_text_osw(reader, options, echo_handle, slot);
                });
                const ReadAll expected = read_all(capture, echo, columns ? reference_columns : reference_three_tokens);
                ASSERT_EQ(read.words.size(), expected.words.size());
                for (std::size_t i = 0; i < read.words.size(); ++i) {
                    SCOPED_TRACE(i);
                    ASSERT_EQ(read.words[i].cmd, expected.words[i].cmd);
                    ASSERT_EQ(read.words[i].id, expected.words[i].id);
                    ASSERT_EQ(read.words[i].status, expected.words[i].status);
                }
                EXPECT_EQ(read.offsets, expected.offsets);
                EXPECT_EQ(read.echo, expected.echo);
            }
        }
    }
}

}  // namespace
