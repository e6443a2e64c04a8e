# A closed standard output or error must not hand its number to the copy of a
# piped capture: the log and the bells would be written into the capture being
# read. A log written to a closed standard output fails as any lost write does.
source "$(dirname "$0")/lib.bash"
reference_log
{
  cat ref.err
  printf 'oswlog: the log could not be written completely to standard output\n'
} >expected.err

cat "$sample" | ./oswlog >&- 2>err
expect_eq "closed standard output: exit code" 1 "$?"
expect_file "closed standard output: the statistics of the whole capture, then the lost log" expected.err err

cat "$sample" | ./oswlog 2>&- >out
expect_eq "closed standard error: exit code" 0 "$?"
expect_file "closed standard error: the log" ref.out out

./oswlog <&- >out 2>err
expect_eq "closed standard input: exit code" 1 "$?"
expect_eq "closed standard input: message" $'oswlog: cannot read the capture: Bad file descriptor' "$(cat err)"
expect_eq "closed standard input: no log" "" "$(cat out)"
finish
