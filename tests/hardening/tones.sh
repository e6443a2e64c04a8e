# Where no speaker can sound, a tone must not wait: the sample's pre-scan used to
# wait 2 s for its tone, and every channel alert 20 ms.
source "$(dirname "$0")/lib.bash"
for device in /dev/input/event*; do
  if [ -w "$device" ]; then
    echo "skipped: $device is writable, so a tone may really sound here"
    exit 77
  fi
done
# One known channel: every other channel of the sample raises an alert and a tone.
printf '2A5C B0=A,B1=D,B2=D,B3=K,B4=C,B5=J,B6=M #374\n' >fleetmap.txt
start=$(date +%s%N)
timeout 20 ./oswlog <"$sample" >out 2>err
code=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
expect_eq "exit code" 0 "$code"
alerts=$(grep -c 'not in the known' out)
[ "$alerts" -ge 100 ] || fail "expected at least 100 channel alerts, got $alerts"
[ "$elapsed_ms" -lt 1500 ] || fail "$alerts alerts and the pre-scan's tone took $elapsed_ms ms"
finish
