// The activity report's counts: every message, filtered out or not, is counted by
// the talkgroup, radio and channel its fields hold.
//
// A call begins at a group voice grant or a group call update of talkgroup T on
// channel C, unless a grant or update of T on C came within the CALL_WINDOW records
// before it: the control channel repeats both while the call lasts, and a call that
// began before the capture shows only its updates.
#include "decode/decode_internal.h"

namespace {

STORED_TEXT auto name_prefix_emergency = scramble_text("emergency");

// The first field of each name the report counts by, or nullptr: found in one pass,
// as this runs for every message.
struct CountedFields {
    const MessageField* talkgroup = nullptr;
    const MessageField* radio = nullptr;
    const MessageField* channel = nullptr;
    const MessageField* output_channel = nullptr;
};
CountedFields counted_fields(const MessageFields& fields) {
    CountedFields found;
    for (std::size_t i = 0; i < fields.count; ++i) {
        const MessageField* const field = &fields.items[i];
        const MessageField** slot = nullptr;
        switch (field->name) {
        case FieldName::talkgroup:
            slot = &found.talkgroup;
            break;
        case FieldName::radio:
            slot = &found.radio;
            break;
        case FieldName::channel:
            slot = &found.channel;
            break;
        case FieldName::output_channel:
            slot = &found.output_channel;
            break;
        default:
            continue;
        }
        if (*slot == nullptr) *slot = field;
    }
    return found;
}

constexpr unsigned slot_bits(std::size_t count) {
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < count) ++bits;
    return bits;
}
constexpr unsigned PAIR_SLOT_BITS = slot_bits(ACTIVITY_PAIR_SLOTS);
static_assert(std::size_t{1} << PAIR_SLOT_BITS == ACTIVITY_PAIR_SLOTS && PAIR_SLOT_BITS > 0 && PAIR_SLOT_BITS < 32);
static_assert(ACTIVITY_PAIR_COUNT < ACTIVITY_PAIR_SLOTS, "a table keeps a free slot to end every search");

std::uint32_t pair_key(std::uint16_t a, std::uint16_t b) { return (static_cast<std::uint32_t>(a) << 16 | b) + 1; }

// The top bits of the product, which every bit of the key stirs: its low bits hang
// on the key's low bits alone, the second ID, so that every talkgroup of one channel
// would have queued for the same slot.
std::uint32_t pair_slot(std::uint32_t key) { return (key * 0x9E3779B1u) >> (32 - PAIR_SLOT_BITS); }

// The slot of the pair in its table; nullptr when the pair is new and the table
// holds all the pairs it takes. The table is never more than half full, so a search
// ends at a free slot within a few.
ActivityPair* find_pair(ActivityPairs& table, std::uint16_t a, std::uint16_t b, bool& added) {
    const std::uint32_t key = pair_key(a, b);
    std::uint32_t slot = pair_slot(key);
    for (std::size_t probe = 0; probe < ACTIVITY_PAIR_SLOTS; ++probe) {
        ActivityPair& entry = table.slots[slot];
        if (entry.key == key) {
            added = false;
            return &entry;
        }
        if (entry.key == 0) {
            if (table.used >= ACTIVITY_PAIR_COUNT) return nullptr;
            ++table.used;
            entry.key = key;
            added = true;
            return &entry;
        }
        slot = (slot + 1) & (ACTIVITY_PAIR_SLOTS - 1);
    }
    return nullptr;
}

void note_seen(TalkgroupActivity& talkgroup, std::uint32_t record, std::uint32_t time) {
    if (talkgroup.first_record == 0) {
        talkgroup.first_record = record;
        talkgroup.first_time = time;
    }
    talkgroup.last_record = record;
    talkgroup.last_time = time;
    ++talkgroup.messages;
}

bool starts_with(Text text, Text prefix) {
    const std::size_t n = text_length(prefix);
    return text_length(text) >= n && text_compare_n(text.str(), prefix, n) == 0;
}

}  // namespace

// Once per pass, so that a message is not compared by its name's letters.
void mark_emergency_names(StructuredNames& names) {
    for (std::size_t i = 0; i < ROW_NAME_COUNT; ++i)
        names.emergency[i] = starts_with(row_name_text(static_cast<RowName>(i)), name_prefix_emergency);
}

void count_activity(DecodeState& state, const RuleRow* row) {
    ActivityCounts* counts = state.setup.activity;
    if (counts == nullptr) return;
    ActivityEvents* const noted = state.activity_events;
    if (noted != nullptr && noted->count >= ACTIVITY_EVENT_LIMIT) {
        noted->overflow = true;
        return;
    }
    const RowName row_name = row != nullptr ? row->name : RowName::none;
    // Made where it is kept: one made aside and copied there was read back whole
    // right after its fields were stored one by one, which stalled each message.
    ActivityEvent aside;
    ActivityEvent& event = noted != nullptr ? noted->items[noted->count] : aside;
    event = ActivityEvent{};
    event.record = state.record_count - static_cast<std::uint32_t>(state.queue.count) + 1;
    event.time = state.time_packed;
    event.row_name = row_name;
    event.emergency = row_name != RowName::none && state.names.emergency[static_cast<std::size_t>(row_name)];
    const CountedFields found = counted_fields(state.fields);
    const MessageField* const channel_field = found.channel != nullptr ? found.channel : found.output_channel;
    if (found.talkgroup != nullptr) {
        event.held |= ActivityEvent::HOLDS_TALKGROUP;
        event.talkgroup = static_cast<std::uint16_t>(found.talkgroup->value);
    }
    if (found.radio != nullptr) {
        event.held |= ActivityEvent::HOLDS_RADIO;
        event.radio = static_cast<std::uint16_t>(found.radio->value);
    }
    if (channel_field != nullptr) {
        event.held |= ActivityEvent::HOLDS_CHANNEL;
        event.channel = static_cast<std::uint16_t>(channel_field->value & 0x3FF);
    }
    if (noted == nullptr) {
        count_activity_event(*counts, event);
    } else {
        ++noted->count;
    }
}

void count_activity_event(ActivityCounts& counts, const ActivityEvent& event) {
    const std::uint32_t record = event.record;
    const bool group_grant = event.row_name == RowName::group_voice_grant;
    const bool update = event.row_name == RowName::group_call_update;
    const bool private_grant = event.row_name == RowName::private_call_grant;
    const bool has_radio = (event.held & ActivityEvent::HOLDS_RADIO) != 0;
    const bool has_channel = (event.held & ActivityEvent::HOLDS_CHANNEL) != 0;

    if ((event.held & ActivityEvent::HOLDS_TALKGROUP) != 0) {
        const std::uint16_t talkgroup = event.talkgroup;
        TalkgroupActivity& entry = counts.talkgroups[talkgroup];
        note_seen(entry, record, event.time);
        if (group_grant) ++entry.grants;
        if (update) ++entry.updates;
        if (has_radio) {
            bool added = false;
            if (find_pair(counts.talkgroup_radio, talkgroup, event.radio, added) == nullptr) {
                counts.pairs_full = true;
            } else if (added) {
                ++entry.radios;
                ++counts.radios[event.radio].talkgroups;
            }
        }
        if (has_channel) {
            const std::uint16_t channel = event.channel;
            bool added = false;
            ActivityPair* pair = find_pair(counts.talkgroup_channel, talkgroup, channel, added);
            if (pair == nullptr) {
                counts.pairs_full = true;
            } else {
                if (added) ++entry.channels;
                if (group_grant || update) {
                    const bool same_call =
                        pair->last_record != 0 && record - pair->last_record <= CALL_WINDOW;
                    if (!same_call) {
                        ++entry.calls;
                        ++pair->calls;
                        ++counts.channels[channel].calls;
                    }
                    pair->last_record = record;
                }
            }
        }
    }
    if (has_radio) {
        RadioActivity& entry = counts.radios[event.radio];
        ++entry.messages;
        if (group_grant || private_grant) ++entry.grants;
        if (event.row_name == RowName::affiliation) ++entry.affiliations;
        if (event.row_name == RowName::status_message) ++entry.statuses;
        if (event.emergency) ++entry.emergencies;
    }
    if (has_channel) {
        ChannelActivity& entry = counts.channels[event.channel];
        ++entry.messages;
        if (group_grant || private_grant) ++entry.grants;
    }
}

// The entries an event will touch, asked of memory ahead: the tables are megabytes
// and their entries are met in no order, so that counting a part's events one
// after another waited for memory at almost every entry.
void prefetch_activity_entries(const ActivityCounts& counts, const ActivityEvent& event) {
    if ((event.held & ActivityEvent::HOLDS_TALKGROUP) != 0) {
        __builtin_prefetch(&counts.talkgroups[event.talkgroup], 1);
        if ((event.held & ActivityEvent::HOLDS_RADIO) != 0) {
            __builtin_prefetch(&counts.talkgroup_radio.slots[pair_slot(pair_key(event.talkgroup, event.radio))], 1);
        }
        if ((event.held & ActivityEvent::HOLDS_CHANNEL) != 0) {
            __builtin_prefetch(&counts.talkgroup_channel.slots[pair_slot(pair_key(event.talkgroup, event.channel))], 1);
        }
    }
    if ((event.held & ActivityEvent::HOLDS_RADIO) != 0) __builtin_prefetch(&counts.radios[event.radio], 1);
    if ((event.held & ActivityEvent::HOLDS_CHANNEL) != 0) __builtin_prefetch(&counts.channels[event.channel], 1);
}

void count_activity_events(ActivityCounts& counts, const ActivityEvent* events, std::size_t count) {
    constexpr std::size_t AHEAD = 8;
    for (std::size_t i = 0; i < count && i < AHEAD; ++i) prefetch_activity_entries(counts, events[i]);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + AHEAD < count) prefetch_activity_entries(counts, events[i + AHEAD]);
        count_activity_event(counts, events[i]);
    }
}

void format_activity_time(std::uint32_t packed, char* out) {
    out[0] = 0;
    if (packed == 0) return;
    const auto date = static_cast<std::uint16_t>(packed >> 16);
    const auto saved_cmd = static_cast<std::uint16_t>((packed >> 1) & 0x3FF);
    const auto minute = static_cast<std::uint16_t>((saved_cmd & 0x1F) * 2 + (packed & 1));
    format_into(out, ACTIVITY_TIME_SIZE, Text("%04u-%02u-%02uT%02u:%02u"),
                arg_u16(static_cast<std::uint16_t>((date >> 9) + 1980)), arg_u16((date >> 5) & 0xF),
                arg_u16(date & 0x1F), arg_u16(saved_cmd >> 5), arg_u16(minute));
}
