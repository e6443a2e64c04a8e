# The options are read before any input: the version and the usage read nothing
# from a producer that never ends. The copy of a pipe goes to $TMPDIR, and one that
# cannot be written ends the run with the reason, leaving nothing behind.
source "$(dirname "$0")/lib.bash"
reference_log

timeout 10 bash -c 'cat /dev/zero | ./oswlog -V' >out 2>err
expect_eq "-V: exit code" 0 "$?"
grep -q '^oswlog [0-9]' out || fail "-V: no version line: $(cat out)"
timeout 10 bash -c 'cat /dev/zero | ./oswlog -H' >out 2>err
expect_eq "-H: exit code" 0 "$?"
grep -q "^Usage: oswlog" out || fail "-H: no usage text on standard output"

mkdir spool
TMPDIR=$work/spool bash -c 'cat "$0" | ./oswlog' "$sample" >out 2>err
expect_eq "TMPDIR: exit code" 0 "$?"
expect_file "TMPDIR: the log" ref.out out
expect_eq "TMPDIR: nothing left behind" "" "$(ls -A spool)"

TMPDIR=$work/none bash -c 'cat "$0" | ./oswlog' "$sample" >out 2>err
expect_eq "TMPDIR missing: exit code" 1 "$?"
expect_eq "TMPDIR missing: message" \
  "oswlog: cannot make a temporary file in $work/none to hold standard input: No such file or directory"$'' "$(cat err)"
expect_eq "TMPDIR missing: no log" "" "$(cat out)"

(
  trap '' XFSZ
  ulimit -f 64
  cat "$sample" | TMPDIR=$work/spool ./oswlog
) >out 2>err
expect_eq "spool full: exit code" 1 "$?"
expect_eq "spool full: message" \
  $'oswlog: cannot copy standard input into a temporary file: File too large' "$(cat err)"
expect_eq "spool full: no log" "" "$(cat out)"
expect_eq "spool full: nothing left behind" "" "$(ls -A spool)"
finish
