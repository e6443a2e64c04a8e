#!/usr/bin/env bash
# Runs one check of the follow driver on a generated capture, in a fresh folder.
#
#   bash driven.sh DRIVER OSWLOG OSWGEN CHECK [ARGS...]
set -u
driver=$1
program=$2
generator=$3
check=$4
shift 4
work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT
"$generator" --seed 7 --kind newer --words 6000 --traffic 40 >"$work/capture.osw" || exit 1
case $check in
  slow-pipe) "$driver" slow-pipe "$program" "$work/capture.osw" ;;
  grow-file) "$driver" grow-file "$program" "$work/capture.osw" "$work" "$@" ;;
  *) echo "unknown check $check"; exit 2 ;;
esac
