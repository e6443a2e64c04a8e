#!/usr/bin/env bash
# The program's texts are stored scrambled: no phrase that the program prints may
# stand plain in the program file. Collects the program's own output on the test
# captures (usage, header, log, summary) and looks for each phrase in the binary.
set -u
program=$1
captures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/oswlog"
cd "$work"
./oswlog -h >>texts 2>&1
./oswlog --version </dev/null >>texts 2>&1
for capture in "$captures"/*.osw; do
  args=""
  [ -f "${capture%.osw}.args" ] && args=$(cat "${capture%.osw}.args")
  # shellcheck disable=SC2086
  ./oswlog $args <"$capture" >>texts 2>&1
done
# Phrases: runs of letters and blanks of 10 or more characters, trimmed.
tr -c 'A-Za-z \n' '\n' <texts | sed 's/^ *//; s/ *$//' | awk 'length($0) >= 10' |
  grep -v -e 'table lookups' -e 'per OSW' | sort -u >phrases
# (the statistics line is plain by design: scripts read it)
count=$(wc -l <phrases)
if [ "$count" -lt 20 ]; then
  echo "too few phrases collected ($count): the program printed almost nothing"
  exit 1
fi
found=0
while IFS= read -r phrase; do
  if grep -F -a -q -- "$phrase" oswlog; then
    echo "plain in the program file: $phrase"
    found=1
  fi
done <phrases
exit $found
