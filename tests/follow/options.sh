# The options of a follow on the command line: --learn=N takes a number of records
# from 1 to 10000000, --follow takes one capture, and a misuse stops before anything
# is read. A named capture is followed like standard input, and the usage lists both.
#
#   bash options.sh PROGRAM SOURCE_DIR
source "$(dirname "$0")/../cli/lib.bash"

for args in "--follow --learn=0" "--follow --learn=10000001" "--follow --learn=12x" "--follow --learn=" \
  "--follow --learn" "--follow=1" "--follow - -" "--follow a.osw b.osw"; do
  # shellcheck disable=SC2086
  timeout 10 bash -c 'cat /dev/zero | bin/oswlog $0' "$args" >out 2>err
  expect_eq "$args: exit code" 2 "$?"
  expect_eq "$args: nothing on standard output" "" "$(cat out)"
  expect_eq "$args: the hint" "Try 'oswlog --help'." "$(sed -n 2p err)"
done
expect_eq "--learn=0: message" \
  "oswlog: option '--learn' needs a number of records from 1 to 10000000: --learn=N" \
  "$(bin/oswlog --follow --learn=0 2>&1 | head -n 1)"
expect_eq "two captures: message" "oswlog: option '--follow' follows one capture, and more are named" \
  "$(bin/oswlog --follow a.osw b.osw 2>&1 | head -n 1)"

# The largest window is taken, and a named pipe is read like standard input (the
# sample is longer than the default window: a larger one holds it whole).
bin/oswlog <"$sample" >whole.out 2>whole.err
bin/oswlog --follow --learn=10000000 - < <(cat "$sample") >piped.out 2>piped.err
expect_eq "--learn=10000000: exit code" 0 "$?"
expect_file "--learn=10000000: the log" whole.out piped.out
expect_file "--learn=10000000: the errors" whole.err piped.err
bin/oswlog --follow --learn=100000 <(cat "$sample") >named.out 2>named.err
expect_eq "a named pipe: exit code" 0 "$?"
expect_file "a named pipe: the log" whole.out named.out

bin/oswlog --help >usage
for option in --follow --learn=N; do
  grep -q -e "$option" usage || fail "usage: $option is missing"
done
finish
