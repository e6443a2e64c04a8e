// The scrambled text store: stored texts become plain in place exactly once, texts
// that merely look scrambled are left alone, and plain texts are never touched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/text.h"

namespace {

STORED_TEXT auto txt_sample = scramble_text("The fleet map file is missing");

// The key that scrambles the stored byte at position i (from 1).
unsigned key_at(std::size_t i) {
    std::uint16_t state = text_store::SEED;
    unsigned key = 0;
    for (std::size_t k = 0; k < i; ++k) {
        state = static_cast<std::uint16_t>(state * text_store::MULTIPLIER + text_store::ADDEND);
        key = state % text_store::MODULUS;
    }
    return key;
}

TEST(TextStore, DescrambleGivesThePlainTextOneByteShorter) {
    auto t = scramble_text("The fleet map");
    const std::size_t n = std::strlen("The fleet map");
    ASSERT_EQ(std::strlen(t.bytes), n + 1);  // header and stored bytes
    // 'e' at position 3 sums with its key to 256, so the key itself is stored there.
    ASSERT_EQ(static_cast<unsigned char>(t.bytes[3]), key_at(3));

    EXPECT_EQ(descramble_text(t.bytes), t.bytes);
    EXPECT_STREQ(t.bytes, "The fleet map");
    EXPECT_EQ(t.bytes[n + 1], 0);
}

TEST(TextStore, SecondCallLeavesAPlainTextUnchanged) {
    auto t = scramble_text("Idle");
    descramble_text(t.bytes);
    EXPECT_EQ(descramble_text(t.bytes), t.bytes);
    EXPECT_STREQ(t.bytes, "Idle");
    EXPECT_EQ(t.bytes[5], 0);
}

TEST(TextStore, TextsThatOnlyLookScrambledAreLeftUnchanged) {
    char one_byte[] = "\x90";
    EXPECT_EQ(descramble_text(one_byte), one_byte);
    EXPECT_STREQ(one_byte, "\x90");

    // Header low bits 05h, but 'a' XOR 'b' gives 03h.
    char bad_check[] = "\x85" "ab";
    descramble_text(bad_check);
    EXPECT_STREQ(bad_check, "\x85" "ab");

    char low_header[] = "\x7F" "ab";
    descramble_text(low_header);
    EXPECT_STREQ(low_header, "\x7F" "ab");
}

TEST(TextStore, StoredBytesDoNotShowTheWording) {
    const char* plain = "The fleet map file is missing";
    auto t = scramble_text("The fleet map file is missing");
    const std::string stored(t.bytes);
    for (std::size_t i = 0; i + 4 <= std::strlen(plain); ++i) {
        EXPECT_EQ(stored.find(std::string(plain + i, 4)), std::string::npos) << "window at " << i;
    }
}

TEST(TextStore, TextOfAStoredTextIsPlainAndAPlainCopyIsNeverDescrambled) {
    EXPECT_STREQ(Text(txt_sample).str(), "The fleet map file is missing");

    // The same scrambled bytes handed over as a plain text (as if read from a file).
    auto t = scramble_text("Idle");
    char copy[sizeof t.bytes];
    std::memcpy(copy, t.bytes, sizeof copy);
    EXPECT_EQ(text_length(Text(static_cast<const char*>(copy))), 5u);
    EXPECT_EQ(std::memcmp(copy, t.bytes, sizeof copy), 0);
}

TEST(TextStore, EmptyStoredTextIsPlainFromTheStart) {
    auto t = scramble_text("");
    EXPECT_STREQ(descramble_text(t.bytes), "");
}

}  // namespace
