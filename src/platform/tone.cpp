// Tones. Linux offers the PC speaker as an input device that accepts sound events;
// where such a device is present and writable the tone sounds through it for its
// length. Where none is, or it refuses the tone, nothing sounds and nothing waits: a
// wait for a tone that no one hears only slows the run.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

void (*tone_hook)(std::uint16_t frequency, std::uint16_t hundredths) = nullptr;

// The speaker device, found at the first tone; -1 when there is none.
int speaker_fd = -1;
bool speaker_searched = false;

// Devices are numbered from 0, possibly with holes; a PC speaker is one of the
// first few.
constexpr int SPEAKER_SEARCH_LIMIT = 64;
constexpr std::size_t DEVICE_NAME_SIZE = 32;

// The PC timer counts a divisor of 0 as 65536, about 18 Hz.
constexpr std::uint16_t LOWEST_FREQUENCY = 18;

constexpr std::size_t BITS_PER_WORD = 8 * sizeof(unsigned long);

bool bit_set(const unsigned long* words, unsigned bit) {
    return ((words[bit / BITS_PER_WORD] >> (bit % BITS_PER_WORD)) & 1UL) != 0;
}

bool offers_tone(int fd) {
    unsigned long types[EV_MAX / BITS_PER_WORD + 1] = {};
    unsigned long sounds[SND_MAX / BITS_PER_WORD + 1] = {};
    if (ioctl(fd, EVIOCGBIT(0, sizeof types), types) < 0 || !bit_set(types, EV_SND)) return false;
    if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof sounds), sounds) < 0) return false;
    return bit_set(sounds, SND_TONE);
}

void find_speaker() {
    speaker_searched = true;
    for (int number = 0; number < SPEAKER_SEARCH_LIMIT; ++number) {
        char name[DEVICE_NAME_SIZE];
        std::snprintf(name, sizeof name, "/dev/input/event%d", number);
        const int fd = open_above_standard(name, O_WRONLY | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        if (offers_tone(fd)) {
            speaker_fd = fd;
            return;
        }
        close(fd);
    }
}

// 0 stops the tone. False when the device refused the event.
bool send_tone(int frequency) {
    input_event event = {};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = frequency;
    return platform_write_all(speaker_fd, &event, sizeof event);
}

void wait_hundredths(std::uint16_t hundredths) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long nanoseconds = until.tv_nsec + static_cast<long>(hundredths % 100) * 10'000'000L;
    until.tv_sec += hundredths / 100 + nanoseconds / 1'000'000'000L;
    until.tv_nsec = nanoseconds % 1'000'000'000L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

void platform_set_tone_hook(void (*hook)(std::uint16_t frequency, std::uint16_t hundredths)) {
    tone_hook = hook;
}

void speaker_reset_state() {
    if (speaker_fd >= 0) close(speaker_fd);
    speaker_fd = -1;
    speaker_searched = false;
}

void tone(std::uint16_t frequency, std::uint16_t hundredths) {
    if (capture_tone(frequency, hundredths)) return;
    // The line that explains the tone is on the screen before the tone starts.
    output_flush();
    if (tone_hook != nullptr) {
        tone_hook(frequency, hundredths);
        return;
    }
    if (!speaker_searched) find_speaker();
    if (speaker_fd < 0) return;

    // An interrupt while the speaker sounds would leave it sounding after the
    // program has ended; the signal is held until the tone is off.
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGQUIT);
    sigprocmask(SIG_BLOCK, &held, &before);
    if (send_tone(frequency != 0 ? frequency : LOWEST_FREQUENCY)) {
        wait_hundredths(hundredths);
        send_tone(0);
    } else {
        close(speaker_fd);  // a device that refuses one tone is not asked again
        speaker_fd = -1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    check_end_signal();
}
