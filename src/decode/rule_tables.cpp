// The two constant rule tables of the decoder and the message templates of their rows.
#include "decode/rule_tables.h"

#include <iterator>

namespace {

// Templates of main_rules, named after their rows. A code &C, &I, &c or &i stands for a
// value of the window, displayed by the kind of the row's test for it; no expansion may
// exceed 99 characters, so each text leaves room for the widest value of its codes.
STORED_TEXT auto M02 = scramble_text("System ID: system &I");
STORED_TEXT auto M04 = scramble_text("Network status: voice on the control channel enabled, idle");
STORED_TEXT auto M05 = scramble_text("Network status: voice on the control channel active");
STORED_TEXT auto M07 = scramble_text("Group call in progress: talkgroup &I, channel &C");
STORED_TEXT auto M08 = scramble_text("Group call in progress: talkgroup &I, output channel &C");
STORED_TEXT auto M09 = scramble_text("Group voice grant: radio &I, talkgroup &i, input channel &C, output channel &c");
STORED_TEXT auto M10 = scramble_text("Digital group voice grant: radio &I, talkgroup &i, input channel &C, output channel &c");
STORED_TEXT auto M11 = scramble_text("Private call: radios &I and &i, input channel &C, output channel &c");
STORED_TEXT auto M12 = scramble_text("Telephone interconnect call: radio &i, input channel &C, output channel &c");
STORED_TEXT auto M13 = scramble_text("Channel pair with second ID FFFF: radio &I, input channel &C, output channel &c");
STORED_TEXT auto M14 = scramble_text("System ID: system &I, control channel &ibd, input channel &C");
STORED_TEXT auto M15 = scramble_text("Private call grant (secure or digital): radios &I and &i, channel &c");
STORED_TEXT auto M16 = scramble_text("Word &C with ID 0: talkgroup &i, channel &c, low nibble 0");
STORED_TEXT auto M17 = scramble_text("Word &C with ID 0: talkgroup &i, channel &c, low nibble 7");
STORED_TEXT auto M18 = scramble_text("Word &C with ID 0: talkgroup &i, channel &c, low nibble &in");
STORED_TEXT auto M19 = scramble_text("Group voice grant: radio &I, talkgroup &i, channel &c");
STORED_TEXT auto M20 = scramble_text("Group voice grant, fleet-map talkgroup: radio &I, talkgroup &i, channel &c");
STORED_TEXT auto M21 = scramble_text("Private call grant: radios &I and &i, channel &c");
STORED_TEXT auto M22 = scramble_text("Group call busy, queued: radio &I, talkgroup &i");
STORED_TEXT auto M23 = scramble_text("Private call busy, queued: radio &I, target radio &i");
STORED_TEXT auto M24 = scramble_text("Emergency call busy, queued: radio &I, talkgroup &i");
STORED_TEXT auto M25 = scramble_text("Dynamic regroup: radio &I, talkgroup &i");
STORED_TEXT auto M26 = scramble_text("Emergency alarm: radio &I, talkgroup &i");
STORED_TEXT auto M27 = scramble_text("Change-me request: radio &I");
STORED_TEXT auto M28 = scramble_text("Dynamic regroup acknowledged: radio &I, talkgroup &i");
STORED_TEXT auto M29 = scramble_text("Dynamic multiselect acknowledged: radio &I");
STORED_TEXT auto M30 = scramble_text("Status message: radio &I, status &inbd, talkgroup &i");
STORED_TEXT auto M31 = scramble_text("Affiliation: radio &I, talkgroup &i");
STORED_TEXT auto M32 = scramble_text("Preset message: radio &I, message &inbd, talkgroup &i");
STORED_TEXT auto M33 = scramble_text("Private call ring, encrypted: radios &I and &i");
STORED_TEXT auto M34 = scramble_text("Private call ring, clear: radios &I and &i");
STORED_TEXT auto M35 = scramble_text("Private call ring acknowledged: radios &I and &i");
STORED_TEXT auto M36 = scramble_text("Call alert (page): radios &I and &i");
STORED_TEXT auto M37 = scramble_text("Call alert acknowledged: radios &I and &i");
STORED_TEXT auto M38 = scramble_text("Roaming permitted: radio &I, system &i");
STORED_TEXT auto M39 = scramble_text("Word pair &C/&c: radio &I, value &i");
STORED_TEXT auto M40 = scramble_text("Word pair &C/&c: values &I and &i");
STORED_TEXT auto M41 = scramble_text("Date and time");
STORED_TEXT auto M42 = scramble_text("Word pair &C/&c: values &I and &i");
STORED_TEXT auto M43 = scramble_text("Emergency push-to-talk: radio &I, talkgroup &i");
STORED_TEXT auto M45 = scramble_text("Hybrid group voice grant: radio &I, talkgroup &i, channel &c");
STORED_TEXT auto M46 = scramble_text("Hybrid group call busy: radio &I, talkgroup &i");
STORED_TEXT auto M47 = scramble_text("Affiliation (word 309): radio &I, talkgroup &i");
STORED_TEXT auto M48 = scramble_text("Control channel identification: channel &C, ID &I");
STORED_TEXT auto M49 = scramble_text("Channel word with group ID FFFF: channel &C");
STORED_TEXT auto M50 = scramble_text("Individual call in progress: radio &I, channel &C");
STORED_TEXT auto M51 = scramble_text("Word 300 with group ID FFFF");
STORED_TEXT auto M52 = scramble_text("Group call busy: talkgroup &I");
STORED_TEXT auto M53 = scramble_text("Group call busy, queued: talkgroup &I");
STORED_TEXT auto M54 = scramble_text("Word 300: radio &I");
STORED_TEXT auto M55 = scramble_text("Word 301: radio &I");
STORED_TEXT auto M56 = scramble_text("Private call busy: radio &I");
STORED_TEXT auto M57 = scramble_text("Emergency call busy: talkgroup &I");
STORED_TEXT auto M58 = scramble_text("Word 30C: radio &I, subfleet &Isd");
STORED_TEXT auto M59 = scramble_text("Word 30C: radio &I, subfleet &Isd");
STORED_TEXT auto M60 = scramble_text("Word 30C: radio &I, subfleet &Isd");
STORED_TEXT auto M61 = scramble_text("Word 30C: radio &I, subfleet &Isd");
STORED_TEXT auto M62 = scramble_text("Word 30C: radio &I, subfleet &Isd");
STORED_TEXT auto M63 = scramble_text("Word 30C: radio &I, subfleet &Isd");
STORED_TEXT auto M64 = scramble_text("Word 30F: radio &I");
STORED_TEXT auto M65 = scramble_text("Status message: radio &I, status &Cbd, subfleet &Isd");
STORED_TEXT auto M66 = scramble_text("Status message: radio &I, status &Cbd, subfleet &Isd");
STORED_TEXT auto M67 = scramble_text("Status message: radio &I, status word &C (310 is status 1), subfleet &Isd");
STORED_TEXT auto M68 = scramble_text("Call alert (page): radio &I, subfleet &Isd");
STORED_TEXT auto M69 = scramble_text("Call alert (page): radio &I, subfleet &Isd");
STORED_TEXT auto M70 = scramble_text("Call alert (page): radio &I, subfleet &Isd");
STORED_TEXT auto M71 = scramble_text("Emergency alarm: talkgroup &I");
STORED_TEXT auto M72 = scramble_text("Telephone interconnect rejected: radio &I");
STORED_TEXT auto M73 = scramble_text("Word 325: radio &I");
STORED_TEXT auto M74 = scramble_text("Word 326: radio &I");
STORED_TEXT auto M75 = scramble_text("Affiliation request: radio &I");
STORED_TEXT auto M76 = scramble_text("Word 32D: radio &I");
STORED_TEXT auto M77 = scramble_text("Emergency announcement: talkgroup &I");
STORED_TEXT auto M78 = scramble_text("Site number broadcast: site &Cbd");
STORED_TEXT auto M81 = scramble_text("Word 3A8: value &I");
STORED_TEXT auto M82 = scramble_text("Word 3B0: value &I");

// Templates of pair_rules: 0x308 then 0x30B, whose ID selects the extended function.
STORED_TEXT auto P00 = scramble_text("Extended function 0320: radio &I");
STORED_TEXT auto P01 = scramble_text("Extended function 0321: radio &I");
STORED_TEXT auto P02 = scramble_text("Extended function 0322: radio &I");
STORED_TEXT auto P03 = scramble_text("Extended function 0332: radio &I");
STORED_TEXT auto P05 = scramble_text("Extended function 2000: ID &I");
STORED_TEXT auto P06 = scramble_text("Extended function 2008: ID &I");
STORED_TEXT auto P07 = scramble_text("Extended function");
STORED_TEXT auto P08 = scramble_text("Extended function 2020: radio &I");
STORED_TEXT auto P09 = scramble_text("Extended function 2020: talkgroup &I");
STORED_TEXT auto P10 = scramble_text("Cancel: talkgroup &I, options 0");
STORED_TEXT auto P11 = scramble_text("Multiselect cancel: talkgroup &I");
STORED_TEXT auto P12 = scramble_text("Cancel (patch or other): talkgroup &I, options &In");
STORED_TEXT auto P13 = scramble_text("Extended function 2023: ID &Ih");
STORED_TEXT auto P14 = scramble_text("Extended function 202A: ID &I");
STORED_TEXT auto P15 = scramble_text("Extended function 202F: ID &Ih");
STORED_TEXT auto P16 = scramble_text("Extended function: radio &I, function code &i, number &ibd, subfleet &Isd");
STORED_TEXT auto P17 = scramble_text("Extended function: radio &I, function code &i, number &ibd, subfleet &Isd");
STORED_TEXT auto P18 = scramble_text("Extended function 25FE: radio &I");
STORED_TEXT auto P19 = scramble_text("Extended function 25FF: radio &I");
STORED_TEXT auto P20 = scramble_text("Extended function 2618: radio &I");
STORED_TEXT auto P21 = scramble_text("Extended function 2619: radio &I");
STORED_TEXT auto P22 = scramble_text("Extended function 261A: radio &I");
STORED_TEXT auto P23 = scramble_text("Radio check: radio &I");
STORED_TEXT auto P24 = scramble_text("Deaffiliation: radio &I");
STORED_TEXT auto P25 = scramble_text("Status acknowledged: radio &I, status &ibd");
STORED_TEXT auto P26 = scramble_text("Emergency alarm acknowledged: radio &I");
STORED_TEXT auto P27 = scramble_text("Extended function 26E9: radio &I");
STORED_TEXT auto P28 = scramble_text("Message acknowledged: radio &I, message &ibd");
STORED_TEXT auto P29 = scramble_text("System ID: system &I, control channel &ibd");
STORED_TEXT auto P30 = scramble_text("Request denied: radio &I (code 2C00)");
STORED_TEXT auto P31 = scramble_text("Request denied: radio &I (code 2C01)");
STORED_TEXT auto P32 = scramble_text("Request denied: radio &I (code 2C02)");
STORED_TEXT auto P33 = scramble_text("Request denied: radio &I (code 2C03)");
STORED_TEXT auto P34 = scramble_text("Request denied: radio &I (invalid talkgroup)");
STORED_TEXT auto P35 = scramble_text("Request denied: radio &I (code 2C05)");
STORED_TEXT auto P36 = scramble_text("Request denied: radio &I (code 2C06)");
STORED_TEXT auto P37 = scramble_text("Request denied: radio &I (code 2C07)");
STORED_TEXT auto P38 = scramble_text("Request denied: radio &I (announcement group is listen-only)");
STORED_TEXT auto P39 = scramble_text("Request denied: radio &I (unencrypted transmit only)");
STORED_TEXT auto P40 = scramble_text("Request denied: radio &I (listen only)");
STORED_TEXT auto P41 = scramble_text("Request denied: radio &I (private calls not allowed)");
STORED_TEXT auto P42 = scramble_text("Request denied: radio &I (private call to an invalid radio)");
STORED_TEXT auto P43 = scramble_text("Request denied: radio &I (telephone interconnect not allowed)");
STORED_TEXT auto P44 = scramble_text("Request denied: radio &I (code 2C17)");
STORED_TEXT auto P45 = scramble_text("Request denied: radio &I (code 2C18)");
STORED_TEXT auto P46 = scramble_text("Request denied: radio &I (code 2C19)");
STORED_TEXT auto P47 = scramble_text("Request denied: radio &I (code 2C1A)");
STORED_TEXT auto P48 = scramble_text("Request denied: radio &I (code 2C1B)");
STORED_TEXT auto P49 = scramble_text("Request denied: radio &I (code 2C1C)");
STORED_TEXT auto P50 = scramble_text("Request denied: radio &I (voice mode not supported)");
STORED_TEXT auto P51 = scramble_text("Request denied: radio &I (code 2C21)");
STORED_TEXT auto P52 = scramble_text("Request denied: radio &I (code &i)");
STORED_TEXT auto P53 = scramble_text("Request denied: radio &I (code &i)");
STORED_TEXT auto P54 = scramble_text("Request denied: radio &I (code 2C40)");
STORED_TEXT auto P55 = scramble_text("Request denied: radio &I (code 2C42)");
STORED_TEXT auto P56 = scramble_text("Request denied: radio &I (code 2C45)");
STORED_TEXT auto P57 = scramble_text("Request denied: radio &I (group busy, call in progress)");
STORED_TEXT auto P58 = scramble_text("Request denied: radio &I (not allowed on this site)");
STORED_TEXT auto P59 = scramble_text("Request denied: radio &I (code &i)");
STORED_TEXT auto P60 = scramble_text("Extended function: radio &I, function code &i, channel &ibd");
STORED_TEXT auto P61 = scramble_text("Extended function 8300: talkgroup &I");
STORED_TEXT auto P62 = scramble_text("Failsoft assignment: radio &I");
STORED_TEXT auto P63 = scramble_text("Selector unlocked (reply): radio &I");
STORED_TEXT auto P64 = scramble_text("Selector locked (reply): radio &I");
STORED_TEXT auto P65 = scramble_text("Extended function 8304: talkgroup &I");
STORED_TEXT auto P66 = scramble_text("Failsoft cancelled (reply): radio &I");
STORED_TEXT auto P67 = scramble_text("Radio inhibited (reply): radio &I");
STORED_TEXT auto P68 = scramble_text("Radio uninhibited (reply): radio &I");
STORED_TEXT auto P69 = scramble_text("Selector unlock command: radio &I");
STORED_TEXT auto P70 = scramble_text("Selector lock command: radio &I");
STORED_TEXT auto P71 = scramble_text("Extended function 8314: radio &I");
STORED_TEXT auto P72 = scramble_text("Failsoft cancel command: radio &I");
STORED_TEXT auto P73 = scramble_text("Radio inhibit command: radio &I");
STORED_TEXT auto P74 = scramble_text("Radio uninhibit command: radio &I");
STORED_TEXT auto P75 = scramble_text("Extended function: ID &I, function code &i");

}  // namespace

// Test values: a kind code ('f', KIND_308, 0 for any), or a literal that must be equal when
// its upper bound is 0 and is the low end of a range otherwise. next 0 makes a one-word row.
// Handler rows keep the empty template, except main 41 and pair 7, whose template is the
// label in front of the handler's detail (the handler supplies the "; " after it).
//
// First passing row wins: a narrow row must stay above a wider one that also passes.
constexpr RuleRow main_rules[MAIN_RULE_COUNT + 1] = {
//   cmd       next   id      next_id cmd_hi next_hi id_hi   nid_hi  nibble  special           flags   template
    {0x3C0,    0,     0x2000, 0,      0,     0,      0x3FFF, 0,      0,      0,                0x08FC, Text()},  //  0 status word, by handler
    {0x3C0,    0,     0x4000, 0,      0,     0,      0x5FFF, 0,      0,      0,                0x08FB, Text()},  //  1 status word, by handler
    {0x32B,    0,     'r',    0,      0,     0,      0,      0,      0,      SPECIAL_FLAG,     0x00FC, M02},     //  2 System ID: system &I
    {KIND_308, 0x340, 'i',    'm',    0,     0,      0,      0,      0,      0,                0x08FB, Text()},  //  3 patch with size code A, by handler
    {0x3BF,    0,     0x6080, 0,      0,     0,      0x608F, 0,      0,      0,                0x00FD, M04},     //  4 Network status: voice on the control channel enabled, idle
    {0x3BF,    0,     0x6090, 0,      0,     0,      0x609F, 0,      0,      0,                0x00FD, M05},     //  5 Network status: voice on the control channel active
    {0x3BF,    0,     0x3000, 0,      0,     0,      0x6FFF, 0,      0,      0,                0x08FD, Text()},  //  6 status word, by handler
    {'f',      0,     'q',    0,      0,     0,      0,      0,      0,      0,                0x007B, M07},     //  7 Group call in progress: talkgroup &I, channel &C
    {'h',      0,     'k',    0,      0,     0,      0,      0,      0,      0,                0x0083, M08},     //  8 Group call in progress: talkgroup &I, output channel &C
    {'g',      'h',   'p',    'k',    0,     0,      0,      0,      0,      0,                0x1083, M09},     //  9 Group voice grant: radio &I, talkgroup &i, input channel &C, output channel &c
    {'g',      'h',   'p',    'k',    0,     0,      0,      0,      0,      0,                0x1081, M10},     // 10 Digital group voice grant: radio &I, talkgroup &i, input channel &C, output channel &c
    {'g',      'h',   'p',    'p',    0,     0,      0,      0,      0,      0,                0x0080, M11},     // 11 Private call: radios &I and &i, input channel &C, output channel &c
    {'g',      'h',   'e',    'p',    0,     0,      0,      0,      0,      0,                0x0082, M12},     // 12 Telephone interconnect call: radio &i, input channel &C, output channel &c
    {'g',      'h',   'p',    0xFFFF, 0,     0,      0,      0,      0,      0,                0x1085, M13},     // 13 Channel pair with second ID FFFF: radio &I, input channel &C, output channel &c
    {'g',      0x30B, 'r',    0x2800, 0,     0,      0,      0x2BFF, 0,      0x2800,           0x1083, M14},     // 14 System ID: system &I, control channel &ibd, input channel &C
    {0x304,    'f',   'n',    'n',    0,     0,      0,      0,      0,      0,                0x1078, M15},     // 15 Private call grant (secure or digital): radios &I and &i, channel &c
    {KIND_308, 'f',   'e',    'i',    0,     0,      0,      0,      0x8100, 0,                0x002B, M16},     // 16 Word &C with ID 0: talkgroup &i, channel &c, low nibble 0
    {KIND_308, 'f',   'e',    'i',    0,     0,      0,      0,      0x8107, 0,                0x002B, M17},     // 17 Word &C with ID 0: talkgroup &i, channel &c, low nibble 7
    {KIND_308, 'f',   'e',    'i',    0,     0,      0,      0,      0,      0,                0x002B, M18},     // 18 Word &C with ID 0: talkgroup &i, channel &c, low nibble &in
    {KIND_308, 'f',   'n',    'l',    0,     0,      0,      0,      0,      0,                0x1073, M19},     // 19 Group voice grant: radio &I, talkgroup &i, channel &c
    {KIND_308, 'f',   'n',    'i',    0,     0,      0,      0,      0,      0,                0x0073, M20},     // 20 Group voice grant, fleet-map talkgroup: radio &I, talkgroup &i, channel &c
    {KIND_308, 'f',   'n',    'n',    0,     0,      0,      0,      0,      0,                0x0070, M21},     // 21 Private call grant: radios &I and &i, channel &c
    {KIND_308, 0x300, 'p',    'k',    0,     0,      0,      0,      0,      0,                0x00F3, M22},     // 22 Group call busy, queued: radio &I, talkgroup &i
    {KIND_308, 0x302, 'p',    'p',    0,     0,      0,      0,      0,      0,                0x00F0, M23},     // 23 Private call busy, queued: radio &I, target radio &i
    {KIND_308, 0x303, 'p',    'k',    0,     0,      0,      0,      0,      0,                0x00F3, M24},     // 24 Emergency call busy, queued: radio &I, talkgroup &i
    {KIND_308, 0x30A, 'p',    'i',    0,     0,      0,      0,      0,      0,                0x00F5, M25},     // 25 Dynamic regroup: radio &I, talkgroup &i
    {KIND_308, 0x30D, 'p',    'i',    0,     0,      0,      0,      0x8108, 0,                0x00F0, M26},     // 26 Emergency alarm: radio &I, talkgroup &i
    {KIND_308, 0x30D, 'p',    0,      0,     0,      0,      0,      0x8109, 0,                0x00F0, M27},     // 27 Change-me request: radio &I
    {KIND_308, 0x30D, 'p',    'i',    0,     0,      0,      0,      0x810A, 0,                0x00F0, M28},     // 28 Dynamic regroup acknowledged: radio &I, talkgroup &i
    {KIND_308, 0x30D, 'p',    'i',    0,     0,      0,      0,      0x810B, 0,                0x00F0, M29},     // 29 Dynamic multiselect acknowledged: radio &I
    {KIND_308, 0x30D, 'p',    'i',    0,     0,      0,      0,      0,      0xFFFF,           0x00F0, M30},     // 30 Status message: radio &I, status &inbd, talkgroup &i
    {KIND_308, 0x310, 'p',    'i',    0,     0,      0,      0,      0,      0,                0x00F0, M31},     // 31 Affiliation: radio &I, talkgroup &i
    {KIND_308, 0x311, 'p',    'i',    0,     0,      0,      0,      0,      0xFFFF,           0x00F5, M32},     // 32 Preset message: radio &I, message &inbd, talkgroup &i
    {KIND_308, 0x315, 'n',    'n',    0,     0,      0,      0,      0,      0,                0x00F8, M33},     // 33 Private call ring, encrypted: radios &I and &i
    {KIND_308, 0x317, 'n',    'n',    0,     0,      0,      0,      0,      0,                0x00F8, M34},     // 34 Private call ring, clear: radios &I and &i
    {KIND_308, 0x318, 'p',    'p',    0,     0,      0,      0,      0,      0,                0x00F0, M35},     // 35 Private call ring acknowledged: radios &I and &i
    {KIND_308, 0x319, 'p',    'p',    0,     0,      0,      0,      0,      0,                0x00F0, M36},     // 36 Call alert (page): radios &I and &i
    {KIND_308, 0x31A, 'p',    'p',    0,     0,      0,      0,      0,      0,                0x00F0, M37},     // 37 Call alert acknowledged: radios &I and &i
    {KIND_308, 0x31B, 'n',    0,      0,     0,      0,      0,      0,      0,                0x00F8, M38},     // 38 Roaming permitted: radio &I, system &i
    {KIND_308, 0x31C, 'n',    0,      0,     0,      0,      0,      0,      0,                0x00F8, M39},     // 39 Word pair &C/&c: radio &I, value &i
    {KIND_308, 0x31D, 'd',    'd',    0,     0,      0,      0,      0,      0,                0x00FD, M40},     // 40 Word pair &C/&c: values &I and &i
    {KIND_308, 0x322, 0,      0,      0,     0,      0,      0,      0,      0,                0x08FB, M41},     // 41 Date and time; ... (label of the handler's line)
    {KIND_308, 0x32C, 'd',    'd',    0,     0,      0,      0,      0,      0,                0x00FD, M42},     // 42 Word pair &C/&c: values &I and &i
    {KIND_308, 0x32E, 'n',    'i',    0,     0,      0,      0,      0,      0,                0x00FB, M43},     // 43 Emergency push-to-talk: radio &I, talkgroup &i
    {KIND_308, 0x341, 'j',    'm',    0,     0x350,  0,      0,      0,      0,                0x082B, Text()},  // 44 patch with size code B-Q, by handler
    {0x309,    'f',   'p',    'j',    0,     0,      0,      0,      0,      0,                0x1023, M45},     // 45 Hybrid group voice grant: radio &I, talkgroup &i, channel &c
    {0x309,    0x300, 'p',    'j',    0,     0,      0,      0,      0,      0,                0x0023, M46},     // 46 Hybrid group call busy: radio &I, talkgroup &i
    {0x309,    0x310, 'p',    'i',    0,     0,      0,      0,      0,      0,                0x00F0, M47},     // 47 Affiliation (word 309): radio &I, talkgroup &i
    {'f',      0,     0x1F00, 0,      0,     0,      0x1FFF, 0,      0,      0,                0x00FC, M48},     // 48 Control channel identification: channel &C, ID &I
    {'f',      0,     0xFFFF, 0,      0,     0,      0,      0,      0,      0,                0x00FB, M49},     // 49 Channel word with group ID FFFF: channel &C
    {'f',      0,     'n',    0,      0,     0,      0,      0,      0,      0,                0x0170, M50},     // 50 Individual call in progress: radio &I, channel &C
    {0x300,    0,     0xFFFF, 0,      0,     0,      0,      0,      0,      0,                0x01FB, M51},     // 51 Word 300 with group ID FFFF
    {0x300,    0,     'q',    0,      0,     0,      0,      0,      0,      0,                0x012B, M52},     // 52 Group call busy: talkgroup &I
    {0x300,    0,     'l',    0,      0,     0,      0,      0,      0,      0,                0x01F3, M53},     // 53 Group call busy, queued: talkgroup &I
    {0x300,    0,     'o',    0,      0,     0,      0,      0,      0,      0,                0x0028, M54},     // 54 Word 300: radio &I
    {0x301,    0,     'n',    0,      0,     0,      0,      0,      0,      0,                0x00FD, M55},     // 55 Word 301: radio &I
    {0x302,    0,     'o',    0,      0,     0,      0,      0,      0,      0,                0x012D, M56},     // 56 Private call busy: radio &I
    {0x303,    0,     'q',    0,      0,     0,      0,      0,      0,      0,                0x012C, M57},     // 57 Emergency call busy: talkgroup &I
    {0x30C,    0,     'o',    0,      0,     0,      0,      0,      0x8211, 0,                0x002D, M58},     // 58 Word 30C: radio &I, subfleet &Isd
    {0x30C,    0,     'o',    0,      0,     0,      0,      0,      0x8212, 0,                0x002D, M59},     // 59 Word 30C: radio &I, subfleet &Isd
    {0x30C,    0,     'o',    0,      0,     0,      0,      0,      0x8213, 0,                0x002D, M60},     // 60 Word 30C: radio &I, subfleet &Isd
    {0x30C,    0,     'o',    0,      0,     0,      0,      0,      0x8217, 0,                0x002D, M61},     // 61 Word 30C: radio &I, subfleet &Isd
    {0x30C,    0,     'o',    0,      0,     0,      0,      0,      0x821F, 0,                0x002D, M62},     // 62 Word 30C: radio &I, subfleet &Isd
    {0x30C,    0,     'o',    0,      0,     0,      0,      0,      0,      SPECIAL_MISMATCH, 0x002D, M63},     // 63 Word 30C: radio &I, subfleet &Isd
    {0x30F,    0,     'o',    0,      0,     0,      0,      0,      0,      0,                0x0028, M64},     // 64 Word 30F: radio &I
    {0x310,    0,     'o',    0,      0x317, 0,      0,      0,      0x8210, 0x030F,           0x012D, M65},     // 65 Status message: radio &I, status &Cbd, subfleet &Isd
    {0x310,    0,     'o',    0,      0x317, 0,      0,      0,      0x8211, 0x030F,           0x012D, M66},     // 66 Status message: radio &I, status &Cbd, subfleet &Isd
    {0x310,    0,     'o',    0,      0x317, 0,      0,      0,      0,      SPECIAL_MISMATCH, 0x012D, M67},     // 67 Status message: radio &I, status word &C (310 is status 1), subfleet &Isd
    {0x318,    0,     'o',    0,      0,     0,      0,      0,      0x8210, 0,                0x012D, M68},     // 68 Call alert (page): radio &I, subfleet &Isd
    {0x318,    0,     'o',    0,      0,     0,      0,      0,      0x8211, 0,                0x012D, M69},     // 69 Call alert (page): radio &I, subfleet &Isd
    {0x318,    0,     'o',    0,      0,     0,      0,      0,      0,      SPECIAL_MISMATCH, 0x012D, M70},     // 70 Call alert (page): radio &I, subfleet &Isd
    {0x319,    0,     'q',    0,      0,     0,      0,      0,      0,      0,                0x0128, M71},     // 71 Emergency alarm: talkgroup &I
    {0x324,    0,     'p',    0,      0,     0,      0,      0,      0,      0,                0x00F0, M72},     // 72 Telephone interconnect rejected: radio &I
    {0x325,    0,     'p',    0,      0,     0,      0,      0,      0,      0,                0x00F0, M73},     // 73 Word 325: radio &I
    {0x326,    0,     'p',    0,      0,     0,      0,      0,      0,      0,                0x00F5, M74},     // 74 Word 326: radio &I
    {0x32A,    0,     'n',    0,      0,     0,      0,      0,      0,      0,                0x00F5, M75},     // 75 Affiliation request: radio &I
    {0x32D,    0,     'o',    0,      0,     0,      0,      0,      0,      0,                0x002C, M76},     // 76 Word 32D: radio &I
    {0x32E,    0,     'q',    0,      0,     0,      0,      0,      0,      0,                0x002B, M77},     // 77 Emergency announcement: talkgroup &I
    {0x360,    0,     0xFFFF, 0,      0x39F, 0,      0,      0,      0,      SPECIAL_NUMBER,   0x00FB, M78},     // 78 Site number broadcast: site &Cbd
    {0x360,    0,     0,      0,      0x39F, 0,      0,      0,      0,      SPECIAL_NUMBER,   0x08F8, Text()},  // 79 site identifier text, by handler
    {0x3A0,    0,     0,      0,      0,     0,      0,      0,      0,      0,                0x08FD, Text()},  // 80 diagnostic or CW identification, by handler
    {0x3A8,    0,     'd',    0,      0,     0,      0,      0,      0,      0,                0x00FD, M81},     // 81 Word 3A8: value &I
    {0x3B0,    0,     0,      0,      0,     0,      0,      0,      0,      0,                0x00FD, M82},     // 82 Word 3B0: value &I
    {},                                                                                                          //    end: cmd_test 0
};

// Searched only for cur.cmd 0x308 then next.cmd 0x30B, so the two command tests always
// pass and most rows fail on next.id. Only the end row's cmd_test is ever read.
//
// First passing row wins: a narrow row must stay above a wider one that also passes.
constexpr RuleRow pair_rules[PAIR_RULE_COUNT + 1] = {
//   cmd       next   id      next_id cmd_hi next_hi id_hi   nid_hi  nibble  special flags   template
    {KIND_308, 0x30B, 'n',    0x0320, 0,     0,      0,      0,      0,      0,      0x00F8, P00},     //  0 Extended function 0320: radio &I
    {KIND_308, 0x30B, 'n',    0x0321, 0,     0,      0,      0,      0,      0,      0x00F8, P01},     //  1 Extended function 0321: radio &I
    {KIND_308, 0x30B, 'o',    0x0322, 0,     0,      0,      0,      0,      0,      0x0028, P02},     //  2 Extended function 0322: radio &I
    {KIND_308, 0x30B, 'o',    0x0332, 0,     0,      0,      0,      0,      0,      0x0028, P03},     //  3 Extended function 0332: radio &I
    {KIND_308, 0x30B, 0,      0x0800, 0,     0,      0,      0x0FFF, 0,      0,      0x08F8, Text()},  //  4 time or date, by handler
    {KIND_308, 0x30B, 'd',    0x2000, 0,     0,      0,      0,      0,      0,      0x00FD, P05},     //  5 Extended function 2000: ID &I
    {KIND_308, 0x30B, 'd',    0x2008, 0,     0,      0,      0,      0,      0,      0x00FD, P06},     //  6 Extended function 2008: ID &I
    {KIND_308, 0x30B, 'd',    0x2000, 0,     0,      0,      0x2018, 0,      0,      0x08FD, P07},     //  7 Extended function; ... (label of the handler's line)
    {KIND_308, 0x30B, 'n',    0x2020, 0,     0,      0,      0,      0,      0,      0x00F8, P08},     //  8 Extended function 2020: radio &I
    {KIND_308, 0x30B, 'i',    0x2020, 0,     0,      0,      0,      0,      0,      0x00FB, P09},     //  9 Extended function 2020: talkgroup &I
    {KIND_308, 0x30B, 'i',    0x2021, 0,     0,      0,      0,      0x8000, 0,      0x00FB, P10},     // 10 Cancel: talkgroup &I, options 0
    {KIND_308, 0x30B, 'i',    0x2021, 0,     0,      0,      0,      0x8007, 0,      0x00FB, P11},     // 11 Multiselect cancel: talkgroup &I
    {KIND_308, 0x30B, 'i',    0x2021, 0,     0,      0,      0,      0,      0,      0x00FB, P12},     // 12 Cancel (patch or other): talkgroup &I, options &In
    {KIND_308, 0x30B, 'i',    0x2023, 0,     0,      0,      0,      0,      0,      0x00FD, P13},     // 13 Extended function 2023: ID &Ih
    {KIND_308, 0x30B, 0x0001, 0x202A, 0,     0,      0xFFFF, 0,      0,      0,      0x00FD, P14},     // 14 Extended function 202A: ID &I
    {KIND_308, 0x30B, 'i',    0x202F, 0,     0,      0,      0,      0,      0,      0x00FD, P15},     // 15 Extended function 202F: ID &Ih
    {KIND_308, 0x30B, 'o',    0x2400, 0,     0,      0,      0x2407, 0x8210, 0x23FF, 0x0028, P16},     // 16 Extended function: radio &I, function code &i, number &ibd, subfleet &Isd
    {KIND_308, 0x30B, 'o',    0x2400, 0,     0,      0,      0x2407, 0,      0x23FF, 0x0028, P17},     // 17 Extended function: radio &I, function code &i, number &ibd, subfleet &Isd
    {KIND_308, 0x30B, 'n',    0x25FE, 0,     0,      0,      0,      0,      0,      0x00F8, P18},     // 18 Extended function 25FE: radio &I
    {KIND_308, 0x30B, 'n',    0x25FF, 0,     0,      0,      0,      0,      0,      0x00F8, P19},     // 19 Extended function 25FF: radio &I
    {KIND_308, 0x30B, 'n',    0x2618, 0,     0,      0,      0,      0,      0,      0x00F8, P20},     // 20 Extended function 2618: radio &I
    {KIND_308, 0x30B, 'n',    0x2619, 0,     0,      0,      0,      0,      0,      0x00F8, P21},     // 21 Extended function 2619: radio &I
    {KIND_308, 0x30B, 'n',    0x261A, 0,     0,      0,      0,      0,      0,      0x00F0, P22},     // 22 Extended function 261A: radio &I
    {KIND_308, 0x30B, 'p',    0x261B, 0,     0,      0,      0,      0,      0,      0x00F0, P23},     // 23 Radio check: radio &I
    {KIND_308, 0x30B, 'p',    0x261C, 0,     0,      0,      0,      0,      0,      0x00F0, P24},     // 24 Deaffiliation: radio &I
    {KIND_308, 0x30B, 'p',    0x26E0, 0,     0,      0,      0x26E7, 0,      0x26DF, 0x00F5, P25},     // 25 Status acknowledged: radio &I, status &ibd
    {KIND_308, 0x30B, 'p',    0x26E8, 0,     0,      0,      0,      0,      0,      0x00F0, P26},     // 26 Emergency alarm acknowledged: radio &I
    {KIND_308, 0x30B, 'p',    0x26E9, 0,     0,      0,      0,      0,      0,      0x00F5, P27},     // 27 Extended function 26E9: radio &I
    {KIND_308, 0x30B, 'p',    0x26F0, 0,     0,      0,      0x26FF, 0,      0x26EF, 0x00F5, P28},     // 28 Message acknowledged: radio &I, message &ibd
    {KIND_308, 0x30B, 'r',    0x2800, 0,     0,      0,      0x2BFF, 0,      0x2800, 0x00FC, P29},     // 29 System ID: system &I, control channel &ibd
    {KIND_308, 0x30B, 'n',    0x2C00, 0,     0,      0,      0,      0,      0,      0x00F8, P30},     // 30 Request denied: radio &I (code 2C00)
    {KIND_308, 0x30B, 'n',    0x2C01, 0,     0,      0,      0,      0,      0,      0x00F8, P31},     // 31 Request denied: radio &I (code 2C01)
    {KIND_308, 0x30B, 'n',    0x2C02, 0,     0,      0,      0,      0,      0,      0x00F8, P32},     // 32 Request denied: radio &I (code 2C02)
    {KIND_308, 0x30B, 'n',    0x2C03, 0,     0,      0,      0,      0,      0,      0x00F8, P33},     // 33 Request denied: radio &I (code 2C03)
    {KIND_308, 0x30B, 'n',    0x2C04, 0,     0,      0,      0,      0,      0,      0x00F8, P34},     // 34 Request denied: radio &I (invalid talkgroup)
    {KIND_308, 0x30B, 'n',    0x2C05, 0,     0,      0,      0,      0,      0,      0x00F8, P35},     // 35 Request denied: radio &I (code 2C05)
    {KIND_308, 0x30B, 'n',    0x2C06, 0,     0,      0,      0,      0,      0,      0x00F8, P36},     // 36 Request denied: radio &I (code 2C06)
    {KIND_308, 0x30B, 'n',    0x2C07, 0,     0,      0,      0,      0,      0,      0x00F8, P37},     // 37 Request denied: radio &I (code 2C07)
    {KIND_308, 0x30B, 'n',    0x2C11, 0,     0,      0,      0,      0,      0,      0x00F8, P38},     // 38 Request denied: radio &I (announcement group is listen-only)
    {KIND_308, 0x30B, 'n',    0x2C12, 0,     0,      0,      0,      0,      0,      0x00F8, P39},     // 39 Request denied: radio &I (unencrypted transmit only)
    {KIND_308, 0x30B, 'n',    0x2C13, 0,     0,      0,      0,      0,      0,      0x00F8, P40},     // 40 Request denied: radio &I (listen only)
    {KIND_308, 0x30B, 'n',    0x2C14, 0,     0,      0,      0,      0,      0,      0x00F8, P41},     // 41 Request denied: radio &I (private calls not allowed)
    {KIND_308, 0x30B, 'n',    0x2C15, 0,     0,      0,      0,      0,      0,      0x00F8, P42},     // 42 Request denied: radio &I (private call to an invalid radio)
    {KIND_308, 0x30B, 'n',    0x2C16, 0,     0,      0,      0,      0,      0,      0x00F8, P43},     // 43 Request denied: radio &I (telephone interconnect not allowed)
    {KIND_308, 0x30B, 'n',    0x2C17, 0,     0,      0,      0,      0,      0,      0x00F8, P44},     // 44 Request denied: radio &I (code 2C17)
    {KIND_308, 0x30B, 'n',    0x2C18, 0,     0,      0,      0,      0,      0,      0x00F8, P45},     // 45 Request denied: radio &I (code 2C18)
    {KIND_308, 0x30B, 'n',    0x2C19, 0,     0,      0,      0,      0,      0,      0x00F8, P46},     // 46 Request denied: radio &I (code 2C19)
    {KIND_308, 0x30B, 'n',    0x2C1A, 0,     0,      0,      0,      0,      0,      0x00F8, P47},     // 47 Request denied: radio &I (code 2C1A)
    {KIND_308, 0x30B, 'n',    0x2C1B, 0,     0,      0,      0,      0,      0,      0x00F8, P48},     // 48 Request denied: radio &I (code 2C1B)
    {KIND_308, 0x30B, 'n',    0x2C1C, 0,     0,      0,      0,      0,      0,      0x00F8, P49},     // 49 Request denied: radio &I (code 2C1C)
    {KIND_308, 0x30B, 'n',    0x2C20, 0,     0,      0,      0,      0,      0,      0x00F8, P50},     // 50 Request denied: radio &I (voice mode not supported)
    {KIND_308, 0x30B, 'n',    0x2C21, 0,     0,      0,      0,      0,      0,      0x00F8, P51},     // 51 Request denied: radio &I (code 2C21)
    {KIND_308, 0x30B, 'n',    0x2C00, 0,     0,      0,      0x2C3F, 0,      0,      0x00FD, P52},     // 52 Request denied: radio &I (code &i)
    {KIND_308, 0x30B, 'n',    0x2C50, 0,     0,      0,      0x2FFF, 0,      0,      0x00FD, P53},     // 53 Request denied: radio &I (code &i)
    {KIND_308, 0x30B, 'n',    0x2C40, 0,     0,      0,      0,      0,      0,      0x00F8, P54},     // 54 Request denied: radio &I (code 2C40)
    {KIND_308, 0x30B, 'n',    0x2C42, 0,     0,      0,      0,      0,      0,      0x00F8, P55},     // 55 Request denied: radio &I (code 2C42)
    {KIND_308, 0x30B, 'n',    0x2C45, 0,     0,      0,      0,      0,      0,      0x00F8, P56},     // 56 Request denied: radio &I (code 2C45)
    {KIND_308, 0x30B, 'n',    0x2C47, 0,     0,      0,      0,      0,      0,      0x00F8, P57},     // 57 Request denied: radio &I (group busy, call in progress)
    {KIND_308, 0x30B, 'n',    0x2C4A, 0,     0,      0,      0,      0,      0,      0x00F8, P58},     // 58 Request denied: radio &I (not allowed on this site)
    {KIND_308, 0x30B, 'n',    0x2C40, 0,     0,      0,      0x2C4F, 0,      0,      0x00F8, P59},     // 59 Request denied: radio &I (code &i)
    {KIND_308, 0x30B, 'n',    0x8000, 0,     0,      0,      0x82F7, 0,      0x8000, 0x00F8, P60},     // 60 Extended function: radio &I, function code &i, channel &ibd
    {KIND_308, 0x30B, 'q',    0x8300, 0,     0,      0,      0,      0,      0,      0x0028, P61},     // 61 Extended function 8300: talkgroup &I
    {KIND_308, 0x30B, 'n',    0x8301, 0,     0,      0,      0,      0,      0,      0x00F8, P62},     // 62 Failsoft assignment: radio &I
    {KIND_308, 0x30B, 'n',    0x8302, 0,     0,      0,      0,      0,      0,      0x00F8, P63},     // 63 Selector unlocked (reply): radio &I
    {KIND_308, 0x30B, 'n',    0x8303, 0,     0,      0,      0,      0,      0,      0x00F8, P64},     // 64 Selector locked (reply): radio &I
    {KIND_308, 0x30B, 'q',    0x8304, 0,     0,      0,      0,      0,      0,      0x0028, P65},     // 65 Extended function 8304: talkgroup &I
    {KIND_308, 0x30B, 'n',    0x8305, 0,     0,      0,      0,      0,      0,      0x00F8, P66},     // 66 Failsoft cancelled (reply): radio &I
    {KIND_308, 0x30B, 'n',    0x8307, 0,     0,      0,      0,      0,      0,      0x00F8, P67},     // 67 Radio inhibited (reply): radio &I
    {KIND_308, 0x30B, 'n',    0x8308, 0,     0,      0,      0,      0,      0,      0x00F8, P68},     // 68 Radio uninhibited (reply): radio &I
    {KIND_308, 0x30B, 'n',    0x8312, 0,     0,      0,      0,      0,      0,      0x00F8, P69},     // 69 Selector unlock command: radio &I
    {KIND_308, 0x30B, 'n',    0x8313, 0,     0,      0,      0,      0,      0,      0x00F8, P70},     // 70 Selector lock command: radio &I
    {KIND_308, 0x30B, 'n',    0x8314, 0,     0,      0,      0,      0,      0,      0x00F8, P71},     // 71 Extended function 8314: radio &I
    {KIND_308, 0x30B, 'n',    0x8315, 0,     0,      0,      0,      0,      0,      0x00F8, P72},     // 72 Failsoft cancel command: radio &I
    {KIND_308, 0x30B, 'n',    0x8317, 0,     0,      0,      0,      0,      0,      0x00F8, P73},     // 73 Radio inhibit command: radio &I
    {KIND_308, 0x30B, 'n',    0x8318, 0,     0,      0,      0,      0,      0,      0x00F8, P74},     // 74 Radio uninhibit command: radio &I
    {KIND_308, 0x30B, 0,      0,      0,     0,      0,      0,      0,      0,      0x00FD, P75},     // 75 Extended function: ID &I, function code &i
    {},                                                                                                //    end: cmd_test 0
};

namespace {

// A bound that is too small fails to compile, but one that is too large would pad the
// table with end rows silently: check that exactly the listed rows come before the end.
consteval bool ends_at(const RuleRow* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].cmd_test == 0) return false;
    }
    return rows[count].cmd_test == 0;
}

consteval bool all_pairs_are_308_30b() {
    for (std::size_t i = 0; i < PAIR_RULE_COUNT; ++i) {
        const RuleRow& row = pair_rules[i];
        if (row.cmd_test != KIND_308 || row.next_cmd_test != 0x30B) return false;
        if (row.cmd_high != 0 || row.next_cmd_high != 0) return false;
    }
    return true;
}

}  // namespace

static_assert(std::size(main_rules) == MAIN_RULE_COUNT + 1);
static_assert(std::size(pair_rules) == PAIR_RULE_COUNT + 1);
static_assert(ends_at(main_rules, MAIN_RULE_COUNT));
static_assert(ends_at(pair_rules, PAIR_RULE_COUNT));
static_assert(all_pairs_are_308_30b());
