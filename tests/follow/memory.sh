#!/usr/bin/env bash
# A follow keeps its memory bounded by the learning window and the fixed state: the
# peak resident memory of a 100-million-word follow is within 10 % of that of a
# 1-million-word follow. The capture is piped straight from the generator, so no
# 400 MB file is written. Each figure is the middle one of three runs: the pages of
# the shared libraries that the kernel maps around those a run touches vary by up to
# a tenth of the whole from one run to the next on a busy machine, as much as the
# bound allows. Exit code 77 when /usr/bin/time is not there to measure.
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
# middle_peak_kb WORDS: the middle one of three peaks over follows of WORDS words.
middle_peak_kb() {
  local a b c
  a=$(peak_kb "$1") || { echo "$a"; exit 1; }
  b=$(peak_kb "$1") || { echo "$b"; exit 1; }
  c=$(peak_kb "$1") || { echo "$c"; exit 1; }
  printf '%s\n' "$a" "$b" "$c" | sort -n | sed -n 2p
}
short=$(middle_peak_kb 1000000) || { echo "$short"; exit 1; }
long=$(middle_peak_kb "$long_words") || { echo "$long"; exit 1; }
echo "peak resident memory: $short KB for 1 million words, $long KB for $long_words words"
if [ $((long * 10)) -gt $((short * 11)) ]; then
  echo "FAIL: the long follow takes more than 10 % more memory"
  exit 1
fi
