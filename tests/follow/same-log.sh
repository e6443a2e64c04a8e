#!/usr/bin/env bash
# A capture no longer than the learning window gives the same bytes, standard output
# and standard error, with and without --follow: the window then holds the whole
# capture, so the pre-scan learns what it learns from the whole. Every input form,
# the options that change the log, and the window's own length on both sides.
#
#   bash same-log.sh OSWLOG OSWGEN
set -u
program=$1
generator=$2
work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/oswlog"
cd "$work" || exit 1
failures=0

# name        form     option  kind    words  follow options
cases=(
  "binary     4        ''      newer   7000   ''"
  "six-byte   6        -6      vhf     5000   ''"
  "text       text     -T      900     6000   ''"
  "columns    columns  -A      old     4000   ''"
  "offsets    4        -O      newer   8000   ''"
  "echo       text     '-T -ECHO' fleet 3000  ''"
  "quiet      6        '-6 -Q' hybrid  3000   ''"
  "exact      4        ''      fleet   1500   --learn=1500"
  "one-under  text     -T      newer   1499   --learn=1500"
)
for row in "${cases[@]}"; do
  eval "set -- $row"
  name=$1 form=$2 options=$3 kind=$4 words=$5 follow_options=$6
  rm -f fleetmap.txt map
  map_args=()
  [ "$kind" = fleet ] || [ "$kind" = hybrid ] && map_args=(--fleetmap map)
  "$generator" --seed "${#name}" --kind "$kind" --format "$form" --words "$words" --damage 40 --traffic 30 \
    "${map_args[@]}" >capture || exit 1
  [ -f map ] && cp map fleetmap.txt
  code=0
  # shellcheck disable=SC2086
  ./oswlog $options <capture >whole.out 2>whole.err || code=$?
  follow_code=0
  # shellcheck disable=SC2086
  cat capture | ./oswlog --follow $follow_options $options >follow.out 2>follow.err || follow_code=$?
  [ "$code" = "$follow_code" ] || { echo "FAIL: $name: exit code $code, with --follow $follow_code"; failures=$((failures + 1)); }
  cmp -s whole.out follow.out || { echo "FAIL: $name: standard output differs"; diff whole.out follow.out | head -5; failures=$((failures + 1)); }
  cmp -s whole.err follow.err || { echo "FAIL: $name: standard error differs"; diff whole.err follow.err | head -5; failures=$((failures + 1)); }
  [ -s whole.out ] || { echo "FAIL: $name: empty log"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]
