#!/usr/bin/env bash
# A follow keeps its memory bounded by the learning window and the fixed state: the
# peak resident memory of a 100-million-word follow is within 10 % of that of a
# 1-million-word follow. The capture is piped straight from the generator, so no
# 400 MB file is written. Exit code 77 when /usr/bin/time is not there to measure.
#
#   bash memory.sh OSWLOG OSWGEN [LONG_WORDS]
set -u
program=$1
generator=$2
long_words=${3:-100000000}
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: cannot measure the peak memory"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# peak_kb WORDS: the program's peak resident memory in KB over a follow of WORDS words.
peak_kb() {
  "$generator" --seed 3 --kind newer --words "$1" --traffic 20 |
    /usr/bin/time -f '%M' -o "$work/peak" "$program" --follow >/dev/null 2>"$work/err" || {
    echo "FAIL: the follow of $1 words failed"; cat "$work/err"; exit 1; }
  grep -q " OSW's; " "$work/err" || { echo "FAIL: no statistics line after $1 words"; exit 1; }
  tail -n 1 "$work/peak"
}
short=$(peak_kb 1000000)
long=$(peak_kb "$long_words")
echo "peak resident memory: $short KB for 1 million words, $long KB for $long_words words"
if [ $((long * 10)) -gt $((short * 11)) ]; then
  echo "FAIL: the long follow takes more than 10 % more memory"
  exit 1
fi
