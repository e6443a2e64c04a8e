// The simulated control channel.
//
// A site sends about 3600 words a second, most of them idle words. Every record slot
// the simulation asks, in this order: is a periodic broadcast due (system ID, status
// words, site number, identifying text, date and time, site broadcasts, time stamps of
// the recorder)? Does a new message start (a call grant, an affiliation, a status...)?
// Is a call up whose channel update goes out now? Otherwise the slot is an idle word.
// Time is counted in records, so a capture of n records spans n / 3600 seconds.
//
// The word sequences are chosen so that the program's pre-scan identifies the kind:
// see the notes at build_system and in docs/oswgen.1.
#include "generator.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "prng.h"

// The order of two draws in one expression (two arguments of a call, two operands of
// '|') is unspecified and differs between compilers: every draw here stands in a
// statement of its own, or the same seed would give other bytes with another compiler.

namespace {

constexpr std::uint32_t WORDS_PER_SECOND = 3600;

// ===== Commands and function codes =====
constexpr std::uint16_t CMD_IDLE = 0x2F8;
constexpr std::uint16_t CMD_BUSY = 0x300;
constexpr std::uint16_t CMD_PRIVATE_BUSY = 0x302;
constexpr std::uint16_t CMD_CODED_PRIVATE = 0x304;
constexpr std::uint16_t CMD_FIRST = 0x308;          // first word of most two-word messages
constexpr std::uint16_t CMD_HYBRID_FIRST = 0x309;   // first word of a newer radio's call on a fleet-mapped group
constexpr std::uint16_t CMD_EXTENDED = 0x30B;       // extended function; its ID selects the function
constexpr std::uint16_t CMD_STATUS_MESSAGE = 0x30D;
constexpr std::uint16_t CMD_FLEET_STATUS_BASE = 0x30F;  // plus status 1..8
constexpr std::uint16_t CMD_AFFILIATION = 0x310;
constexpr std::uint16_t CMD_FLEET_CALL_ALERT = 0x318;
constexpr std::uint16_t CMD_CALL_ALERT = 0x319;
constexpr std::uint16_t CMD_FLEET_EMERGENCY = 0x319;  // the same command from a fleet-mapped radio
constexpr std::uint16_t CMD_CALL_ALERT_ACK = 0x31A;
constexpr std::uint16_t CMD_SITE_INFO = 0x320;
constexpr std::uint16_t CMD_DIGITAL_FIRST = 0x321;
constexpr std::uint16_t CMD_DATE_TIME = 0x322;
constexpr std::uint16_t CMD_SYSTEM_ID = 0x32B;
constexpr std::uint16_t CMD_EMERGENCY_PTT = 0x32E;
constexpr std::uint16_t CMD_SIZE_CODE_BASE = 0x340;  // plus the size letter's offset from 'A'
constexpr std::uint16_t CMD_SITE_BASE = 0x35F;       // plus the site number 1..64
constexpr std::uint16_t CMD_DIAGNOSTIC = 0x3A0;
constexpr std::uint16_t CMD_NETWORK_STATUS = 0x3BF;
constexpr std::uint16_t CMD_SITE_STATUS = 0x3C0;

constexpr std::uint16_t IDLE_ID = 0x1F7F;  // below 0x1FC0, which the pre-scan counts after a system ID
constexpr std::uint16_t EXT_CANCEL = 0x2021;
constexpr std::uint16_t EXT_RADIO_CHECK = 0x261B;
constexpr std::uint16_t EXT_DEAFFILIATION = 0x261C;
constexpr std::uint16_t EXT_STATUS_ACK_BASE = 0x26E0;   // plus status - 1
constexpr std::uint16_t EXT_EMERGENCY_ACK = 0x26E8;
constexpr std::uint16_t EXT_MESSAGE_ACK_BASE = 0x26F0;  // plus message - 1
constexpr std::uint16_t EXT_CONTROL_CHANNEL_BASE = 0x2800;
constexpr std::uint16_t CONTROL_ID_BASE = 0x1FC0;        // channel word naming the control channel
constexpr std::uint16_t OLD_CONTROL_ID_BASE = 0x1F00;    // the same on a system without system ID words

constexpr std::uint16_t DENIAL_CODES[] = {
    0x2C04, 0x2C12, 0x2C13, 0x2C14, 0x2C15, 0x2C16, 0x2C20, 0x2C47, 0x2C4A, 0x2C66, 0x2C90,
};

// Commands that no rule matches and that no pre-scan test looks at: none is a channel
// number, a status command or one of the high commands, so a damaged word never
// changes which system kind the program finds.
struct CommandRange {
    std::uint16_t low;
    std::uint16_t high;
};
constexpr CommandRange GARBLED_COMMANDS[] = {
    {0x305, 0x307}, {0x30E, 0x30E}, {0x31E, 0x31F}, {0x323, 0x323}, {0x327, 0x329},
    {0x351, 0x35F}, {0x3A1, 0x3A7}, {0x3A9, 0x3AF}, {0x3B1, 0x3BD},
};

// ===== Channel plans =====
constexpr std::uint16_t PLAN_800_LAST = 0x2CF;
constexpr std::uint16_t PLAN_900_LAST = 0x1DE;      // the 900 MHz plan ends at channel 478
constexpr std::uint16_t PLAN_900_PAST = 0x1DF;      // a command from here on rules the 900 MHz plan out
constexpr std::uint16_t VHF_INPUT_LAST = 0x17B;
constexpr std::uint16_t VHF_OUTPUT_OFFSET = 0x17C;  // output channel = input channel + 380

// ===== Fleet maps =====
struct SizeCode {
    char letter;
    int size_kind;      // a block token spans 0x2000 << size_kind IDs
    int fleet_bits;
    int subfleet_bits;
};
constexpr SizeCode SIZE_CODES[] = {
    {'A', 0, 10, 2}, {'B', 0, 7, 3}, {'C', 0, 6, 3}, {'D', 0, 3, 4}, {'E', 0, 9, 2},
    {'F', 0, 8, 3},  {'G', 0, 8, 2}, {'H', 0, 7, 2}, {'I', 0, 6, 2}, {'J', 0, 5, 3},
    {'K', 0, 4, 4},  {'M', 1, 2, 4}, {'O', 2, 1, 4},
};

// The fleet-mapped kinds use one fixed map each: a spread of size codes, including one
// that spans two blocks. The hybrid keeps most of the ID space for talkgroups.
const char* const FLEET_MAP_FLEET = "B0=A,B1=D,B2=D,B3=K,B4=C,B5=J,B6=M";
const char* const FLEET_MAP_HYBRID = "B4=D,B5=K";

struct FleetRange {
    std::uint16_t low;
    std::uint16_t high;
    char letter;
    int member_bits;
    int subfleet_bits;
};

constexpr int FLEET_RANGE_LIMIT = 8;
constexpr int TALKGROUP_COUNT = 32;
constexpr int RADIO_COUNT = 64;
constexpr int FLEET_GROUP_COUNT = 24;
constexpr int ADJACENT_SITE_LIMIT = 4;

struct System {
    SystemKind kind;
    std::uint16_t system_id;
    std::uint16_t control_channel;          // for VHF its input channel
    std::uint16_t voice[VOICE_CHANNEL_LIMIT];  // for VHF the input channels
    int voice_count;
    const char* map_definition;             // empty for the talkgroup kinds
    FleetRange ranges[FLEET_RANGE_LIMIT];
    int range_count;
    std::uint16_t talkgroups[TALKGROUP_COUNT];  // option nibble 0
    std::uint16_t radios[RADIO_COUNT];
    std::uint16_t fleet_groups[FLEET_GROUP_COUNT];  // member bits 0
    int fleet_group_range[FLEET_GROUP_COUNT];
    // Sites of the three-word broadcast; entry 0 is this site with its alternate control channel.
    std::uint16_t broadcast_site[ADJACENT_SITE_LIMIT + 1];
    std::uint16_t broadcast_channel[ADJACENT_SITE_LIMIT + 1];
    std::uint16_t broadcast_features[ADJACENT_SITE_LIMIT + 1];
    int broadcast_count;
    std::uint16_t site_status_a;   // 0x3C0 opcode 1
    std::uint16_t site_status_b;   // 0x3C0 opcode 2
    std::uint16_t network_status;  // 0x3BF opcode 3, voice-on-control-channel bits clear
};

bool is_valid_id(std::uint32_t id) {
    return id != 0 && id != 0xFFFF && !(id >= 0x1FC0 && id <= 0x1FFF);
}

bool kind_is_fleet_mapped(SystemKind kind) {
    return kind == SYSTEM_OLD || kind == SYSTEM_FLEET || kind == SYSTEM_HYBRID;
}

const SizeCode* find_size_code(char letter) {
    for (const SizeCode& code : SIZE_CODES) {
        if (code.letter == letter) return &code;
    }
    return nullptr;
}

// The fixed maps above are block tokens "B<n>=<letter>" separated by commas.
void parse_map(System& sys) {
    sys.range_count = 0;
    const char* p = sys.map_definition;
    while (p[0] == 'B' && sys.range_count < FLEET_RANGE_LIMIT) {
        const SizeCode* code = find_size_code(p[3]);
        if (code == nullptr) break;
        FleetRange& range = sys.ranges[sys.range_count++];
        std::uint32_t low = static_cast<std::uint32_t>(p[1] - '0') << 13;
        range.low = static_cast<std::uint16_t>(low);
        range.high = static_cast<std::uint16_t>(low + (0x2000u << code->size_kind) - 1);
        range.letter = code->letter;
        range.subfleet_bits = code->subfleet_bits;
        range.member_bits = 16 - code->fleet_bits - code->subfleet_bits;
        p += 4;
        if (*p == ',') ++p;
    }
}

bool in_fleet_map(const System& sys, std::uint16_t id) {
    for (int i = 0; i < sys.range_count; ++i) {
        if (id >= sys.ranges[i].low && id <= sys.ranges[i].high) return true;
    }
    return false;
}

// A group of a fleet-mapped block is usable when every ID from it to its last member is
// a valid ID: the group word itself and all its radios are then accepted by the rules.
bool fleet_group_usable(std::uint16_t group, const FleetRange& range) {
    std::uint32_t last = group | ((1u << range.member_bits) - 1);
    if (group == 0 || last >= 0xFFFF) return false;
    return last < 0x1FC0 || group > 0x1FFF;
}

bool channel_taken(const System& sys, std::uint16_t channel) {
    if (channel == sys.control_channel) return true;
    for (int i = 0; i < sys.voice_count; ++i) {
        if (sys.voice[i] == channel) return true;
    }
    return false;
}

std::uint16_t pick_channel(const System& sys, Prng& rng, std::uint16_t low, std::uint16_t high) {
    for (;;) {
        std::uint16_t channel = static_cast<std::uint16_t>(prng_range(rng, low, high));
        if (!channel_taken(sys, channel)) return channel;
    }
}

std::uint16_t pick_id_outside_map(const System& sys, Prng& rng, std::uint32_t low, std::uint32_t high, int shift) {
    for (;;) {
        std::uint16_t id = static_cast<std::uint16_t>(prng_range(rng, low, high) << shift);
        if (is_valid_id(id) && !in_fleet_map(sys, id)) return id;
    }
}

// Everything about the system that stays fixed for the capture. It draws from a
// stream of its own, so the fleet-map line can be made without running the traffic.
//
// Kind by kind, what lets the pre-scan find it:
//   old     no system ID word at all (and so no fleet-map line can name it);
//   newer   system ID pairs, at least one channel from 0x1DF on, group grants with both
//           group flags set, fewer than four status commands, site broadcasts;
//   900     the same with every channel below 0x1DF (the pre-scan still keeps the
//           800 MHz kind possible: nothing rules it out);
//   fleet   system ID pairs each followed by a word naming the control channel with an
//           ID of 0x1FC0 and up, fleet-mapped status words; never a site broadcast;
//   hybrid  as fleet, plus 0x309 calls of newer radios on fleet-mapped groups;
//   vhf     the system ID sent as an input channel word followed by 0x30B, first of all.
void build_system(const GenConfig& config, System& sys) {
    std::memset(&sys, 0, sizeof sys);
    Prng rng{config.seed ^ 0x6F7377676E5F7379ull};
    sys.kind = config.kind;
    sys.system_id = config.system_id;
    sys.map_definition = config.kind == SYSTEM_HYBRID ? FLEET_MAP_HYBRID
                         : (config.kind == SYSTEM_FLEET || config.kind == SYSTEM_OLD) ? FLEET_MAP_FLEET
                                                                                        : "";
    parse_map(sys);

    std::uint16_t last_channel = PLAN_800_LAST;
    if (config.kind == SYSTEM_900) last_channel = PLAN_900_LAST;
    if (config.kind == SYSTEM_VHF) last_channel = VHF_INPUT_LAST;
    sys.control_channel = 0xFFFF;  // no channel yet: channel 0 is free to be chosen
    sys.control_channel = pick_channel(sys, rng, 0, last_channel);
    for (int i = 0; i < config.voice_channels; ++i) {
        // The first voice channel of an 800 MHz system lies where the 900 MHz plan has
        // none, so that the pre-scan can rule that plan out.
        std::uint16_t low = (i == 0 && last_channel == PLAN_800_LAST) ? PLAN_900_PAST : 0;
        sys.voice[i] = pick_channel(sys, rng, low, last_channel);
        sys.voice_count = i + 1;
    }

    // The fleet map of the purely fleet-mapped kinds covers every ID: they have no
    // talkgroups and no radios of their own outside it.
    if (config.kind != SYSTEM_OLD && config.kind != SYSTEM_FLEET) {
        for (int i = 0; i < TALKGROUP_COUNT; ++i) {
            // Talkgroups fit a patch tag: the tag carries the talkgroup shifted down by 4.
            sys.talkgroups[i] = pick_id_outside_map(sys, rng, 0x001, 0xFBF, 4);
        }
        for (int i = 0; i < RADIO_COUNT; ++i) sys.radios[i] = pick_id_outside_map(sys, rng, 0x0001, 0xFFFE, 0);
    }
    for (int i = 0; i < FLEET_GROUP_COUNT && sys.range_count > 0; ++i) {
        for (;;) {
            int r = static_cast<int>(prng_below(rng, static_cast<std::uint32_t>(sys.range_count)));
            const FleetRange& range = sys.ranges[r];
            std::uint32_t id = prng_range(rng, range.low, range.high);
            std::uint16_t group = static_cast<std::uint16_t>(id & ~((1u << range.member_bits) - 1));
            if (!fleet_group_usable(group, range)) continue;
            sys.fleet_groups[i] = group;
            sys.fleet_group_range[i] = r;
            break;
        }
    }

    sys.broadcast_count = 1 + static_cast<int>(prng_range(rng, 2, ADJACENT_SITE_LIMIT));
    for (int i = 0; i < sys.broadcast_count; ++i) {
        std::uint16_t site = static_cast<std::uint16_t>(config.site);
        if (i > 0) {
            do {
                site = static_cast<std::uint16_t>(prng_range(rng, 1, 64));
            } while (site == config.site);
        }
        sys.broadcast_site[i] = site;
        sys.broadcast_channel[i] = static_cast<std::uint16_t>(prng_range(rng, 0, last_channel));
        // Site active, wide-area, analog voice; now and then digital voice too.
        std::uint16_t features = 0x15;
        if (prng_chance(rng, 3000)) features |= 0x08;
        sys.broadcast_features[i] = features;
    }

    // Opcode 1: bit 12 set for a talkgroup system; dispatch timeout in bits 9-11,
    // connect tone in 5-7, interconnect timeout 1-25 in 0-4.
    bool newer = !kind_is_fleet_mapped(config.kind) || config.kind == SYSTEM_HYBRID;
    std::uint32_t dispatch_timeout = prng_below(rng, 8);
    std::uint32_t connect_tone = prng_below(rng, 8);
    std::uint32_t interconnect_timeout = prng_range(rng, 1, 25);
    sys.site_status_a = static_cast<std::uint16_t>(0x2000 | (newer ? 0x1000 : 0) | (dispatch_timeout << 9) |
                                                   (connect_tone << 5) | interconnect_timeout);
    sys.site_status_b = static_cast<std::uint16_t>(0x4000 | prng_below(rng, 0x2000));
    // Opcode 3: option bits 8-11 and 1-2; bit 7 (voice on the control channel) clear.
    std::uint32_t network_options = prng_below(rng, 16);
    std::uint32_t network_flags = prng_below(rng, 4);
    sys.network_status = static_cast<std::uint16_t>(0x6000 | (network_options << 8) | (network_flags << 1));
}

// ===== Simulation state =====
enum CallStyle : std::uint8_t {
    CALL_GROUP,          // talkgroup call: update words carry the talkgroup
    CALL_FLEET_GROUP,    // fleet-mapped group: update words carry group and talking radio
    CALL_PRIVATE,        // radio to radio, talkgroup system
    CALL_FLEET_PRIVATE,  // radio to radio, fleet-mapped
};

struct Call {
    bool active;
    std::uint8_t style;
    std::uint16_t target;    // talkgroup, fleet group or called radio
    std::uint16_t member;    // talking member of a fleet group (0: none shown)
    int range;               // fleet range of a fleet group
    std::uint64_t ends_at;   // record count at which the channel is free again
};

enum TimerKind {
    TIMER_TIME_STAMP,
    TIMER_MARKER,
    TIMER_SYSTEM_ID,
    TIMER_SITE_STATUS,
    TIMER_NETWORK_STATUS,
    TIMER_SITE_NUMBER,
    TIMER_IDENT,
    TIMER_DATE_TIME,
    TIMER_SITE_BROADCAST,
    TIMER_SYSTEM_WORD,
    TIMER_CW_ID,
    TIMER_DIAGNOSTIC,
    TIMER_COUNT
};

struct Timer {
    bool enabled;
    std::uint64_t next_at;  // record count at which it is due
    std::uint32_t min_gap;
    std::uint32_t max_gap;
};

enum TrafficEvent {
    EVENT_GROUP_CALL,
    EVENT_PRIVATE_CALL,
    EVENT_AFFILIATION,
    EVENT_DEAFFILIATION,
    EVENT_STATUS,
    EVENT_RADIO_CHECK,
    EVENT_DENIAL,
    EVENT_CANCEL,
    EVENT_CALL_ALERT,
    EVENT_PATCH,
    EVENT_EMERGENCY,
    EVENT_FLEET_BUSY,
    EVENT_COUNT
};

// Relative frequency of each new message, by kind (rows in SystemKind order).
constexpr int EVENT_WEIGHTS[6][EVENT_COUNT] = {
    //  group private affil deaffil status check denial cancel alert patch emerg busy
    {30, 4, 0, 0, 10, 0, 0, 0, 3, 0, 1, 3},   // old
    {30, 6, 20, 4, 8, 5, 5, 2, 3, 3, 1, 0},   // newer
    {30, 6, 20, 4, 8, 5, 5, 2, 3, 3, 1, 0},   // 900
    {30, 4, 0, 0, 10, 0, 0, 0, 3, 4, 1, 3},   // fleet
    {30, 5, 12, 2, 9, 3, 3, 1, 3, 4, 1, 2},   // hybrid
    {30, 6, 20, 4, 8, 5, 5, 2, 3, 3, 1, 0},   // vhf
};

// Four of the pre-scan's status commands (0x30C, 0x30F, 0x311-0x319, 0x32D) rule out
// every talkgroup kind, so a talkgroup system sends at most three of them.
constexpr int STATUS_COMMAND_BUDGET = 3;

constexpr int PENDING_LIMIT = 8;  // the longest message is four words

struct Sim {
    const GenConfig* config;
    System sys;
    Prng rng;
    OutputBuffer* out;
    CaptureFormat format;
    std::uint64_t written;        // records written so far: the clock
    Call calls[VOICE_CHANNEL_LIMIT];
    int active_calls;
    std::uint64_t next_call_end;  // earliest ends_at of an active call
    Timer timers[TIMER_COUNT];
    std::uint64_t next_timer_at;  // earliest due time of an enabled timer
    CaptureRecord pending[PENDING_LIMIT];
    int pending_count;
    int event_total_weight;
    int status_commands_left;
    int ident_slot;
    int broadcast_index;
    bool site_status_turn_b;
    bool cw_on;
    std::int64_t start_days;      // days since 1970-01-01
    std::uint32_t start_second;   // second of that day
};

// ===== Calendar =====
// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = static_cast<int>(z - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400) + (m <= 2 ? 1 : 0);
}

struct WallClock {
    int year, month, day, hour, minute, weekday;  // weekday 0 = Sunday
};

WallClock clock_now(const Sim& sim) {
    std::uint64_t seconds = sim.start_second + sim.written / WORDS_PER_SECOND;
    std::int64_t days = sim.start_days + static_cast<std::int64_t>(seconds / 86400);
    std::uint32_t second_of_day = static_cast<std::uint32_t>(seconds % 86400);
    WallClock now;
    civil_from_days(days, now.year, now.month, now.day);
    now.hour = static_cast<int>(second_of_day / 3600);
    now.minute = static_cast<int>(second_of_day / 60 % 60);
    now.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return now;
}

// ===== Emitting =====
void emit(Sim& sim, std::uint16_t cmd, std::uint16_t id, int group) {
    if (sim.pending_count >= PENDING_LIMIT) return;
    CaptureRecord& record = sim.pending[sim.pending_count++];
    record.cmd = cmd;
    record.id = id;
    record.group = static_cast<std::uint8_t>(group != 0 ? 1 : 0);
    record.type = RECORD_WORD;
    record.hour = 0;
    record.minute = 0;
}

void emit_special(Sim& sim, RecordType type) {
    emit(sim, 0, 0, 0);
    sim.pending[sim.pending_count - 1].type = type;
}

void emit_idle(Sim& sim) { emit(sim, CMD_IDLE, IDLE_ID, 1); }

// Damage strikes words on the air, so it may hit any word of a message: the record
// then carries no word ('F' keeps the bits, 'B' does not), or the word comes out
// garbled into a command that nothing matches.
void damage(Sim& sim, CaptureRecord& record) {
    std::uint32_t how = prng_below(sim.rng, 10);
    if (how < 4) {
        record.type = RECORD_NO_WORD_F;
    } else if (how < 6) {
        record.type = RECORD_NO_WORD_B;
    } else {
        std::uint32_t total = 0;
        for (const CommandRange& r : GARBLED_COMMANDS) total += r.high - r.low + 1u;
        std::uint32_t pick = prng_below(sim.rng, total);
        for (const CommandRange& r : GARBLED_COMMANDS) {
            std::uint32_t size = r.high - r.low + 1u;
            if (pick < size) {
                record.cmd = static_cast<std::uint16_t>(r.low + pick);
                break;
            }
            pick -= size;
        }
        record.id = static_cast<std::uint16_t>(prng_below(sim.rng, 0x10000));
        record.group = static_cast<std::uint8_t>(prng_below(sim.rng, 2));
    }
}

// Writes the pending message. A message that no longer fits before the end of the
// capture is replaced by idle words, so that the capture never ends inside one.
void commit(Sim& sim) {
    std::uint64_t room = sim.config->records - sim.written;
    if (static_cast<std::uint64_t>(sim.pending_count) > room) {
        sim.pending_count = static_cast<int>(room);
        for (int i = 0; i < sim.pending_count; ++i) {
            sim.pending[i] = CaptureRecord{CMD_IDLE, IDLE_ID, 1, RECORD_WORD, 0, 0};
        }
    }
    for (int i = 0; i < sim.pending_count; ++i) {
        CaptureRecord& record = sim.pending[i];
        if (record.type == RECORD_WORD && sim.config->damage_per_10000 > 0 &&
            prng_chance(sim.rng, static_cast<std::uint32_t>(sim.config->damage_per_10000))) {
            damage(sim, record);
        }
        write_record(*sim.out, sim.format, record);
    }
    sim.written += static_cast<std::uint64_t>(sim.pending_count);
    sim.pending_count = 0;
}

// ===== Identities =====
std::uint16_t any_radio(Sim& sim) { return sim.sys.radios[prng_below(sim.rng, RADIO_COUNT)]; }

std::uint16_t any_talkgroup(Sim& sim) { return sim.sys.talkgroups[prng_below(sim.rng, TALKGROUP_COUNT)]; }

// A talkgroup with its call options: mostly a normal call, now and then encrypted or
// an emergency.
std::uint16_t talkgroup_with_options(Sim& sim) {
    std::uint16_t tg = any_talkgroup(sim);
    std::uint32_t roll = prng_below(sim.rng, 100);
    if (roll < 3) return static_cast<std::uint16_t>(tg | 0x2);
    if (roll < 8) return static_cast<std::uint16_t>(tg | 0x8);
    return tg;
}

int any_fleet_group(Sim& sim) { return static_cast<int>(prng_below(sim.rng, FLEET_GROUP_COUNT)); }

std::uint16_t fleet_member(Sim& sim, int range) {
    std::uint32_t members = 1u << sim.sys.ranges[range].member_bits;
    return static_cast<std::uint16_t>(prng_range(sim.rng, 1, members - 1));
}

// A radio of a fleet group, its ID with the member bits filled in.
std::uint16_t fleet_radio(Sim& sim) {
    int g = any_fleet_group(sim);
    return static_cast<std::uint16_t>(sim.sys.fleet_groups[g] | fleet_member(sim, sim.sys.fleet_group_range[g]));
}

// A fleet-mapped radio of subfleet 0 or 1: the subfleets whose status and call-alert
// words the rules know.
std::uint16_t fleet_radio_low_subfleet(Sim& sim) {
    int g = any_fleet_group(sim);
    const FleetRange& range = sim.sys.ranges[sim.sys.fleet_group_range[g]];
    std::uint32_t subfleet_mask = ((1u << range.subfleet_bits) - 1) << range.member_bits;
    std::uint32_t fleet_only = sim.sys.fleet_groups[g] & ~subfleet_mask;
    std::uint32_t subfleet = prng_below(sim.rng, 2) << range.member_bits;
    std::uint32_t id = fleet_only | subfleet | fleet_member(sim, sim.sys.fleet_group_range[g]);
    if (!is_valid_id(id)) id = fleet_only | (1u << range.member_bits) | 1u;
    return static_cast<std::uint16_t>(id);
}

// Which style of message a mixed system sends this time.
enum Flavour { FLAVOUR_TALKGROUP, FLAVOUR_FLEET, FLAVOUR_VHF };

Flavour flavour_of(Sim& sim) {
    switch (sim.sys.kind) {
        case SYSTEM_OLD:
        case SYSTEM_FLEET: return FLAVOUR_FLEET;
        case SYSTEM_HYBRID: return prng_below(sim.rng, 2) == 0 ? FLAVOUR_FLEET : FLAVOUR_TALKGROUP;
        case SYSTEM_VHF: return FLAVOUR_VHF;
        default: return FLAVOUR_TALKGROUP;
    }
}

std::uint16_t output_channel(std::uint16_t input) { return static_cast<std::uint16_t>(input + VHF_OUTPUT_OFFSET); }

// ===== Calls =====
// A free voice channel, or -1 when every one is busy.
int free_channel(Sim& sim) {
    int count = sim.sys.voice_count;
    int start = static_cast<int>(prng_below(sim.rng, static_cast<std::uint32_t>(count)));
    for (int k = 0; k < count; ++k) {
        int i = (start + k) % count;
        if (!sim.calls[i].active) return i;
    }
    return -1;
}

void start_call(Sim& sim, int channel, CallStyle style, std::uint16_t target, std::uint16_t member, int range,
                std::uint32_t min_seconds, std::uint32_t max_seconds) {
    Call& call = sim.calls[channel];
    call.active = true;
    call.style = style;
    call.target = target;
    call.member = member;
    call.range = range;
    call.ends_at = sim.written + prng_range(sim.rng, min_seconds * WORDS_PER_SECOND, max_seconds * WORDS_PER_SECOND);
    if (sim.active_calls == 0 || call.ends_at < sim.next_call_end) sim.next_call_end = call.ends_at;
    ++sim.active_calls;
}

void end_finished_calls(Sim& sim) {
    std::uint64_t next = UINT64_MAX;
    for (int i = 0; i < sim.sys.voice_count; ++i) {
        Call& call = sim.calls[i];
        if (!call.active) continue;
        if (call.ends_at <= sim.written) {
            call.active = false;
            --sim.active_calls;
        } else if (call.ends_at < next) {
            next = call.ends_at;
        }
    }
    sim.next_call_end = next;
}

void busy_queued(Sim& sim, Flavour flavour) {
    if (flavour == FLAVOUR_FLEET) {
        emit(sim, CMD_BUSY, fleet_radio(sim), 1);
    } else {
        emit(sim, CMD_FIRST, any_radio(sim), 1);
        emit(sim, CMD_BUSY, any_talkgroup(sim), 1);
    }
}

void group_call(Sim& sim) {
    Flavour flavour = flavour_of(sim);
    // A hybrid system's calls: about a third each on fleet-mapped groups, by newer
    // radios on fleet-mapped groups, and on talkgroups.
    bool hybrid_call = false;
    if (sim.sys.kind == SYSTEM_HYBRID) {
        std::uint32_t roll = prng_below(sim.rng, 100);
        flavour = roll < 35 ? FLAVOUR_FLEET : FLAVOUR_TALKGROUP;
        hybrid_call = roll >= 35 && roll < 70;
    }
    int ch = free_channel(sim);
    if (ch < 0) {
        if (hybrid_call) {
            emit(sim, CMD_HYBRID_FIRST, any_radio(sim), 1);
            emit(sim, CMD_BUSY, sim.sys.fleet_groups[any_fleet_group(sim)], 1);
        } else {
            busy_queued(sim, flavour);
        }
        return;
    }
    std::uint16_t channel = sim.sys.voice[ch];
    if (flavour == FLAVOUR_FLEET) {
        int g = any_fleet_group(sim);
        int range = sim.sys.fleet_group_range[g];
        std::uint16_t group = sim.sys.fleet_groups[g];
        std::uint16_t member = fleet_member(sim, range);
        if (prng_below(sim.rng, 5) == 0) emit(sim, CMD_FIRST, 0, 1);  // the grant form that names no radio
        emit(sim, channel, static_cast<std::uint16_t>(group | member), 1);
        start_call(sim, ch, CALL_FLEET_GROUP, group, member, range, 2, 12);
        return;
    }
    if (hybrid_call) {
        // A newer radio talking on a fleet-mapped group.
        int g = any_fleet_group(sim);
        std::uint16_t group = sim.sys.fleet_groups[g];
        emit(sim, CMD_HYBRID_FIRST, any_radio(sim), 1);
        emit(sim, channel, group, 1);
        start_call(sim, ch, CALL_FLEET_GROUP, group, 0, sim.sys.fleet_group_range[g], 2, 12);
        return;
    }
    std::uint16_t tg = talkgroup_with_options(sim);
    if (flavour == FLAVOUR_VHF) {
        // An individual first word marks digital voice.
        std::uint16_t radio = any_radio(sim);
        emit(sim, channel, radio, prng_below(sim.rng, 10) != 0);
        emit(sim, output_channel(channel), tg, 1);
    } else {
        std::uint16_t first = prng_below(sim.rng, 10) == 0 ? CMD_DIGITAL_FIRST : CMD_FIRST;
        emit(sim, first, any_radio(sim), 1);
        emit(sim, channel, tg, 1);
    }
    start_call(sim, ch, CALL_GROUP, tg, 0, 0, 2, 12);
}

void private_call(Sim& sim) {
    Flavour flavour = flavour_of(sim);
    int ch = free_channel(sim);
    if (ch < 0) {
        if (flavour == FLAVOUR_FLEET) {
            emit(sim, CMD_PRIVATE_BUSY, fleet_radio(sim), 0);
        } else {
            emit(sim, CMD_FIRST, any_radio(sim), 0);
            emit(sim, CMD_PRIVATE_BUSY, any_radio(sim), 0);
        }
        return;
    }
    std::uint16_t channel = sim.sys.voice[ch];
    if (flavour == FLAVOUR_FLEET) {
        std::uint16_t called = fleet_radio(sim);
        emit(sim, CMD_CODED_PRIVATE, fleet_radio(sim), 0);
        emit(sim, channel, called, 0);
        start_call(sim, ch, CALL_FLEET_PRIVATE, called, 0, 0, 2, 8);
        return;
    }
    std::uint16_t called = any_radio(sim);
    if (flavour == FLAVOUR_VHF) {
        emit(sim, channel, any_radio(sim), 0);
        emit(sim, output_channel(channel), called, 0);
    } else {
        emit(sim, CMD_FIRST, any_radio(sim), 0);
        emit(sim, channel, called, 0);
    }
    start_call(sim, ch, CALL_PRIVATE, called, 0, 0, 2, 8);
}

// The late-entry word of a call that is up: which talkgroup or radio is on the channel.
void call_update(Sim& sim) {
    int count = sim.sys.voice_count;
    int start = static_cast<int>(prng_below(sim.rng, static_cast<std::uint32_t>(count)));
    for (int k = 0; k < count; ++k) {
        int i = (start + k) % count;
        Call& call = sim.calls[i];
        if (!call.active) continue;
        std::uint16_t channel = sim.sys.voice[i];
        switch (call.style) {
            case CALL_GROUP:
                emit(sim, sim.sys.kind == SYSTEM_VHF ? output_channel(channel) : channel, call.target, 1);
                return;
            case CALL_FLEET_GROUP:
                if (call.member != 0 && prng_below(sim.rng, 8) == 0) call.member = fleet_member(sim, call.range);
                emit(sim, channel, static_cast<std::uint16_t>(call.target | call.member), 1);
                return;
            default:
                // No update word exists for a private call on a VHF/UHF system or on a
                // system without system ID words.
                if (sim.sys.kind == SYSTEM_VHF || sim.sys.kind == SYSTEM_OLD) {
                    emit_idle(sim);
                } else {
                    emit(sim, channel, call.target, 0);
                }
                return;
        }
    }
    emit_idle(sim);
}

// ===== Other traffic =====
void extended(Sim& sim, std::uint16_t id, std::uint16_t function, int group) {
    emit(sim, CMD_FIRST, id, group);
    emit(sim, CMD_EXTENDED, function, group);
}

void affiliation(Sim& sim) {
    bool hybrid_form = sim.sys.kind == SYSTEM_HYBRID && prng_below(sim.rng, 5) == 0;
    emit(sim, hybrid_form ? CMD_HYBRID_FIRST : CMD_FIRST, any_radio(sim), 0);
    emit(sim, CMD_AFFILIATION, any_talkgroup(sim), 0);
}

void status_message(Sim& sim) {
    std::uint16_t status = static_cast<std::uint16_t>(prng_range(sim.rng, 1, 8));
    if (flavour_of(sim) == FLAVOUR_FLEET) {
        emit(sim, static_cast<std::uint16_t>(CMD_FLEET_STATUS_BASE + status), fleet_radio_low_subfleet(sim), 0);
        return;
    }
    std::uint16_t radio = any_radio(sim);
    if (prng_below(sim.rng, 3) == 0) {
        std::uint16_t message = static_cast<std::uint16_t>(prng_range(sim.rng, 1, 16));
        extended(sim, radio, static_cast<std::uint16_t>(EXT_MESSAGE_ACK_BASE + message - 1), 0);
        return;
    }
    // The status as it reaches the dispatcher, then the acknowledgement to the radio.
    emit(sim, CMD_FIRST, radio, 0);
    emit(sim, CMD_STATUS_MESSAGE, static_cast<std::uint16_t>(any_talkgroup(sim) | (status - 1)), 0);
    extended(sim, radio, static_cast<std::uint16_t>(EXT_STATUS_ACK_BASE + status - 1), 0);
}

void radio_check(Sim& sim) { extended(sim, any_radio(sim), EXT_RADIO_CHECK, 0); }

void call_alert(Sim& sim) {
    if (flavour_of(sim) == FLAVOUR_FLEET) {
        emit(sim, CMD_FLEET_CALL_ALERT, fleet_radio_low_subfleet(sim), 0);
        return;
    }
    if (sim.sys.kind != SYSTEM_HYBRID) {
        if (sim.status_commands_left == 0) {
            radio_check(sim);
            return;
        }
        --sim.status_commands_left;
    }
    std::uint16_t caller = any_radio(sim);
    std::uint16_t called = any_radio(sim);
    emit(sim, CMD_FIRST, caller, 0);
    emit(sim, CMD_CALL_ALERT, called, 0);
    emit(sim, CMD_FIRST, called, 0);
    emit(sim, CMD_CALL_ALERT_ACK, caller, 0);
}

void patch(Sim& sim) {
    if (flavour_of(sim) == FLAVOUR_FLEET) {
        // The size code of the group's block, as the fleet map gives it.
        int g = any_fleet_group(sim);
        char letter = sim.sys.ranges[sim.sys.fleet_group_range[g]].letter;
        emit(sim, CMD_FIRST, sim.sys.fleet_groups[g], 1);
        emit(sim, static_cast<std::uint16_t>(CMD_SIZE_CODE_BASE + (letter - 'A')),
             static_cast<std::uint16_t>(0x1001 + prng_below(sim.rng, 0xFBF)), 1);
        return;
    }
    // Options 3 patch, 7 multiselect; the tag names the patch talkgroup.
    std::uint16_t options = prng_below(sim.rng, 4) == 0 ? 7 : 3;
    emit(sim, CMD_FIRST, static_cast<std::uint16_t>(any_talkgroup(sim) | options), 1);
    emit(sim, CMD_SIZE_CODE_BASE, static_cast<std::uint16_t>(0x1000 | (any_talkgroup(sim) >> 4)), 1);
}

void emergency(Sim& sim) {
    if (flavour_of(sim) == FLAVOUR_FLEET) {
        if (prng_below(sim.rng, 5) < 3) {
            emit(sim, CMD_FLEET_EMERGENCY, fleet_radio(sim), 0);
        } else {
            emit(sim, CMD_EMERGENCY_PTT, fleet_radio(sim), 1);
        }
        return;
    }
    std::uint16_t radio = any_radio(sim);
    std::uint16_t tg = any_talkgroup(sim);
    if (prng_below(sim.rng, 5) < 2) {
        emit(sim, CMD_FIRST, radio, 1);
        emit(sim, CMD_EMERGENCY_PTT, static_cast<std::uint16_t>(tg | 0x2), 1);
        return;
    }
    emit(sim, CMD_FIRST, radio, 0);
    emit(sim, CMD_STATUS_MESSAGE, static_cast<std::uint16_t>(tg | 0x8), 0);
    extended(sim, radio, EXT_EMERGENCY_ACK, 0);
}

void traffic_event(Sim& sim) {
    const int* weights = EVENT_WEIGHTS[sim.sys.kind];
    int pick = static_cast<int>(prng_below(sim.rng, static_cast<std::uint32_t>(sim.event_total_weight)));
    int event = 0;
    while (event < EVENT_COUNT - 1 && pick >= weights[event]) pick -= weights[event++];
    switch (event) {
        case EVENT_GROUP_CALL: group_call(sim); break;
        case EVENT_PRIVATE_CALL: private_call(sim); break;
        case EVENT_AFFILIATION: affiliation(sim); break;
        case EVENT_DEAFFILIATION: extended(sim, any_radio(sim), EXT_DEAFFILIATION, 0); break;
        case EVENT_STATUS: status_message(sim); break;
        case EVENT_RADIO_CHECK: radio_check(sim); break;
        case EVENT_DENIAL: {
            std::uint16_t radio = any_radio(sim);
            extended(sim, radio, DENIAL_CODES[prng_below(sim.rng, std::size(DENIAL_CODES))], 0);
            break;
        }
        case EVENT_CANCEL: extended(sim, any_talkgroup(sim), EXT_CANCEL, 1); break;
        case EVENT_CALL_ALERT: call_alert(sim); break;
        case EVENT_PATCH: patch(sim); break;
        case EVENT_EMERGENCY: emergency(sim); break;
        default: emit(sim, CMD_BUSY, fleet_radio(sim), 1); break;
    }
}

// ===== Periodic broadcasts =====
void system_id_words(Sim& sim) {
    const System& sys = sim.sys;
    switch (sys.kind) {
        case SYSTEM_OLD:
            emit(sim, sys.control_channel, static_cast<std::uint16_t>(OLD_CONTROL_ID_BASE | (sys.system_id & 0xFF)), 0);
            return;
        case SYSTEM_VHF:
            emit(sim, sys.control_channel, sys.system_id, 1);
            emit(sim, CMD_EXTENDED, static_cast<std::uint16_t>(EXT_CONTROL_CHANNEL_BASE + output_channel(sys.control_channel)), 1);
            return;
        default:
            extended(sim, sys.system_id, static_cast<std::uint16_t>(EXT_CONTROL_CHANNEL_BASE + sys.control_channel), 1);
            if (sys.kind == SYSTEM_FLEET || sys.kind == SYSTEM_HYBRID) {
                emit(sim, sys.control_channel, static_cast<std::uint16_t>(CONTROL_ID_BASE + (sys.control_channel & 0x3F)), 0);
            }
            return;
    }
}

void date_time_words(Sim& sim) {
    WallClock now = clock_now(sim);
    // Seven bits of year: a capture that runs on past 2127 wraps round, as the field would.
    emit(sim, CMD_FIRST, static_cast<std::uint16_t>(now.day | (now.month << 5) | (((now.year - 2000) & 0x7F) << 9)), 1);
    emit(sim, CMD_DATE_TIME, static_cast<std::uint16_t>((now.weekday << 13) | (now.hour << 8) | now.minute), 1);
}

void time_stamp(Sim& sim) {
    WallClock now = clock_now(sim);
    emit_special(sim, RECORD_TIME_STAMP);
    CaptureRecord& record = sim.pending[sim.pending_count - 1];
    record.hour = static_cast<std::uint8_t>(now.hour);
    record.minute = static_cast<std::uint8_t>(now.minute);
    record.id = static_cast<std::uint16_t>((((now.year - 1980) & 0x7F) << 9) | (now.month << 5) | now.day);
}

void site_broadcast(Sim& sim) {
    const System& sys = sim.sys;
    int i = sim.broadcast_index;
    sim.broadcast_index = (i + 1) % sys.broadcast_count;
    std::uint16_t band = sys.kind == SYSTEM_VHF ? 7 : sys.kind == SYSTEM_900 ? 4 : 3;
    std::uint16_t info = static_cast<std::uint16_t>(((sys.broadcast_site[i] - 1) << 10) | (band << 7) | sys.broadcast_features[i]);
    // A VHF/UHF site leads with its control channel's input channel instead of 0x308.
    emit(sim, sys.kind == SYSTEM_VHF ? sys.control_channel : CMD_FIRST, sys.system_id, 1);
    emit(sim, CMD_SITE_INFO, info, 1);
    // Group flag: an adjacent site; clear: this site's alternate control channel.
    emit(sim, CMD_EXTENDED, static_cast<std::uint16_t>(sys.broadcast_channel[i] & 0x3FF), i != 0);
}

void ident_word(Sim& sim) {
    unsigned slot = static_cast<unsigned>(sim.ident_slot);
    sim.ident_slot = (sim.ident_slot + 1) % 4;
    unsigned first = static_cast<unsigned char>(sim.config->ident[2 * slot]) - 0x20u;
    unsigned second = static_cast<unsigned char>(sim.config->ident[2 * slot + 1]) - 0x20u;
    emit(sim, static_cast<std::uint16_t>(CMD_SITE_BASE + sim.config->site),
         static_cast<std::uint16_t>((slot << 14) | (first << 8) | (second << 2)), 0);
}

void network_status(Sim& sim) {
    std::uint32_t roll = prng_below(sim.rng, 10);
    // Now and then the words that say voice on the control channel is enabled, or in use.
    std::uint16_t value = roll == 0 ? 0x6080 : roll == 1 ? 0x6090 : sim.sys.network_status;
    emit(sim, CMD_NETWORK_STATUS, value, 1);
}

void diagnostic(Sim& sim) {
    // Receivers 1-28 are 0x30-0x4B, transmitters 1-28 0x60-0x7B; conditions A enabled,
    // B disabled, C malfunction in bits 8-11.
    std::uint16_t unit = static_cast<std::uint16_t>(prng_below(sim.rng, 2) == 0 ? 0x30 : 0x60);
    std::uint32_t units = sim.sys.voice_count < 28 ? static_cast<std::uint32_t>(sim.sys.voice_count + 1) : 28u;
    unit = static_cast<std::uint16_t>(unit + prng_below(sim.rng, units));
    std::uint32_t roll = prng_below(sim.rng, 10);
    std::uint16_t condition = roll < 7 ? 0xA : roll < 9 ? 0xB : 0xC;
    emit(sim, CMD_DIAGNOSTIC, static_cast<std::uint16_t>((condition << 8) | unit), 0);
}

void run_timer(Sim& sim, int which) {
    const System& sys = sim.sys;
    switch (which) {
        case TIMER_TIME_STAMP: time_stamp(sim); break;
        case TIMER_MARKER: emit_special(sim, RECORD_MARKER); break;
        case TIMER_SYSTEM_ID: system_id_words(sim); break;
        case TIMER_SITE_STATUS:
            emit(sim, CMD_SITE_STATUS, sim.site_status_turn_b ? sys.site_status_b : sys.site_status_a, 1);
            sim.site_status_turn_b = !sim.site_status_turn_b;
            break;
        case TIMER_NETWORK_STATUS: network_status(sim); break;
        case TIMER_SITE_NUMBER: emit(sim, static_cast<std::uint16_t>(CMD_SITE_BASE + sim.config->site), 0xFFFF, 1); break;
        case TIMER_IDENT: ident_word(sim); break;
        case TIMER_DATE_TIME: date_time_words(sim); break;
        case TIMER_SITE_BROADCAST: site_broadcast(sim); break;
        case TIMER_SYSTEM_WORD: emit(sim, CMD_SYSTEM_ID, sys.system_id, 1); break;
        case TIMER_CW_ID: {
            // Bit 12 set: the Morse identification starts; clear: it ends.
            std::uint16_t channel = static_cast<std::uint16_t>(
                (sys.kind == SYSTEM_VHF ? output_channel(sys.control_channel) : sys.control_channel) & 0x3FF);
            sim.cw_on = !sim.cw_on;
            emit(sim, CMD_DIAGNOSTIC, static_cast<std::uint16_t>((sim.cw_on ? 0xF000 : 0xE000) | channel), 0);
            Timer& timer = sim.timers[TIMER_CW_ID];
            timer.min_gap = sim.cw_on ? 4 * WORDS_PER_SECOND : 600 * WORDS_PER_SECOND;
            timer.max_gap = sim.cw_on ? 8 * WORDS_PER_SECOND : 900 * WORDS_PER_SECOND;
            break;
        }
        default: diagnostic(sim); break;
    }
}

void set_timer(Sim& sim, int which, bool enabled, std::uint64_t first_at, double min_seconds, double max_seconds) {
    Timer& timer = sim.timers[which];
    timer.enabled = enabled;
    timer.next_at = first_at;
    timer.min_gap = static_cast<std::uint32_t>(min_seconds * WORDS_PER_SECOND);
    timer.max_gap = static_cast<std::uint32_t>(max_seconds * WORDS_PER_SECOND);
}

std::uint64_t earliest_timer(const Sim& sim) {
    std::uint64_t next = UINT64_MAX;
    for (const Timer& timer : sim.timers) {
        if (timer.enabled && timer.next_at < next) next = timer.next_at;
    }
    return next;
}

// The first due timer in table order runs; the others wait for the next free slot.
void run_due_timer(Sim& sim) {
    for (int i = 0; i < TIMER_COUNT; ++i) {
        Timer& timer = sim.timers[i];
        if (!timer.enabled || timer.next_at > sim.written) continue;
        run_timer(sim, i);
        timer.next_at = sim.written + prng_range(sim.rng, timer.min_gap, timer.max_gap);
        break;
    }
    sim.next_timer_at = earliest_timer(sim);
}

void start_timers(Sim& sim) {
    SystemKind kind = sim.sys.kind;
    bool talkgroup_kind = kind == SYSTEM_NEWER || kind == SYSTEM_900 || kind == SYSTEM_VHF;
    Prng& rng = sim.rng;
    auto within = [&rng](double seconds) {
        return static_cast<std::uint64_t>(prng_below(rng, static_cast<std::uint32_t>(seconds * WORDS_PER_SECOND)));
    };
    // The recorder stamps the time when it starts and once a minute after that.
    set_timer(sim, TIMER_TIME_STAMP, true, 0, 60, 60);
    set_timer(sim, TIMER_MARKER, true, 10 * WORDS_PER_SECOND + within(30), 10, 40);
    // The system ID comes within the first words, before any traffic.
    set_timer(sim, TIMER_SYSTEM_ID, true, prng_range(rng, 4, 20), 0.5, 2);
    set_timer(sim, TIMER_SITE_STATUS, true, within(2), 2, 4);
    set_timer(sim, TIMER_NETWORK_STATUS, kind != SYSTEM_OLD && kind != SYSTEM_FLEET, within(5), 5, 10);
    set_timer(sim, TIMER_SITE_NUMBER, true, within(2), 1.5, 3);
    set_timer(sim, TIMER_IDENT, true, within(3), 3, 6);
    set_timer(sim, TIMER_DATE_TIME, true, within(8), 8, 15);
    // A 0x320 word followed by 0x30B rules out the fleet-mapped kinds.
    set_timer(sim, TIMER_SITE_BROADCAST, talkgroup_kind, within(3), 2, 5);
    set_timer(sim, TIMER_SYSTEM_WORD, kind == SYSTEM_NEWER || kind == SYSTEM_900, within(6), 5, 10);
    set_timer(sim, TIMER_CW_ID, true, 60 * WORDS_PER_SECOND + within(540), 600, 900);
    set_timer(sim, TIMER_DIAGNOSTIC, true, 20 * WORDS_PER_SECOND + within(100), 60, 180);
    sim.next_timer_at = earliest_timer(sim);
}

}  // namespace

std::uint16_t default_system_id(std::uint64_t seed) {
    Prng rng{seed ^ 0x73797374656D4944ull};
    for (;;) {
        std::uint16_t id = static_cast<std::uint16_t>(prng_range(rng, 0x0001, 0xFFFE));
        if (is_valid_id(id)) return id;
    }
}

int fleet_map_line(const GenConfig& config, char* line, std::size_t cap) {
    if (config.kind == SYSTEM_OLD || cap == 0) return 1;
    static System sys;
    build_system(config, sys);
    // One blank after the ID, always: a '#' right after the ID would be taken as the
    // separator and its first channel number as the definition.
    int used = std::snprintf(line, cap, "%04X %s%s#", sys.system_id, sys.map_definition,
                             sys.map_definition[0] != 0 ? " " : "");
    for (int i = -1; i < sys.voice_count && used > 0 && static_cast<std::size_t>(used) < cap; ++i) {
        std::uint16_t channel = i < 0 ? sys.control_channel : sys.voice[i];
        if (sys.kind == SYSTEM_VHF) channel = output_channel(channel);
        used += std::snprintf(line + used, cap - static_cast<std::size_t>(used), "%s%u", i < 0 ? "" : ",", channel);
    }
    if (used < 0 || static_cast<std::size_t>(used) + 2 > cap) return 1;
    line[used] = '\n';
    line[used + 1] = 0;
    return 0;
}

int generate_capture(const GenConfig& config, CaptureFormat format, OutputBuffer& out) {
    static Sim sim;  // large and used once: kept off the stack
    std::memset(&sim, 0, sizeof sim);
    sim.config = &config;
    sim.out = &out;
    sim.format = format;
    build_system(config, sim.sys);
    sim.rng = Prng{config.seed};
    sim.status_commands_left = STATUS_COMMAND_BUDGET;
    sim.next_call_end = UINT64_MAX;
    sim.start_days = days_from_civil(config.year, config.month, config.day);
    sim.start_second = static_cast<std::uint32_t>(config.hour * 3600 + config.minute * 60);
    for (int weight : EVENT_WEIGHTS[config.kind]) sim.event_total_weight += weight;
    start_timers(sim);

    std::uint32_t traffic = static_cast<std::uint32_t>(config.traffic_per_second);
    std::uint32_t load = static_cast<std::uint32_t>(config.load_percent);
    // At a traffic of WORDS_PER_SECOND every slot that no periodic word takes starts a
    // message: no call update and no idle word is left, the busiest channel there is.
    while (sim.written < config.records) {
        if (sim.written >= sim.next_call_end) end_finished_calls(sim);
        if (sim.written >= sim.next_timer_at) {
            run_due_timer(sim);
        } else if (traffic != 0 && prng_below(sim.rng, WORDS_PER_SECOND) < traffic) {
            traffic_event(sim);
        } else if (sim.active_calls > 0 && prng_below(sim.rng, 100) < load) {
            call_update(sim);
        } else {
            emit_idle(sim);
        }
        commit(sim);
    }
    return output_flush(out);
}
