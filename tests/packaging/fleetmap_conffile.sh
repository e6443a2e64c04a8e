#!/usr/bin/env bash
# The fleet-map file the package installs in /etc/oswlog must load as the sample's own
# map: its comment lines define nothing and its one line is the sample system's. The
# sample capture is decoded with each file in turn in the same place beside a copy of
# the program, and the two logs must be the same bytes.
#
# Usage: fleetmap_conffile.sh PROGRAM SOURCE_DIR
set -u
program=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/oswlog"
mkdir -p "$work/home" "$work/config"
run() {
  (cd "$work" && env -u OSWLOG_FLEETMAP HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    ./oswlog <"$source_dir/samples/sample.osw" >"$1.out" 2>"$1.err"; echo $? >"$1.code")
}
cp "$source_dir/samples/fleetmap.txt" "$work/fleetmap.txt"
run "$work/sample"
cp "$source_dir/packaging/fleetmap.txt" "$work/fleetmap.txt"
run "$work/conffile"

status=0
if ! grep -q 'B0=A,B1=D,B2=D,B3=K,B4=C,B5=J,B6=M' "$work/sample.out"; then
  echo "the sample's own fleet map did not load:"
  head -n 6 "$work/sample.out"
  status=1
fi
for part in out err code; do
  if ! cmp -s "$work/sample.$part" "$work/conffile.$part"; then
    echo "with packaging/fleetmap.txt, standard $part differs from the sample map's:"
    diff "$work/sample.$part" "$work/conffile.$part" | head -n 20
    status=1
  fi
done
exit $status
