#!/usr/bin/env bash
# Writes the end-to-end captures that cannot be typed as text: binary records, and
# text captures whose bytes or length are the point of the case. Run it only to
# change one of them; the captures are kept in the repository, so a case never
# depends on this script or on oswgen at test time.
#
# Usage: make_binary.sh OSWGEN
#   OSWGEN  the built capture converter (build/tools/oswgen), which turns the
#           three-token word lists below into 4-byte records
set -eu
oswgen=$1
cd "$(dirname "$0")"

# ----- record writers -----------------------------------------------------------

# One little-endian 16-bit word, given in hexadecimal.
le16() {
  local v=$((16#$1))
  printf "\\x$(printf %02x $((v & 0xFF)))\\x$(printf %02x $((v >> 8)))"
}

# A 4-byte record from its raw flag word and ID:
#   flag word  bits 15-6 command, 5 group, 4 no word 'B', 3 no word 'F',
#              2 time stamp (hour 15-11, minute 10-5, date in the ID word), 1 other marker
raw4() { le16 "$1"; le16 "$2"; }

# A 6-byte record: command, ID, status (1 group, 0 individual, 'B' 42, 'F' 46, 'E' 45).
rec6() { le16 "$1"; le16 "$2"; le16 "$3"; }

# ----- same-log-binary, pipe-same-log ---------------------------------------------
# The words of same-log-text and same-log-columns, without their skipped lines and
# in canonical token order. The pipe case reads the same bytes through a pipe.
"$oswgen" --to-binary >same-log-binary.osw <<'EOF'
G 308 2A5C
G 30B 29C2
I 308 1234
I 2F8 02F8
I 30B 261B
G 1C2 2A50
G 1C2 A5C1
I 3FF 4321
I 1C2 1234
G 3C0 2A4F
I 365 C142
I 3A0 0C05
G 39F FFFF
I 308 5678
I 30B 261C
G 1C3 2A60
EOF
cp same-log-binary.osw pipe-same-log.osw

# ----- binary-gaps ------------------------------------------------------------------
# Time stamps, marker and no-word records among words, and how the words beside them
# are judged.
{
  raw4 C220 2A5C  # G 308 2A5C  system ID, with
  raw4 C2E0 29C2  # G 30B 29C2  control channel 450
  raw4 70A0 2A50  # G 1C2 2A50  group call
  raw4 70A0 2A60  # G 1C2 2A60  group call, decoded after the time stamp is read
  raw4 A284 2B6F  # time stamp: 20:20 (0x28A, group bit 0), date 15 Nov 2001
  raw4 7080 1234  # I 1C2 1234  individual call, not trusted right after a gap
  raw4 70A0 2A70  # G 1C2 2A70  group call
  raw4 FFC0 5678  # I 3FF 5678  no rule; a gap follows one record later
  raw4 0002 0000  # other marker record
  raw4 FFC0 5678  # I 3FF 5678  no rule, right after the gap
  raw4 FFC0 5678  # I 3FF 5678  no rule, after a word reported as broken
  raw4 0010 1234  # no word, kind 'B' (its ID becomes 0)
  raw4 0008 4321  # no word, kind 'F'
  raw4 A2AC 2BAF  # time stamp with the 'F' bit as well: 20:21, month field 13
  raw4 70A0 2A50  # G 1C2 2A50  group call after a time stamp
  raw4 70A0 2A50  # G 1C2 2A50  group call, the last word
} >binary-gaps.osw

# ----- six-byte-end-record ------------------------------------------------------------
# A record whose status is 'E' ends the log once no word waits to be printed.
{
  rec6 0308 2A5C 0001  # G 308 2A5C  system ID, with
  rec6 030B 29C2 0001  # G 30B 29C2  control channel 450
  rec6 01C2 2A50 0001  # G 1C2 2A50  group call
  rec6 01C2 2A60 0001  # G 1C2 2A60  group call
  rec6 01C2 2A70 0046  # no word, kind 'F', ID kept
  rec6 0000 0000 0045  # 'E' while words wait: no line, the log goes on
  rec6 01C2 2A80 0001  # G 1C2 2A80  group call
  rec6 1234 2A90 0001  # command above 10 bits: a record without a word
  rec6 0000 0000 0045  # 'E'
  rec6 0000 0000 0045  # 'E': nothing waits any more, the log ends here
  rec6 01C2 2AA0 0001  # G 1C2 2AA0  never read
} >six-byte-end-record.osw

# ----- empty, truncated-last-record, random-bytes ------------------------------------
: >empty.osw
{
  raw4 70A0 2A50  # G 1C2 2A50  group call, the only whole record
  printf '\x20\xc2\x5c'  # three bytes of a record cut short
} >truncated-last-record.osw
# 48 fixed bytes drawn once at random: 12 records of whatever they happen to hold.
printf '\xc3\x3b\xa3\x6b\x51\x86\x91\xa6\x20\xa8\x06\x50\xff\x57\x6a\xe7' >random-bytes.osw
printf '\xd7\x87\xbd\xbb\x36\x38\x53\x55\xb4\xac\x34\x38\xfe\x3a\x91\x37' >>random-bytes.osw
printf '\xf0\xf2\xf0\x2d\xfa\xa8\xde\x56\x40\xec\x7f\x82\x9e\x93\x09\xb8' >>random-bytes.osw

# ----- text-junk-long-line ------------------------------------------------------------
# A three-token capture with binary junk, CR LF line ends and a 10,000-character line.
{
  printf 'G 308 2A5C\r\n'
  printf 'G 30B 29C2\r\n'
  printf '\x00\x01\x02 G 1C2 2A50\n'      # a zero byte ends the line's text: no tokens
  printf '\xff\xfe\x80\x1b[31m\x07\n'     # one token of junk
  printf 'G\x001C2 2A50\n'               # 'G' and then nothing: one token
  head -c 10000 /dev/zero | tr '\0' 'x'  # read as 79 pieces of at most 127 characters
  printf '\n'
  printf 'G\t1C2\t2A50\n'                # tabs are blanks: a word
  printf '\xfe\xfd\xfc 1C2 2A60\n'         # three tokens: junk digits read as 0, status kept
  printf 'I 3FF 1234'                    # the last line has no line end
} >text-junk-long-line.osw

# ----- summary-statistics ---------------------------------------------------------------
# 1,000 searches and 12,345 row tests: 815 words that match main row 0 (1 test each),
# 51 that match row 7 (8 tests each) and 134 that match no row (83 tests each). Read
# with -Q, which leaves the last two words undecoded, so two more words follow.
{
  for _ in $(seq 815); do echo 'I 3C0 2000'; done
  for _ in $(seq 51); do echo 'G 1C2 2A50'; done
  for _ in $(seq 134); do echo 'I 3FF 1234'; done
  echo 'I 3FF 1234'
  echo 'I 3FF 1234'
} >summary-statistics.osw

# ----- hostile-six-byte -------------------------------------------------------------
# Every status value from 0 to 9, the three no-word letters, and commands of 1000 and
# more (marker values in the command field): none may be decoded as a word or get
# stuck in the output queue; every record up to the end has its line.
{
  rec6 308 2A5C 1; rec6 30B 29C2 1
  for s in 0 1 2 3 4 5 6 7 8 9 42 46; do rec6 1C2 2A50 "$s"; done
  rec6 1000 2A50 1; rec6 2000 2A50 0; rec6 3000 2A50 1; rec6 FFFF FFFF 0
  rec6 1C2 2A60 1; rec6 308 2A5C 1; rec6 30B 29C2 1
  rec6 1C2 2A70 1; rec6 1C2 2A70 1
} >hostile-six-byte.osw

# ----- hostile-fleetmap -------------------------------------------------------------
# A fleet-map file of fixed pseudo-random bytes (no line names the system): the run
# reports no fleet map for the system and goes on.
LC_ALL=C awk 'BEGIN { x = 12345; for (i = 0; i < 2048; i++) { x = (x * 1103515245 + 12345) % 2147483648; printf "%c", int(x / 65536) % 256 } }' \
  >hostile-fleetmap.fleetmap.txt
