#!/usr/bin/env bash
# Long captures count right: 30 million words that no rule matches cost 83 row tests
# each, so the lookups pass 2^31 and the ratio's product passes 2^32. Quiet mode
# leaves the last two words undecoded, hence two extra records.
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Command 3FF (flag word FFC0), individual, ID 1234.
printf '\xc0\xff\x34\x12' >"$work/pattern"
for _ in $(seq 25); do cat "$work/pattern" "$work/pattern" >"$work/double"; mv "$work/double" "$work/pattern"; done
head -c $(( (30000000 + 2) * 4 )) "$work/pattern" >"$work/capture"
"$program" -Q <"$work/capture" >/dev/null 2>"$work/err"
expected="30,000,000 OSW's; 2,490,000,000 table lookups (83.00 per OSW)."
if ! grep -qxF "$expected" "$work/err"; then
  echo "expected: $expected"
  echo "got:"; cat -A "$work/err"
  exit 1
fi
