#!/usr/bin/env bash
# The bash completion of both programs, driven as bash drives it: the words of a
# command line in COMP_WORDS, the word being completed last.
#
# Usage: bash_completion.sh COMPLETION_DIR
set -u
export LC_ALL=C
dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch capture.osw c.txt.gz map.txt
# shellcheck source=/dev/null
source "$dir/oswlog"
# shellcheck source=/dev/null
source "$dir/oswgen"

failed=0
# complete FUNCTION EXPECTED WORD... : the sorted completions must equal EXPECTED.
complete_case() {
  local function=$1 expected=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "completing '$*': got '$got', expected '$expected'"
    failed=1
  fi
}

complete_case _oswlog "--quiet" oswlog --q
complete_case _oswlog "--fixed-columns --fleetmap= --follow" oswlog --f
complete_case _oswlog "--learn=" oswlog --l
complete_case _oswlog "--crlf" oswlog --cr
complete_case _oswlog "--raw-repeat" oswlog --raw
complete_case _oswlog "--activity --channel= --crlf --csv --echo --fixed-columns --fleetmap= --follow --help --json --learn= --message= --no-idle --offsets --quiet --radio= --raw-repeat --six-byte --talkgroup= --text --threads= --version" oswlog --
complete_case _oswlog "c.txt.gz capture.osw" oswlog c
complete_case _oswlog "c.txt.gz capture.osw map.txt" oswlog -T ""
complete_case _oswlog "--fleetmap=map.txt" oswlog --fleetmap=m
complete_case _oswlog "map.txt" oswlog --fleetmap = m
complete_case _oswlog "c.txt.gz capture.osw map.txt" oswlog --fleetmap =
complete_case _oswgen "--kind" oswgen --ki
complete_case _oswgen "900 fleet hybrid newer old vhf" oswgen --kind ""
complete_case _oswgen "hybrid" oswgen --kind = h
complete_case _oswgen "text" oswgen --format t
complete_case _oswgen "map.txt" oswgen --fleetmap m
complete_case _oswgen "" oswgen --seed ""
complete_case _oswgen "--time --to-binary --to-text --traffic" oswgen --t
exit $failed
