# Standard output appended to the capture itself would make the program read its
# own log until the disk is full. It refuses before reading or writing anything.
source "$(dirname "$0")/lib.bash"
cp "$sample" capture.osw
timeout 20 ./oswlog <capture.osw >>capture.osw 2>err
expect_eq "appended: exit code" 1 "$?"
expect_eq "appended: message" \
  $'oswlog: standard output is the capture file itself; nothing was read or written' "$(cat err)"
expect_file "appended: the capture is untouched" "$sample" capture.osw

timeout 20 ./oswlog <capture.osw 1<>capture.osw 2>err
expect_eq "opened for reading and writing: exit code" 1 "$?"
expect_file "opened for reading and writing: the capture is untouched" "$sample" capture.osw

# One device on both sides is no file to protect.
./oswlog </dev/null >/dev/null 2>err
expect_eq "/dev/null on both sides: exit code" 0 "$?"
finish
