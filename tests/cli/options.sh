# The options: classic switches inside an argument, long options matched whole,
# the usage and version, misused options, and the line ends.
source "$(dirname "$0")/lib.bash"
printf '308 G 2A5C\n30B G 2BC2\n1C2 G 2A50\n' >words.txt

# Classic switches anywhere in an argument, in either case; long names the same.
bin/oswlog -T -Q <words.txt >classic.out 2>classic.err
bin/oswlog -t-q <words.txt >out 2>err
expect_file "-t-q" classic.out out
bin/oswlog --text --quiet <words.txt >out 2>err
expect_file "--text --quiet" classic.out out
bin/oswlog -T -Z -Q <words.txt >out 2>err
expect_eq "-Z: exit code" 0 "$?"
expect_file "-Z: the log" classic.out out
expect_eq "-Z: message" "oswlog: unknown option '-Z' ignored" "$(head -n 1 err)"

# An unknown or misused long option stops before anything is read: a producer that
# never ends does not hold the program up.
for args in "--verbose" "--quiet=1" "--fleetmap" "--fleetmap=" "--tex"; do
  timeout 10 bash -c 'cat /dev/zero | bin/oswlog $0' "$args" >out 2>err
  expect_eq "$args: exit code" 2 "$?"
  expect_eq "$args: nothing on standard output" "" "$(cat out)"
  expect_eq "$args: the hint" "Try 'oswlog --help'." "$(sed -n 2p err)"
done
expect_eq "--verbose: message" "oswlog: unknown option '--verbose'" "$(bin/oswlog --verbose 2>&1 | head -n 1)"

# The usage asked for: standard output, exit code 0, within 80 columns, every option.
timeout 10 bash -c 'cat /dev/zero | bin/oswlog --help' >usage 2>err
expect_eq "--help: exit code" 0 "$?"
expect_eq "--help: standard error" "" "$(cat err)"
bin/oswlog -h >out 2>&1
expect_file "-h: the same usage" usage out
awk 'length($0) > 80 { print "line " NR " is " length($0) " columns" }' usage >wide
expect_eq "usage: within 80 columns" "" "$(cat wide)"
for option in -Q --quiet -6 --six-byte -T --text -A --fixed-columns -O --offsets -RAW10 --raw-repeat \
  -ECHO --echo --fleetmap=FILE --crlf -H --help -V --version OSWLOG_FLEETMAP XDG_CONFIG_HOME; do
  grep -q -e "$option" usage || fail "usage: $option is missing"
done
# Shown because standard input is a terminal: standard error, exit code 2.
if script -qec "bin/oswlog >term.out 2>term.err" /dev/null >/dev/null 2>&1 || [ -f term.err ]; then
  expect_eq "terminal: exit code" 2 "$(script -qec 'bin/oswlog >/dev/null 2>&1; echo $?' /dev/null | tr -d '\r')"
  expect_file "terminal: the usage on standard error" usage term.err
  expect_eq "terminal: standard output" "" "$(cat term.out)"
else
  echo "skipped the terminal: script(1) cannot make one here"
fi

# The version.
timeout 10 bash -c 'cat /dev/zero | bin/oswlog -V' >out 2>err
expect_eq "-V: exit code" 0 "$?"
grep -qx 'oswlog [0-9][0-9.]*' out || fail "-V: no version line: $(cat out)"
bin/oswlog --version >out2
expect_file "--version" out out2

# LF by default, CR LF with --crlf, for the log, the messages and the statistics.
bin/oswlog -T -Z <words.txt >lf.out 2>lf.err
bin/oswlog -T -Z --crlf <words.txt >crlf.out 2>crlf.err
expect_eq "LF: no CR in the log" 0 "$(tr -cd '\r' <lf.out | wc -c)"
expect_eq "LF: no CR in the messages" 0 "$(tr -cd '\r' <lf.err | wc -c)"
expect_eq "CR LF: every line of the log" "$(wc -l <crlf.out)" "$(grep -c $'\r$' crlf.out)"
expect_eq "CR LF: every line of the messages" "$(wc -l <crlf.err)" "$(grep -c $'\r$' crlf.err)"
tr -d '\r' <crlf.out >stripped
expect_file "CR LF: the same lines" lf.out stripped
expect_eq "CR LF: the version" 'oswlog 1.0.0\r\n' "$(bin/oswlog --crlf -V | od -An -c | tr -d ' \n' | sed 's/^.*1\.0\.0/oswlog 1.0.0/')"
bin/oswlog --crlf --help | tr -d '\r' >stripped
expect_file "CR LF: the usage" usage stripped
finish
