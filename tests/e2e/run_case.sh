#!/usr/bin/env bash
# Runs one end-to-end case: a copy of the program in a fresh folder (the fleet map is
# sought beside the program), standard input from <case>.osw, options from
# <case>.args; compares standard output, standard error and the exit code with the
# expected files byte for byte. A missing expected output fails the case.
set -u
program=$1
dir=$2
name=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/oswlog"
[ -f "$dir/$name.fleetmap.txt" ] && cp "$dir/$name.fleetmap.txt" "$work/fleetmap.txt"
args=""
[ -f "$dir/$name.args" ] && args=$(cat "$dir/$name.args")
expected_code=0
[ -f "$dir/$name.code" ] && expected_code=$(cat "$dir/$name.code")

if [ ! -f "$dir/$name.out" ]; then
  echo "missing expected output $dir/$name.out"
  exit 1
fi

cd "$work"
# Cases named pipe-* read the capture through a pipe instead of a file.
# shellcheck disable=SC2086
if [[ $name == pipe-* ]]; then
  cat "$dir/$name.osw" | ./oswlog $args >out 2>err
else
  ./oswlog $args <"$dir/$name.osw" >out 2>err
fi
code=$?

status=0
if ! cmp -s out "$dir/$name.out"; then
  echo "standard output differs:"
  diff -u "$dir/$name.out" out | cat -A | head -80
  status=1
fi
expected_err=/dev/null
[ -f "$dir/$name.err" ] && expected_err="$dir/$name.err"
if ! cmp -s err "$expected_err"; then
  echo "standard error differs:"
  diff -u "$expected_err" err | cat -A | head -40
  status=1
fi
if [ "$code" != "$expected_code" ]; then
  echo "exit code $code, expected $expected_code"
  status=1
fi
exit $status
