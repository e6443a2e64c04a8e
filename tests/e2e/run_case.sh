#!/usr/bin/env bash
# Runs one end-to-end case: a copy of the program in a fresh folder (the fleet map is
# sought beside the program), standard input from <case>.osw, options from
# <case>.args; compares standard output, standard error and the exit code with the
# expected files byte for byte. A missing expected output fails the case.
#
#   <case>.osw           the capture (required)
#   <case>.args          the options, on one line
#   <case>.argv          the arguments, one per line, in place of .args: capture
#                        files among them are named as they are in this folder
#                        (other-case.osw) and are copied into the fresh folder
#                        first, so that the lines naming them do not depend on
#                        where the tests live; standard input is still <case>.osw
#   <case>.fleetmap.txt  copied beside the program as fleetmap.txt
#   <case>.code          the expected exit code (default 0)
#   <case>.out           the expected standard output (required)
#   <case>.err           the expected standard error (absent: must be empty)
#   <case>.same          the name of another case whose log this one must equal; see below
#
# The user's environment must not choose the fleet map: OSWLOG_FLEETMAP is unset,
# and HOME and XDG_CONFIG_HOME lead to empty folders inside the fresh one.
#
# The fresh folder differs on every run, and the program names it when it reports a
# missing fleet-map file. So before comparing, every occurrence of the folder's path
# in both outputs is replaced by @DIR@, and the expected files are written with it.
#
# A case with a .same file decodes the same words as the named case in another input
# form. Its standard output, without its second line when it reads text (-T or -A:
# the line after the title that names the text form, which binary input does not
# print), must equal the named case's expected output, and its standard error must
# equal the named case's as well. The check runs on this run's actual output, so the
# two forms cannot drift apart unnoticed even when both expected files are refreshed.
#
# Usage: run_case.sh PROGRAM CASE_DIR CASE_NAME [RESULT_DIR]
# With RESULT_DIR the outputs (placeholder applied) and the exit code are also left
# there as <case>.out, <case>.err and <case>.code; refresh.sh uses this.
set -u
program=$1
dir=$(cd "$2" && pwd)
name=$3
results=${4:-}

if [ ! -f "$dir/$name.osw" ]; then
  echo "missing capture $dir/$name.osw"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/oswlog"
[ -f "$dir/$name.fleetmap.txt" ] && cp "$dir/$name.fleetmap.txt" "$work/fleetmap.txt"
args=""
[ -f "$dir/$name.args" ] && args=$(cat "$dir/$name.args")
argv=()
if [ -f "$dir/$name.argv" ]; then
  mapfile -t argv <"$dir/$name.argv"
  for argument in "${argv[@]}"; do
    [[ $argument == *.osw && -f "$dir/$argument" ]] && cp "$dir/$argument" "$work/$argument"
  done
  args="${argv[*]}"
fi
mkdir -p "$work/home" "$work/config"
expected_code=0
[ -f "$dir/$name.code" ] && expected_code=$(cat "$dir/$name.code")

if [ -z "$results" ] && [ ! -f "$dir/$name.out" ]; then
  echo "missing expected output $dir/$name.out"
  exit 1
fi

cd "$work"
# Cases named pipe-* read the capture through a pipe instead of a file.
# shellcheck disable=SC2086
run() {
  env -u OSWLOG_FLEETMAP HOME="$work/home" XDG_CONFIG_HOME="$work/config" ./oswlog "$@"
}
if [ ${#argv[@]} -gt 0 ]; then
  run "${argv[@]}" <"$dir/$name.osw" >raw_out 2>raw_err
elif [[ $name == pipe-* ]]; then
  cat "$dir/$name.osw" | run $args >raw_out 2>raw_err
else
  run $args <"$dir/$name.osw" >raw_out 2>raw_err
fi
code=$?

# The program names its folder by its real path; replace that and the path as made.
real_work=$(cd "$work" && pwd -P)
# A path as a sed pattern: every character that sed could read as an operator escaped.
sed_literal() { printf '%s' "$1" | sed 's/[]\/$*.^[|]/\\&/g'; }
placeholder() {
  LC_ALL=C sed -e "s|$(sed_literal "$real_work")|@DIR@|g" -e "s|$(sed_literal "$work")|@DIR@|g" "$1"
}
placeholder raw_out >out
placeholder raw_err >err

if [ -n "$results" ]; then
  cp out "$results/$name.out"
  cp err "$results/$name.err"
  echo "$code" >"$results/$name.code"
  exit 0
fi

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

if [ -f "$dir/$name.same" ]; then
  other=$(tr -d ' \t\r\n' <"$dir/$name.same")
  if [ ! -f "$dir/$other.out" ]; then
    echo "missing expected output $dir/$other.out of the case named in $name.same"
    status=1
  else
    # Options are found anywhere, in either case, like the program finds them.
    upper_args=$(printf '%s' "$args" | tr 'a-z' 'A-Z')
    if [[ $upper_args == *-T* || $upper_args == *-A* ]]; then
      sed '2d' out >same_out
    else
      cp out same_out
    fi
    if ! cmp -s same_out "$dir/$other.out"; then
      echo "the log differs from that of $other:"
      diff -u "$dir/$other.out" same_out | cat -A | head -80
      status=1
    fi
    other_err=/dev/null
    [ -f "$dir/$other.err" ] && other_err="$dir/$other.err"
    if ! cmp -s err "$other_err"; then
      echo "standard error differs from that of $other:"
      diff -u "$other_err" err | cat -A | head -40
      status=1
    fi
  fi
fi
exit $status
