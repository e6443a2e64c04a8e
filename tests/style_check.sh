#!/usr/bin/env bash
# Mechanical rules of the code, checked on every test run:
#   - no tab and no trailing blank in the sources of src/ tests/ tools/ bench/ fuzz/
#   - only src/platform/ includes POSIX headers, makes POSIX calls or sees errno
#   - only the output layer (src/platform/) writes: no printf, puts, fwrite, write(),
#     std::cout and the like elsewhere in src/
# Each offending line is shown as file:line: text.
#
# Usage: style_check.sh SOURCE_ROOT
set -u
root=$(cd "$1" && pwd)
cd "$root" || exit 1
failed=0

# Sources: code, scripts and build files; test fixtures and fuzz corpora are data.
sources() {
  find src tests tools bench fuzz -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name 'CMakeLists.txt' \) -print
  [ -f bench/run ] && echo bench/run
}
# The program's code outside the platform layer.
program_code() {
  find src -type f \( -name '*.cpp' -o -name '*.h' \) -not -path 'src/platform/*' -print
}

# Prints the lines of the listed files that match the pattern, and fails if any does.
forbid() {
  local what=$1 pattern=$2
  shift 2
  local found
  found=$(grep -nHE -- "$pattern" "$@" 2>/dev/null)
  if [ -n "$found" ]; then
    echo "$what:"
    echo "$found"
    failed=1
  fi
}

mapfile -t all < <(sources | sort)
mapfile -t code < <(program_code | sort)
if [ "${#all[@]}" -eq 0 ] || [ "${#code[@]}" -eq 0 ]; then
  echo "style_check: no sources found under $root"
  exit 1
fi

forbid "tab characters" $'\t' "${all[@]}"
forbid "trailing blanks" '[[:space:]]$' "${all[@]}"

posix_headers='#[[:space:]]*include[[:space:]]*<(unistd|fcntl|errno|cerrno|signal|csignal|termios|dirent|poll|pthread|dlfcn|spawn|sys/[a-z_]+)\.?h?>'
forbid "POSIX headers outside src/platform/" "$posix_headers" "${code[@]}"
posix_calls='(^|[^_[:alnum:]])(open|close|read|lseek|fstat|stat|isatty|ioctl|mkstemp|unlink|dup2?|fcntl|mmap|getenv|readlink|_exit|exit|abort)[[:space:]]*\(|(^|[^_[:alnum:]])errno([^_[:alnum:]]|$)'
forbid "POSIX calls outside src/platform/" "$posix_calls" "${code[@]}"

direct_writes='(^|[^_[:alnum:]])(printf|fprintf|vprintf|puts|fputs|putchar|putc|fputc|fwrite|write|perror)[[:space:]]*\(|std::(cout|cerr|clog)|#[[:space:]]*include[[:space:]]*<(cstdio|stdio\.h|iostream|ostream|fstream)>'
forbid "writes outside the output layer" "$direct_writes" "${code[@]}"

exit $failed
