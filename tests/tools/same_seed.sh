#!/usr/bin/env bash
# oswgen must write the same bytes for the same options, in every form, and other
# bytes for another seed: captures made for tests and timings are reproducible only
# if nothing but the options chooses them.
set -u
oswgen=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

fail() {
  echo "FAIL: $*"
  status=1
}

for kind in newer 900 fleet hybrid vhf old; do
  for format in 4 6 text columns; do
    args=(--kind "$kind" --format "$format" --words 40000 --seed 11 --damage 40)
    "$oswgen" "${args[@]}" >"$work/a" || fail "$kind/$format: exit code $?"
    "$oswgen" "${args[@]}" >"$work/b" || fail "$kind/$format: exit code $?"
    cmp -s "$work/a" "$work/b" || fail "$kind/$format: two runs with seed 11 differ"
    "$oswgen" --kind "$kind" --format "$format" --words 40000 --seed 12 --damage 40 >"$work/c"
    cmp -s "$work/a" "$work/c" && fail "$kind/$format: seeds 11 and 12 give the same capture"
  done
done

# Pinned digests of a few captures: they change when the generator changes, and
# when a compiler orders its random draws differently, which must never happen.
# A change on purpose updates them.
pinned=(
  "newer 4 818545388 400000"
  "900 6 1018459554 599994"
  "fleet columns 385854378 1097503"
  "hybrid text 3972128723 1097294"
  "vhf 4 3089502692 400000"
  "old 6 788132302 599994"
)
for entry in "${pinned[@]}"; do
  read -r kind format digest size <<<"$entry"
  got=$("$oswgen" --kind "$kind" --format "$format" --seed 3 --words 100000 --damage 40 | cksum)
  [ "$got" = "$digest $size" ] || fail "$kind/$format, seed 3: digest '$got', pinned '$digest $size'"
done

# The benchmark's busy capture, at a rate above 1000 a second: the bench figures are
# comparable only while it stays the same.
got=$("$oswgen" --seed 3 --kind fleet --channels 40 --traffic 2400 --load 95 --damage 200 --words 100000 | cksum)
[ "$got" = "1869415995 400000" ] || fail "busy fleet capture, seed 3: digest '$got', pinned '1869415995 400000'"

# Binary forms hold exactly the records asked for; none is cut at the end.
size=$("$oswgen" --words 12345 --format 4 | wc -c)
[ "$size" -eq 49380 ] || fail "4-byte capture of 12345 records has $size bytes"
# The 6-byte form has no time stamp: it leaves out the one the recorder writes first.
size=$("$oswgen" --words 12345 --format 6 | wc -c)
[ "$size" -eq 74064 ] || fail "6-byte capture of 12345 records (one a time stamp) has $size bytes"
size=$("$oswgen" --words 0 | wc -c)
[ "$size" -eq 0 ] || fail "a capture of 0 records has $size bytes"

# The fleet-map line follows the seed too, and names the system given.
"$oswgen" --kind hybrid --seed 5 --system 2a5c --fleetmap "$work/m1" --words 10 >/dev/null
"$oswgen" --kind hybrid --seed 5 --system 2A5C --fleetmap "$work/m2" --words 10 >/dev/null
cmp -s "$work/m1" "$work/m2" || fail "two fleet-map lines for seed 5 differ"
grep -Eq '^2A5C B[0-7]=[A-Q](,B[0-7]=[A-Q])* #[0-9]+(,[0-9]+)*$' "$work/m1" ||
  fail "fleet-map line not of the form 'ID definition #channels': $(cat "$work/m1")"
"$oswgen" --kind newer --seed 5 --system 2A5C --fleetmap "$work/m3" --words 10 >/dev/null
grep -Eq '^2A5C #[0-9]+(,[0-9]+)*$' "$work/m3" ||
  fail "talkgroup system's line needs a blank before '#': $(cat "$work/m3")"

[ $status -eq 0 ] && echo "same seed, same bytes: ok"
exit $status
