// Tones: the hook that tests put in the tone's place, no wait where no speaker can
// sound, and standard output written out before the tone starts.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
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

// True when some input device could be opened for writing: a speaker might sound.
bool speaker_may_exist() {
    for (int number = 0; number < 64; ++number) {
        const std::string name = "/dev/input/event" + std::to_string(number);
        const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

// A tone no one can hear must cost nothing: the pre-scan's two seconds and every
// alert's 20 ms used to be waited out anyway.
TEST(Tone, WithoutASpeakerNothingWaits) {
    if (speaker_may_exist()) GTEST_SKIP() << "an input device is writable here, so a tone may really sound";
    BoundHandles h;
    write_text(HANDLE_STDOUT, "alert line\n");
    const auto start = std::chrono::steady_clock::now();
    tone(1000, 200);
    for (int i = 0; i < 100; ++i) tone(400, 2);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::milliseconds(100));
    EXPECT_EQ(temp_fd_contents(h.out), "alert line\r\n");  // still written out first
}

}  // namespace
