# A standard input that another program has already read from: both passes read
# the same bytes, from where it stood, and the offsets of -O are the file's.
source "$(dirname "$0")/lib.bash"
tail -c +5 "$sample" >cut.osw
./oswlog <cut.osw >ref.out 2>ref.err
{
  dd bs=4 count=1 of=/dev/null 2>/dev/null
  ./oswlog >out 2>err
} <"$sample"
expect_eq "exit code" 0 "$?"
expect_file "the log of the bytes after the first record" ref.out out
expect_file "the statistics" ref.err err

# Three 308+310 pairs with four idle words after each, after 12 bytes that another
# program read: the pairs' words stand at 8, 32 and 56 of the capture, so at 20, 44
# and 68 of the file.
{
  printf 'twelve bytes'
  for _ in 1 2 3; do
    printf '\x00\xc2\x5c\x2a\x00\xc4\x01\x00'
    printf '\x00\xbe\x7f\x1f%.0s' 1 2 3 4
  done
} >offset.osw
{
  dd bs=12 count=1 of=/dev/null 2>/dev/null
  ./oswlog -O >out 2>err
} <offset.osw
expect_eq "-O: offsets of the file" "20 44 68" "$(grep '^Offset' out | sed 's/.*: //' | tr -d '\r' | paste -sd ' ')"
tail -c +13 offset.osw >offset-cut.osw
./oswlog <offset-cut.osw >ref.out 2>ref.err
{
  dd bs=12 count=1 of=/dev/null 2>/dev/null
  ./oswlog >out 2>err
} <offset.osw
expect_file "-O fixture: the log of the bytes after the first 12" ref.out out
finish
