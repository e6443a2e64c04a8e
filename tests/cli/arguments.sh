# Capture files on the command line: a file named gives the bytes that the same
# file on standard input gives; several files give one run each, in order, each
# after a line naming it; - is standard input; a file name is never searched for
# switches; a file that cannot be opened is reported and the others still run.
source "$(dirname "$0")/lib.bash"
printf '308 G 2A5C\n30B G 2BC2\n1C2 G 2A50\n' >words.txt
bin/oswlog <"$sample" >ref.out 2>ref.err
bin/oswlog -T <words.txt >words.out 2>words.err

bin/oswlog "$sample" >out 2>err
expect_eq "file argument: exit code" 0 "$?"
expect_file "file argument: the log" ref.out out
expect_file "file argument: standard error" ref.err err
bin/oswlog -T words.txt >out 2>err
expect_file "text file argument: the log" words.out out

# Spellings of switches in a name change nothing: the file is read as 4-byte records.
cp "$sample" ./capture-T-6-A-Q-H-V.osw
bin/oswlog ./capture-T-6-A-Q-H-V.osw >out 2>err
expect_file "switches in the name: the log" ref.out out
expect_file "switches in the name: standard error" ref.err err
# After --, an argument that begins with - is a file too.
cp "$sample" ./-T
bin/oswlog -- -T >out 2>err
expect_file "file -T after --: the log" ref.out out

# Two files, then - for standard input: three runs, each named.
bin/oswlog -T words.txt - words.txt <words.txt >out 2>err
expect_eq "three runs: exit code" 0 "$?"
{
  echo "==> words.txt <=="
  cat words.out
  echo
  echo "==> standard input <=="
  cat words.out
  echo
  echo "==> words.txt <=="
  cat words.out
} >expected
expect_file "three runs: the logs" expected out
expect_eq "three runs: one statistics line each" 3 "$(grep -c "OSW's" err)"

# A file that cannot be opened, a directory and standard output's own file are
# reported; the other runs go on, and the exit code tells.
cp words.txt own.txt
mkdir folder
bin/oswlog -T missing.txt folder words.txt >>own.txt 2>err
expect_eq "unopenable files: exit code" 1 "$?"
expect_eq "unopenable files: messages" "oswlog: missing.txt: No such file or directory
oswlog: folder: Is a directory" "$(grep -v "OSW's" err)"
bin/oswlog -T own.txt >>own.txt 2>err
expect_eq "standard output's own file: exit code" 1 "$?"
expect_eq "standard output's own file: message" \
  "oswlog: own.txt: standard output is this capture file itself; it was not read" "$(cat err)"

# A pipe named as a file is copied and read twice like piped standard input.
bin/oswlog <(cat "$sample") >out 2>err
expect_file "pipe as a file argument: the log" ref.out out

# Only a terminal is no capture: /dev/null is an empty one.
bin/oswlog </dev/null >out 2>err
expect_eq "/dev/null: exit code" 0 "$?"
grep -q '^No system ID found in the capture$' out || fail "/dev/null: not read as an empty capture"
finish
