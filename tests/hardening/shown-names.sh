# Names that reach a message come from outside the program: a directory name or
# TMPDIR may hold escape sequences, and they must be shown, never sent to the
# terminal. (The capture's own text and the fleet-map line are end-to-end cases.)
source "$(dirname "$0")/lib.bash"

# no_controls CASE FILE: no control character but tab, CR and LF, and no C1 byte.
no_controls() {
  LC_ALL=C grep -q $'[\x01-\x08\x0b\x0c\x0e-\x1f\x7f\x80-\x9f]' "$2" && fail "$1: a control character went out raw"
}

# The program's own directory, in the missing-file line of the header.
odd_dir=$'bin\e]0;title\a\e[2J'
mkdir "$odd_dir"
cp oswlog "$odd_dir/oswlog"
"./$odd_dir/oswlog" <"$sample" >out 2>err
expect_eq "exit code" 0 "$?"
expect_eq "the missing-file line" \
  "No fleet-map file: $work/bin^[]0;title^G^[[2J/fleetmap.txt, $work/config/oswlog/fleetmap.txt, /etc/oswlog/fleetmap.txt" \
  "$(sed -n 2p out)"
no_controls "the log" out

# TMPDIR, in the message about the copy of a pipe.
cat "$sample" | TMPDIR=$'/nonexistent\e[6n' ./oswlog >out 2>err
expect_eq "exit code with no temporary file" 1 "$?"
grep -q '/nonexistent^\[\[6n to hold' err || fail "TMPDIR is not shown escaped: $(cat -A err)"
no_controls "the message" err
finish
