#!/usr/bin/env bash
# A capture decoded by worker threads gives the same bytes as the decoding in
# line (--threads=1): standard output, standard error and the exit code, for the
# default number of threads and for each of THREADS (comma-separated, default 2,7).
# The captures are long enough for many parts of every form's size (the quiet log's
# parts are the longest), of several system kinds, with damage, in 4-byte and 6-byte
# records and both text forms, with and without the fleet map that matches them, two
# cut inside their last record. Then one capture read from a pipe and from a file on
# standard input, and the values --threads takes.
#
#   bash parallel_same.sh OSWLOG OSWGEN [THREADS]
set -u
program=$1
generator=$2
IFS=, read -r -a thread_counts <<<"${3:-2,7}"
work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT
# A copy in a folder of its own, so that no fleet map lies beside it. Every run
# names its map with --fleetmap, an empty file for a capture without one, so that
# a map installed on the machine meanwhile changes nothing.
cp "$program" "$work/oswlog" || exit 1
cd "$work" || exit 1
unset OSWLOG_FLEETMAP
mkdir home config
export HOME=$work/home XDG_CONFIG_HOME=$work/config
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run NAME ARGUMENT...: standard output, standard error and exit code in NAME.*
run() {
  local name=$1
  shift
  local code=0
  ./oswlog "$@" >"$name.out" 2>"$name.err" || code=$?
  echo "$code" >"$name.code"
}

# same CASE A B: runs A and B are byte for byte the same
same() {
  local part
  for part in out err code; do
    cmp -s "$2.$part" "$3.$part" || { fail "$1: $part differs"; diff "$2.$part" "$3.$part" | head -5; }
  done
}

# The most frequent value of a CSV column of the log (5 name, 6 radio, 7 talkgroup,
# 8 channel; none of these holds a comma), the second most frequent with rank 2.
frequent() {
  cut -d, -f"$1" log.csv | tail -n +2 | grep -v '^$' | sort | uniq -c | sort -k1,1nr -k2 |
    awk -v rank="${2:-1}" 'NR == rank { print $2 }'
}

# name        kind    form     words   seed  damage  traffic  load  map  extra bytes
captures=(
  "newer       newer   4        100000  11    40      30       50    yes  0"
  "newer-bare  newer   4        80000   12    40      30       50    no   0"
  "six-byte    vhf     6        75000   13    60      60       70    yes  0"
  "fleet       fleet   4        60000   14    25      200      50    yes  0"
  "hybrid      hybrid  6        45000   15    40      30       50    no   0"
  "band-900    900     4        150000  16    10      4        30    yes  0"
  "old         old     4        35000   17    40      30       50    no   0"
  "busy        newer   4        50000   18    800     3600     100   yes  0"
  "cut-four    newer   4        40000   19    40      30       50    yes  3"
  "cut-six     vhf     6        35000   20    40      30       50    no   5"
  "text        newer   text     60000   21    40      30       50    yes  0"
  "columns     fleet   columns  45000   22    40      60       50    no   0"
)
for row in "${captures[@]}"; do
  read -r name kind form words seed damage traffic load map extra <<<"$row"
  rm -f map
  map_args=()
  [ "$map" = yes ] && map_args=(--fleetmap map)
  "$generator" --seed "$seed" --kind "$kind" --format "$form" --words "$words" --damage "$damage" \
    --traffic "$traffic" --load "$load" "${map_args[@]}" >capture || { fail "$name: oswgen failed"; continue; }
  # A capture cut inside its last record: the bytes of a record begun and not ended.
  [ "$extra" -gt 0 ] && head -c "$extra" /dev/zero >>capture
  [ "$map" = yes ] || : >map
  base=(--fleetmap=map)
  [ "$form" = 6 ] && base+=(-6)
  [ "$form" = text ] && base+=(-T)
  [ "$form" = columns ] && base+=(-A)

  ./oswlog --threads=1 "${base[@]}" --csv capture >log.csv 2>/dev/null
  talkgroup=$(frequent 7)
  radio=$(frequent 6 2)
  channel=$(frequent 8)
  message=$(frequent 5 3)
  option_sets=(
    ""
    "--crlf"
    "-Q"
    "-Q --crlf"
    "--json"
    "--csv"
    "--no-idle"
    "-RAW10"
    "--csv --no-idle"
    "--activity"
    "--json --activity"
  )
  # A filter that keeps nothing would compare only the header and the summary.
  [ -n "$talkgroup" ] && option_sets+=("--talkgroup=$talkgroup" "--json --talkgroup=$talkgroup")
  [ -n "$radio" ] && option_sets+=("--radio=$radio")
  [ -n "$channel" ] && option_sets+=("--channel=$channel" "--csv --channel=$channel")
  [ -n "$message" ] && option_sets+=("--message=$message")
  [ "$kind" = old ] || [ -n "$talkgroup" ] || fail "$name: no talkgroup in the log to filter on"

  for options in "${option_sets[@]}"; do
    # shellcheck disable=SC2086  # the options are words
    run inline --threads=1 "${base[@]}" $options capture
    [ -s inline.out ] || fail "$name [$options]: empty output"
    if [ "$extra" -gt 0 ] && ! grep -q "the last $extra bytes of the capture" inline.err; then
      fail "$name [$options]: no message about the partial last record on standard error"
      head -3 inline.err
    fi
    # shellcheck disable=SC2086
    run threaded "${base[@]}" $options capture
    same "$name [$options], default threads" inline threaded
    for threads in "${thread_counts[@]}"; do
      # shellcheck disable=SC2086
      run threaded --threads="$threads" "${base[@]}" $options capture
      same "$name [$options], --threads=$threads" inline threaded
    done
  done
done

# Standard input: a pipe is copied to a file before it is read, and a file given as
# standard input is read in place; both give what the named file gives.
"$generator" --seed 31 --words 120000 --damage 40 --traffic 30 --fleetmap map >capture || fail "oswgen failed"
for options in "" "--json" "-Q"; do
  # shellcheck disable=SC2086
  run named --fleetmap=map $options capture
  code=0
  # shellcheck disable=SC2086,SC2002  # the pipe is the case
  cat capture | ./oswlog --fleetmap=map $options >piped.out 2>piped.err || code=$?
  echo "$code" >piped.code
  same "pipe [$options]" named piped
  # shellcheck disable=SC2086
  run redirected --fleetmap=map $options - <capture
  same "file as standard input [$options]" named redirected
done

# Output: a part's output goes to a file through the output's buffer, in large
# writes, and into a pipe straight from the part; both carry the same bytes.
for options in "" "--json" "--crlf"; do
  # shellcheck disable=SC2086
  run named --fleetmap=map $options capture
  # shellcheck disable=SC2086
  ./oswlog --fleetmap=map $options capture 2>piped.err | cat >piped.out
  echo "${PIPESTATUS[0]}" >piped.code
  same "output into a pipe [$options]" named piped
done

# The values --threads takes: 1 to 64 in decimal digits; any other is refused as a
# misuse of the command line.
run inline --threads=1 --fleetmap=map capture
run most --threads=64 --fleetmap=map capture
same "--threads=64" inline most
for value in 0 65 -1 2x x ""; do
  run refused "--threads=$value" --fleetmap=map capture
  [ "$(cat refused.code)" = 2 ] || fail "--threads=$value: exit code $(cat refused.code), expected 2"
  [ -s refused.out ] && fail "--threads=$value: a log was written"
  grep -q -- "needs a number of threads from 1 to 64" refused.err || { fail "--threads=$value: no message"; cat refused.err; }
done

[ "$failures" -eq 0 ]
