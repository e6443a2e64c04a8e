# An interrupted run writes out the lines it has produced, whole, and ends with the
# signal's own exit status. The log is read through a FIFO that the check stops
# reading, so the program is mid-run, waiting on a full pipe, when the signal comes.
source "$(dirname "$0")/lib.bash"
for _ in 1 2 3 4 5; do cat "$sample"; done >big.osw
./oswlog <big.osw >whole.out 2>/dev/null
whole_size=$(wc -c <whole.out)

for signal in TERM HUP; do
  rm -f log.fifo
  mkfifo log.fifo
  ./oswlog <big.osw >log.fifo 2>err &
  runner=$!
  exec 3<log.fifo
  dd bs=1000 count=200 iflag=fullblock <&3 >part1 2>/dev/null
  sleep 0.2
  kill -"$signal" "$runner"
  cat <&3 >part2
  wait "$runner"
  code=$?
  exec 3<&-
  cat part1 part2 >got
  size=$(wc -c <got)
  expect_eq "SIG$signal: exit status" $((128 + $(kill -l "$signal"))) "$code"
  [ "$size" -lt "$whole_size" ] || fail "SIG$signal: the run was not interrupted"
  cmp -s -n "$size" got whole.out || fail "SIG$signal: the lines written differ from the log's start"
  expect_eq "SIG$signal: the log ends at a line end" '\n' "$(tail -c 1 got | od -An -c | tr -d ' ')"
done

# A reader that goes away ends the run at once by SIGPIPE, as for any filter, also
# when the write that meets the closed pipe is one of a long log's full buffers.
./oswlog <big.osw 2>/dev/null | head -c 1000 >/dev/null
statuses=("${PIPESTATUS[@]}")
expect_eq "closed pipe: exit status" $((128 + $(kill -l PIPE))) "${statuses[0]}"
finish
