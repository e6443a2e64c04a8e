// Fleet-map definitions: the size codes, the sixteen preset maps, and the parser
// that turns a definition text into a FleetMap. Every error in a definition is fatal
// to the run: a wrong map would misname every ID in the log, so the run stops before
// decoding. The parser only tells the error; the loader, which knows the file and
// the line, reports it.
#include "fleetmap/fleetmap.h"

#include <iterator>

#include "platform/platform.h"

namespace {

// Room for the 99 characters of a definition that are looked at, and the zero.
constexpr std::size_t DEFINITION_SIZE = 100;
constexpr std::size_t TOKEN_SIZE = DEFINITION_SIZE;
constexpr std::size_t PRESET_TOKEN_SIZE = 16;
constexpr int TOKEN_LIMIT = static_cast<int>(FLEET_BLOCK_LIMIT);
constexpr std::uint16_t PRESET_FIRST = 1;
constexpr std::uint16_t PRESET_LAST = 16;
constexpr std::uint16_t BLOCK_SPAN = 0x2000;
constexpr unsigned BLOCK_SHIFT = 13;

struct SizeCode {
    std::uint8_t size_kind;      // a block-form range spans BLOCK_SPAN << size_kind IDs
    std::uint8_t fleet_bits;     // top bits that name the fleet
    std::uint8_t subfleet_bits;  // following bits that name the subfleet; 0: letter not usable
};

// One row per letter 'A'..'Q'.
constexpr SizeCode size_code_table[] = {
    {0, 10, 2},  // A
    {0, 7, 3},   // B
    {0, 6, 3},   // C
    {0, 3, 4},   // D
    {0, 9, 2},   // E
    {0, 8, 3},   // F
    {0, 8, 2},   // G
    {0, 7, 2},   // H
    {0, 6, 2},   // I
    {0, 5, 3},   // J
    {0, 4, 4},   // K
    {0, 0, 0},   // L  not usable
    {1, 2, 4},   // M  two blocks
    {0, 0, 0},   // N  not usable
    {2, 1, 4},   // O  four blocks
    {0, 0, 0},   // P  not usable
    {3, 0, 4},   // Q  the whole ID space
};
static_assert(std::size(size_code_table) == 'Q' - 'A' + 1);

// Presets 1..16. Eight 4-bit fields, block 0 in bits 31..28 down to block 7 in bits
// 3..0; a field v of 1..15 is the letter 0x40 + v, 0 leaves the block undefined.
constexpr std::uint32_t preset_fleet_maps[] = {
    0xBBBBBBBB,  //  1  K K K K K K K K
    0x44444444,  //  2  D D D D D D D D
    0x444444D0,  //  3  D D D D D D M -
    0xD0444444,  //  4  M - D D D D D D
    0x44D04444,  //  5  D D M - D D D D
    0x3A44D0D0,  //  6  C J D D M - M -
    0xAAB44444,  //  7  J J K D D D D D
    0x11223344,  //  8  A A B B C C D D
    0x44000000,  //  9  D D - - - - - -
    0x00000044,  // 10  - - - - - - D D
    0x40000000,  // 11  D - - - - - - -
    0x00000004,  // 12  - - - - - - - D
    0x33B44000,  // 13  C C K D D - - -
    0x43A444D0,  // 14  D C J D D D M -
    0x444BB0D0,  // 15  D D D K K - M -
    0x3AAB00D0,  // 16  C J J K - - M -
};
static_assert(std::size(preset_fleet_maps) == PRESET_LAST);

// Compared with the upper-cased definition, so it is written in upper case.
STORED_TEXT auto preset_prefix = scramble_text("PRE");
constexpr std::size_t PRESET_PREFIX_LENGTH = 3;

STORED_TEXT auto preset_token_format = scramble_text("B%i=%s ");
STORED_TEXT auto msg_bad_preset = scramble_text("bad preset number");
STORED_TEXT auto msg_too_many_tokens = scramble_text("more than 8 tokens");
STORED_TEXT auto msg_bad_range = scramble_text("bad ID range");
STORED_TEXT auto msg_bad_block = scramble_text("bad block (B0 to B7)");
STORED_TEXT auto msg_missing_equals = scramble_text("missing '=' after the range");
STORED_TEXT auto msg_bad_size_code = scramble_text("bad size code");
STORED_TEXT auto msg_block_overflow = scramble_text("block runs past ID FFFF");
STORED_TEXT auto msg_trailing_text = scramble_text("text after the size code");

// The map being filled, and where a definition error is told.
struct Parse {
    FleetMap& map;
    FleetMapError& error;
};

// Returns 1, for the parse to end with.
int fleet_error(const Parse& parse, int token, Text reason) {
    parse.error.token = token;
    parse.error.reason = reason;
    return 1;
}

// 0xFFFF >> shift << shift in 32 bits, so that a shift by 16 gives 0.
std::uint16_t top_bits_mask(unsigned shift) {
    return static_cast<std::uint16_t>((0xFFFFu >> shift) << shift);
}

// 0, or 1 after the error.
int append_block(const Parse& parse, std::uint16_t low_id, std::uint16_t high_id, char letter, int i) {
    // Reachable only for a map that already held blocks; the table must not overflow.
    FleetMap& map = parse.map;
    if (map.count >= FLEET_BLOCK_LIMIT) return fleet_error(parse, i, msg_too_many_tokens);
    const SizeCode& code = size_code_table[letter - 'A'];
    const unsigned fleet = code.fleet_bits;
    const unsigned fleet_subfleet = code.fleet_bits + code.subfleet_bits;
    FleetBlock& block = map.blocks[map.count];
    block.low_id = low_id;
    block.high_id = high_id;
    block.size_letter = static_cast<std::uint16_t>(letter);
    block.size_kind = code.size_kind;
    block.fleet_subfleet_mask = top_bits_mask(16 - fleet_subfleet);
    block.fleet_member_mask = static_cast<std::uint16_t>(top_bits_mask(16 - fleet) | (0xFFFFu >> fleet_subfleet));
    block.subfleet_mask = static_cast<std::uint16_t>(~block.fleet_member_mask);
    block.subfleet_shift = static_cast<std::uint16_t>(16 - fleet_subfleet);
    ++map.count;
    return 0;
}

bool usable_size_letter(char letter) {
    return letter >= 'A' && letter <= 'Q' && size_code_table[letter - 'A'].subfleet_bits != 0;
}

// Defines the block of token number i: 0, or 1 after its error.
//   range token  <hex first>-<hex last>=<letter>
//   block token  B<digit 0..7>=<letter>
int parse_token(const Parse& parse, const char* token, int i) {
    std::uint16_t low_id = 0;
    std::uint16_t high_id = 0;
    const char* pos = nullptr;
    const bool range_token = text_find(token, '-') != nullptr;
    if (range_token) {
        const char* first_end = nullptr;
        if (parse_hex(token, &first_end, &low_id) != 0) return fleet_error(parse, i, msg_bad_range);
        // The first number stops at the '-' at the latest, so first_end + 1 is inside the token.
        if (parse_hex(first_end + 1, &pos, &high_id) != 0) return fleet_error(parse, i, msg_bad_range);
        if (low_id > high_id) return fleet_error(parse, i, msg_bad_range);
    } else {
        if (token[0] != 'B' || token[1] < '0' || token[1] > '7') return fleet_error(parse, i, msg_bad_block);
        low_id = static_cast<std::uint16_t>((token[1] - '0') << BLOCK_SHIFT);
        pos = token + 2;
    }
    if (pos[0] != '=') return fleet_error(parse, i, msg_missing_equals);
    const char letter = pos[1];
    if (!usable_size_letter(letter)) return fleet_error(parse, i, msg_bad_size_code);
    if (!range_token) {
        // 16-bit arithmetic on purpose: the span of 'Q' wraps to 0, so B0=Q ends at FFFF
        // and any later block start wraps below itself.
        const auto span = static_cast<std::uint16_t>(BLOCK_SPAN << size_code_table[letter - 'A'].size_kind);
        high_id = static_cast<std::uint16_t>(low_id + span - 1);
        if (high_id < low_id) return fleet_error(parse, i, msg_block_overflow);
    }
    if (append_block(parse, low_id, high_id, letter, i) != 0) return 1;
    if (pos[2] != 0) return fleet_error(parse, i, msg_trailing_text);
    return 0;
}

}  // namespace

int expand_preset(char* copy, std::size_t cap) {
    strip_trailing_blanks(copy);
    if (text_length(copy) < PRESET_PREFIX_LENGTH) return 1;
    const char* end = nullptr;
    std::uint16_t number = 0;
    if (parse_decimal(copy + PRESET_PREFIX_LENGTH, &end, &number) != 0) return 1;
    if (number < PRESET_FIRST || number > PRESET_LAST || *end != 0) return 1;

    std::uint32_t fields = preset_fleet_maps[number - PRESET_FIRST];
    copy[0] = 0;
    for (int block = static_cast<int>(FLEET_BLOCK_LIMIT) - 1; block >= 0; --block) {
        const auto field = static_cast<char>(fields & 0xF);
        if (field != 0) {
            char token[PRESET_TOKEN_SIZE];
            format_into(token, sizeof token, preset_token_format, arg_u16(static_cast<std::uint16_t>(block)),
                        arg_char(static_cast<char>(0x40 + field)));
            text_append(copy, cap, static_cast<const char*>(token));
        }
        fields >>= 4;
    }
    return 0;
}

int parse_fleet_map(char* definition_text, FleetMap& map, FleetMapError& error) {
    const Parse parse{map, error};
    text_upper(definition_text);
    char definition[DEFINITION_SIZE] = {};
    text_copy_n(definition, static_cast<const char*>(definition_text), DEFINITION_SIZE - 1);
    text_replace_all(definition, sizeof definition, ',', ' ');
    strip_leading_blanks(definition);

    if (text_compare_n(definition, preset_prefix, PRESET_PREFIX_LENGTH) == 0 &&
        expand_preset(definition, sizeof definition) != 0) {
        return fleet_error(parse, 1, msg_bad_preset);
    }

    for (int i = 1; word_count(definition) >= i; ++i) {
        if (i > TOKEN_LIMIT) return fleet_error(parse, i, msg_too_many_tokens);
        char token[TOKEN_SIZE];
        if (word_copy(definition, i, token, sizeof token) != 0) break;
        if (parse_token(parse, token, i) != 0) return 1;
    }
    return 0;
}
