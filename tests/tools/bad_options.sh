#!/usr/bin/env bash
# Every bad command line ends with exit code 2, a message on standard error and
# nothing on standard output: a capture must never be half-written after a typo.
set -u
oswgen=$1
status=0
cases=(
  "--words abc" "--words -1" "--words 1e5" "--words 1000000000001" "--seed 18446744073709551616"
  "--kind foo" "--format 5" "--system 0" "--system FFFF" "--system 1FC0" "--system 12345" "--system 2G"
  "--channels 0" "--channels 41" "--load 101" "--damage 10001" "--site 65" "--traffic 3601"
  "--date 2001-02-29" "--date 1999-12-31" "--date 2001-1-5" "--time 24:00" "--time 8:00"
  "--ident ABCDEFGHI" "--ident a{b" "--load" "--bogus" "stray" "--to-text --to-binary"
  "--to-text --seed 3" "--kind old --fleetmap unused-file"
)
for args in "${cases[@]}"; do
  # shellcheck disable=SC2086
  out=$("$oswgen" $args 2>/tmp/oswgen-bad-options.$$ </dev/null)
  code=$?
  err=$(cat /tmp/oswgen-bad-options.$$)
  if [ $code -ne 2 ] || [ -z "$err" ] || [ -n "$out" ]; then
    echo "FAIL: '$args': exit code $code, stderr '$err', ${#out} bytes on stdout"
    status=1
  fi
done
rm -f /tmp/oswgen-bad-options.$$
if [ -e unused-file ]; then
  echo "FAIL: a refused --fleetmap still wrote its file"
  rm -f unused-file
  status=1
fi
[ $status -eq 0 ] && echo "bad options: ok"
exit $status
