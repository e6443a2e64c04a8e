# Shared by the checks in this folder: each runs a copy of the built program in a
# fresh folder, as a user would run it from the shell, with an environment that
# chooses no fleet map unless the check sets one.
#
#   bash CHECK.sh PROGRAM SOURCE_DIR
set -u
program=$1
source_dir=$2
sample=$source_dir/samples/sample.osw
work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home" "$work/config"
cp "$program" "$work/bin/oswlog"
cd "$work" || exit 1
unset OSWLOG_FLEETMAP
export HOME=$work/home XDG_CONFIG_HOME=$work/config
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

finish() {
  [ "$failures" -eq 0 ] || exit 1
  exit 0
}
