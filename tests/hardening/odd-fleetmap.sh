# Odd files where the fleet map should be: a FIFO must not block the run, a link to
# a device must not be read forever, and each is reported with its reason. A long
# line is one line, and a large file is read in blocks.
source "$(dirname "$0")/lib.bash"
reference_log
header() { sed -n 2p out; }
# The line after the one that names the file read.
loaded_line() { sed -n 3p out; }

run_with_map() {
  timeout 20 ./oswlog <"$sample" >out 2>err
}

mkfifo fleetmap.txt
run_with_map
expect_eq "FIFO: exit code" 0 "$?"
expect_eq "FIFO: reason" "No fleet-map file: $work/fleetmap.txt (Not a regular file)" "$(header)"
rm fleetmap.txt

ln -s /dev/zero fleetmap.txt
run_with_map
expect_eq "link to /dev/zero: exit code" 0 "$?"
expect_eq "link to /dev/zero: reason" "No fleet-map file: $work/fleetmap.txt (Not a regular file)" "$(header)"
rm fleetmap.txt

mkdir fleetmap.txt
run_with_map
expect_eq "directory: reason" "No fleet-map file: $work/fleetmap.txt (Not a regular file)" "$(header)"
rmdir fleetmap.txt

ln -s fleetmap.txt fleetmap.txt
run_with_map
expect_eq "link loop: reason" "No fleet-map file: $work/fleetmap.txt (Too many levels of symbolic links)" "$(header)"
rm fleetmap.txt

if [ "$(id -u)" -ne 0 ]; then
  printf '2A5C B0=A\n' >fleetmap.txt
  chmod 0 fleetmap.txt
  run_with_map
  expect_eq "unreadable: reason" "No fleet-map file: $work/fleetmap.txt (Permission denied)" "$(header)"
  rm -f fleetmap.txt
else
  echo "skipped the unreadable file: running as root, who may read anything"
fi

# Text inside a long line, where a line cut at 1023 characters used to start anew.
{
  printf '%1023s' '' | tr ' ' x
  printf '2A5C B0=Q\n'
  printf '2A5C B0=A\n'
} >fleetmap.txt
run_with_map
expect_eq "long line: the file is named" "Fleet-map file: $work/fleetmap.txt" "$(header)"
expect_eq "long line: the real line is loaded" 'Fleet map "B0=A" loaded for system 2A5C, no known-channel list' "$(loaded_line)"

# 100 MB of other systems' lines before the system's own: read in blocks, not byte
# by byte (that took 101 s).
{
  yes 'FFFF B0=A' | head -c 100000000
  printf '\n2A5C B0=A\n'
} >fleetmap.txt
start=$(date +%s%N)
run_with_map
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
expect_eq "100 MB map: the system's line is found" 'Fleet map "B0=A" loaded for system 2A5C, no known-channel list' "$(loaded_line)"
limit_ms=$((5000 * ${OSWLOG_TIME_FACTOR:-1}))
[ "$elapsed_ms" -lt "$limit_ms" ] || fail "100 MB map: took $elapsed_ms ms (limit $limit_ms ms)"
finish
