// The activity report's pair tables: the first pairs of IDs that fit are counted
// exactly, a pair past them only marks the distinct counts as lower bounds, and the
// pairs held go on being found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "decode/decode_internal.h"

namespace {

struct FreeCounts {
    void operator()(ActivityCounts* counts) const { std::free(counts); }
};

// As the run makes them: zeroed, too large for the stack.
std::unique_ptr<ActivityCounts, FreeCounts> zeroed_counts() {
    auto* const counts = static_cast<ActivityCounts*>(std::calloc(1, sizeof(ActivityCounts)));
    return std::unique_ptr<ActivityCounts, FreeCounts>(counts);
}

ActivityEvent grant(std::uint16_t talkgroup, std::uint16_t radio, std::uint32_t record) {
    ActivityEvent event{};
    event.record = record;
    event.row_name = RowName::group_voice_grant;
    event.talkgroup = talkgroup;
    event.radio = radio;
    event.held = ActivityEvent::HOLDS_TALKGROUP | ActivityEvent::HOLDS_RADIO;
    return event;
}

constexpr std::uint16_t RADIOS_EACH = 4096;
constexpr std::uint16_t TALKGROUPS = ACTIVITY_PAIR_COUNT / RADIOS_EACH;

TEST(ActivityPairs, AFullTableKeepsItsPairsAndCountsLowerBounds) {
    const auto counts = zeroed_counts();
    ASSERT_NE(counts, nullptr);
    std::uint32_t record = 1;
    // Every pair a table takes, then each of them again: all held, none added twice.
    for (int round = 0; round < 2; ++round) {
        for (std::uint16_t talkgroup = 0; talkgroup < TALKGROUPS; ++talkgroup) {
            for (std::uint16_t radio = 0; radio < RADIOS_EACH; ++radio) {
                count_activity_event(*counts, grant(talkgroup, radio, record++));
            }
        }
    }
    EXPECT_FALSE(counts->pairs_full);
    for (std::uint16_t talkgroup = 0; talkgroup < TALKGROUPS; ++talkgroup) {
        EXPECT_EQ(counts->talkgroups[talkgroup].radios, RADIOS_EACH);
    }
    EXPECT_EQ(counts->radios[7].talkgroups, TALKGROUPS);

    // Many pairs past the full table: none is held, each message is still counted.
    constexpr std::uint16_t LATE_RADIOS = 20000;
    for (std::uint16_t radio = 0; radio < LATE_RADIOS; ++radio) {
        count_activity_event(*counts, grant(TALKGROUPS, radio, record++));
    }
    EXPECT_TRUE(counts->pairs_full);
    EXPECT_EQ(counts->talkgroups[TALKGROUPS].radios, 0u);
    EXPECT_EQ(counts->talkgroups[TALKGROUPS].messages, LATE_RADIOS);
    EXPECT_EQ(counts->radios[7].talkgroups, TALKGROUPS);

    // A pair held before is found as ever, and the other table still takes its own pairs.
    count_activity_event(*counts, grant(3, 5, record++));
    EXPECT_EQ(counts->talkgroups[3].radios, RADIOS_EACH);
    EXPECT_EQ(counts->talkgroups[3].messages, 2u * RADIOS_EACH + 1);
    ActivityEvent on_channel = grant(3, 5, record++);
    on_channel.channel = 100;
    on_channel.held |= ActivityEvent::HOLDS_CHANNEL;
    count_activity_event(*counts, on_channel);
    EXPECT_EQ(counts->talkgroups[3].channels, 1u);
    EXPECT_EQ(counts->talkgroups[3].calls, 1u);
    EXPECT_EQ(counts->channels[100].calls, 1u);
}

}  // namespace
