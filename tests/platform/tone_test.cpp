// Tones: the hook that tests put in the tone's place, the wait of the real tone,
// and standard output written out before the tone starts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "support/temp_fd.h"

namespace {

struct ToneCall {
    std::uint16_t frequency;
    std::uint16_t hundredths;
    std::string output_before;
};
ToneCall last_call;
int bound_out = -1;

void record_tone(std::uint16_t frequency, std::uint16_t hundredths) {
    last_call = {frequency, hundredths, temp_fd_contents(bound_out)};
}

TEST(Tone, HookReplacesTheToneAfterStandardOutputIsOut) {
    BoundHandles h;
    bound_out = h.out;
    platform_set_tone_hook(record_tone);
    write_text(HANDLE_STDOUT, "alert line\n");
    const auto start = std::chrono::steady_clock::now();
    tone(1000, 200);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    platform_set_tone_hook(nullptr);
    EXPECT_EQ(last_call.frequency, 1000);
    EXPECT_EQ(last_call.hundredths, 200);
    EXPECT_EQ(last_call.output_before, "alert line\r\n");
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));  // no two-second wait
}

TEST(Tone, RealToneLastsAboutItsDuration) {
    BoundHandles h;
    const auto start = std::chrono::steady_clock::now();
    tone(400, 2);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(20));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}

}  // namespace
