# With the program's file deleted while it runs, its directory cannot be found. The
# fleet map must then not be sought in the current directory, where anyone may
# have put one.
source "$(dirname "$0")/lib.bash"
mkdir bin elsewhere
mv oswlog bin/oswlog
printf '2A5C B0=A\n' >elsewhere/fleetmap.txt
cd elsewhere || exit 1
# The capture arrives late, so the program is running when its file goes.
(
  sleep 1
  cat "$sample"
) | ../bin/oswlog >out 2>err &
runner=$!
for _ in $(seq 100); do
  [ -e "/proc/$runner/exe" ] && [ "$(readlink "/proc/$runner/exe")" == "$work/bin/oswlog" ] && break
  sleep 0.01
done
rm ../bin/oswlog
wait "$runner"
expect_eq "exit code" 0 "$?"
expect_eq "the header" \
  "No fleet-map file: fleetmap.txt (the program's own directory is unknown), $work/config/oswlog/fleetmap.txt, /etc/oswlog/fleetmap.txt" \
  "$(sed -n 2p out)"
grep -q 'Fleet map "' out && fail "a fleet map was loaded from the current directory"
finish
