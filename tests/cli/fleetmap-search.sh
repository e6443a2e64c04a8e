# Where the fleet map is found: --fleetmap=FILE, then $OSWLOG_FLEETMAP, then
# fleetmap.txt beside the program, then $XDG_CONFIG_HOME/oswlog (or ~/.config/oswlog
# when it is unset or empty), then /etc/oswlog. Each place holds a different map for
# the system, so the header tells which one was read.
source "$(dirname "$0")/lib.bash"
# A system-ID word for system 2A5C and the words the first pass needs after it.
printf 'I 308 2A5C\nI 30B 2A10\nI 2F8 0000\nI 2F8 0000\n' >words.txt
if [ -e /etc/oswlog/fleetmap.txt ]; then
  echo "skipped: /etc/oswlog/fleetmap.txt exists on this machine and would answer for the last place"
  exit 77
fi

mkdir -p given named config/oswlog home/.config/oswlog
printf '2A5C B0=A\n' >given/map.txt
printf '2A5C B1=A\n' >named/map.txt
printf '2A5C B2=A\n' >bin/fleetmap.txt
printf '2A5C B3=A\n' >config/oswlog/fleetmap.txt
printf '2A5C B4=A\n' >home/.config/oswlog/fleetmap.txt

# check WHAT FILE DEFINITION [ENV...]: a run with the environment given reads FILE
# and loads DEFINITION from it.
check() {
  local what=$1 file=$2 definition=$3
  shift 3
  env "$@" bin/oswlog -T <words.txt >out 2>err
  expect_eq "$what: exit code" 0 "$?"
  expect_eq "$what: the file named" "Fleet-map file: $file" "$(sed -n 3p out)"
  expect_eq "$what: the map loaded" "Fleet map \"$definition\" loaded for system 2A5C, no known-channel list" \
    "$(sed -n 4p out)"
}

env OSWLOG_FLEETMAP="$work/named/map.txt" bin/oswlog -T --fleetmap="$work/given/map.txt" <words.txt >out 2>err
expect_eq "--fleetmap over OSWLOG_FLEETMAP" "Fleet-map file: $work/given/map.txt" "$(sed -n 3p out)"
check "OSWLOG_FLEETMAP over the program's folder" "$work/named/map.txt" B1=A OSWLOG_FLEETMAP="$work/named/map.txt"
check "the program's folder over XDG_CONFIG_HOME" "$work/bin/fleetmap.txt" B2=A OSWLOG_FLEETMAP=
rm bin/fleetmap.txt
check "XDG_CONFIG_HOME over ~/.config" "$work/config/oswlog/fleetmap.txt" B3=A
check "~/.config when XDG_CONFIG_HOME is empty" "$work/home/.config/oswlog/fleetmap.txt" B4=A XDG_CONFIG_HOME=
check "~/.config when XDG_CONFIG_HOME is unset" "$work/home/.config/oswlog/fleetmap.txt" B4=A -u XDG_CONFIG_HOME
rm home/.config/oswlog/fleetmap.txt config/oswlog/fleetmap.txt
env -u XDG_CONFIG_HOME bin/oswlog -T <words.txt >out 2>err
expect_eq "none found: the places looked in" \
  "No fleet-map file: $work/bin/fleetmap.txt, $work/home/.config/oswlog/fleetmap.txt, /etc/oswlog/fleetmap.txt" \
  "$(sed -n 3p out)"

# A file that is there but cannot be read ends the search with its reason.
mkdir config/oswlog/fleetmap.txt
bin/oswlog -T <words.txt >out 2>err
expect_eq "a folder in the user's place" \
  "No fleet-map file: $work/config/oswlog/fleetmap.txt (Not a regular file)" "$(sed -n 3p out)"
rmdir config/oswlog/fleetmap.txt

# A given file that cannot be read is a misuse: nothing is read.
timeout 10 bash -c 'cat /dev/zero | bin/oswlog --fleetmap=missing.txt' >out 2>err
expect_eq "--fleetmap missing: exit code" 2 "$?"
expect_eq "--fleetmap missing: message" "oswlog: missing.txt: No such file or directory" "$(cat err)"
expect_eq "--fleetmap missing: nothing written" "" "$(cat out)"

# A matching line is read whole: known channels past column 1023 are not lost, and
# a line longer than 64 KiB is reported and passed over.
{
  printf '%070000s\n' '' | tr ' ' 'x'
  printf '2A5C B0=A #'
  printf '%1100s' ''
  printf '5,17\n'
} >long.txt
bin/oswlog -T --fleetmap=long.txt <words.txt >out 2>err
expect_eq "long line: every known channel" \
  'Fleet map "B0=A" loaded for system 2A5C, 2 known channels' "$(sed -n 4p out)"
expect_eq "longer than 64 KiB: reported" "oswlog: long.txt, line 1: longer than 65536 bytes, skipped" "$(head -n 1 err)"

# A definition error names the file, the line and the token, on standard error too.
printf '# comment\n2A5C B0=A B9=A\n' >bad.txt
bin/oswlog -T --fleetmap=bad.txt <words.txt >out 2>err
expect_eq "definition error: exit code" 1 "$?"
expect_eq "definition error: in the log" "Fleet-map error in bad.txt, line 2, token 2: bad block (B0 to B7)" \
  "$(tail -n 1 out)"
expect_eq "definition error: on standard error" \
  "oswlog: Fleet-map error in bad.txt, line 2, token 2: bad block (B0 to B7)" "$(cat err)"
finish
