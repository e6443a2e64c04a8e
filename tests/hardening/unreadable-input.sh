# Input that cannot be read must not be logged as an empty capture: a directory and
# a read error (EIO) end the run with the reason and exit code 1.
source "$(dirname "$0")/lib.bash"
./oswlog <. >out 2>err
expect_eq "directory: exit code" 1 "$?"
expect_eq "directory: message" $'oswlog: cannot read the capture: Is a directory' "$(cat err)"
expect_eq "directory: nothing written" "" "$(cat out)"

# The memory file of a process fails its reads at offset 0, where nothing is mapped.
sleep 30 &
sleeper=$!
for _ in $(seq 50); do
  [ "$(readlink "/proc/$sleeper/exe")" == "$(command -v sleep | xargs readlink -f)" ] && break
  sleep 0.05
done
if ! exec 3<"/proc/$sleeper/mem"; then
  kill "$sleeper"
  echo "skipped the read error: /proc/PID/mem cannot be opened here"
  finish
fi
./oswlog <&3 >out 2>err
code=$?
exec 3<&-
kill "$sleeper"
expect_eq "read error: exit code" 1 "$code"
expect_eq "read error: message" $'oswlog: cannot read the capture: Input/output error' "$(cat err)"
finish
