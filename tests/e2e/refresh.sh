#!/usr/bin/env bash
# Rewrites the expected files of the end-to-end cases (.out, .err, .code) from what
# the program prints now, through the same runner as the tests, so that the texts of
# the program can change without editing each file by hand. An expected file says
# what the program must print: read the changes (git diff tests/e2e) line by line
# before they are committed, and never refresh to make a failing case pass unread.
#
# Usage: refresh.sh PROGRAM [CASE...]
#   PROGRAM  the built oswlog (build/oswlog)
#   CASE     case names (default: every tests/e2e/*.osw)
# A .err file is written only when standard error is not empty, a .code file only
# when the exit code is not 0, as the runner expects them.
set -eu
program=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
shift
dir=$(cd "$(dirname "$0")" && pwd -P)

if [ "$#" -eq 0 ]; then
  set --
  for capture in "$dir"/*.osw; do
    name=$(basename "$capture" .osw)
    set -- "$@" "$name"
  done
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for name in "$@"; do
  bash "$dir/run_case.sh" "$program" "$dir" "$name" "$results" >/dev/null
  cp "$results/$name.out" "$dir/$name.out"
  if [ -s "$results/$name.err" ]; then
    cp "$results/$name.err" "$dir/$name.err"
  else
    rm -f "$dir/$name.err"
  fi
  code=$(cat "$results/$name.code")
  if [ "$code" != 0 ]; then
    echo "$code" >"$dir/$name.code"
  else
    rm -f "$dir/$name.code"
  fi
  echo "refreshed $name (exit code $code)"
done
