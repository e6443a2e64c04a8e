#!/usr/bin/env bash
# The converters: three-token text -> 4-byte records -> text must give back every
# line; the 4-byte capture converted to text must equal the text capture of the same
# seed (both forms carry the same words); and a few hand-made lines and records pin
# what is kept and what is left out.
set -u
oswgen=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

fail() {
  echo "FAIL: $*"
  status=1
}

for kind in newer fleet hybrid vhf; do
  "$oswgen" --kind "$kind" --seed 21 --words 100000 --damage 50 --format text >"$work/text"
  "$oswgen" --to-binary <"$work/text" >"$work/bin" || fail "$kind: --to-binary exit code $?"
  "$oswgen" --to-text <"$work/bin" >"$work/back" 2>"$work/err" || fail "$kind: --to-text exit code $?"
  cmp -s "$work/text" "$work/back" || fail "$kind: text -> 4-byte -> text changed the capture"
  [ -s "$work/err" ] && fail "$kind: words only, yet --to-text reported: $(cat "$work/err")"

  "$oswgen" --kind "$kind" --seed 21 --words 100000 --damage 50 --format 4 >"$work/four"
  "$oswgen" --to-text <"$work/four" >"$work/four.text" 2>"$work/err"
  cmp -s "$work/text" "$work/four.text" || fail "$kind: 4-byte form as text differs from the text form"
  grep -q "left out .*time stamps" "$work/err" || fail "$kind: the time stamps left out were not reported"

  # The fixed-column form holds the same words, fields in another order.
  "$oswgen" --kind "$kind" --seed 21 --words 100000 --damage 50 --format columns >"$work/columns"
  awk '{ print $2, $3, $1 }' "$work/columns" | cmp -s "$work/text" - ||
    fail "$kind: fixed-column form differs from the three-token form"
done

# Text lines: any token order; CR dropped; a last line without LF; lines that are
# not exactly one word (four tokens, bad digits, a command above 3FF, no ID) left out.
printf 'G 308 2A5C\r\n2A5C 30B g\n\nG 308 2A5C X\nI 3ZZ 2A5C\nI 400 2A5C\nG 308\nI 2F8 1F7F' |
  "$oswgen" --to-binary >"$work/bin" 2>"$work/err"
printf '\x20\xc2\x5c\x2a\xc0\xc2\x5c\x2a\x00\xbe\x7f\x1f' | cmp -s - "$work/bin" ||
  fail "--to-binary of the hand-made lines: $(od -An -tx1 "$work/bin")"
grep -q "left out 4 lines" "$work/err" || fail "--to-binary did not count 4 lines left out: $(cat "$work/err")"

# Records: a time stamp (A284 2B6F), a marker, an 'F' and a 'B' record, two words and
# a last record cut short.
printf '\x84\xa2\x6f\x2b\x02\xbe\x00\x00\x08\xc2\x5c\x2a\x10\xc2\x5c\x2a\x20\xc2\x5c\x2a\xc0\xc2\x00\x28\x20\xc2' |
  "$oswgen" --to-text >"$work/text" 2>"$work/err"
printf 'G 308 2A5C\nI 30B 2800\n' | cmp -s - "$work/text" || fail "--to-text of the hand-made records: $(cat "$work/text")"
grep -q "left out 1 time stamps, 1 marker records, 2 records without a word" "$work/err" ||
  fail "--to-text report: $(cat "$work/err")"
grep -q "ignored 2 bytes" "$work/err" || fail "--to-text did not report the record cut short"

[ $status -eq 0 ] && echo "round trips: ok"
exit $status
