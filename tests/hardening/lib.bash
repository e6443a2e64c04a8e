# Shared by the checks in this folder: each runs a copy of the built program in a
# fresh folder (no fleet map beside it unless the check puts one there) and meets
# it with a hostile environment: closed descriptors, odd files, signals.
#
#   bash CHECK.sh PROGRAM SOURCE_DIR
#
# A check that cannot run here exits with 77, which CTest reports as skipped.
set -u
program=$1
source_dir=$2
sample=$source_dir/samples/sample.osw
work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/oswlog"
# The user's environment must not choose a fleet map for the checks.
unset OSWLOG_FLEETMAP
export HOME=$work/home XDG_CONFIG_HOME=$work/config
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_eq CASE EXPECTED ACTUAL
expect_eq() {
  [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}

# expect_file CASE EXPECTED_FILE ACTUAL_FILE: byte for byte
expect_file() {
  cmp -s "$2" "$3" || fail "$1: $3 differs from $2"
}

# The log of the sample read from a file, as reference.
reference_log() {
  ./oswlog <"$sample" >ref.out 2>ref.err
}

finish() {
  [ "$failures" -eq 0 ] || exit 1
  exit 0
}
