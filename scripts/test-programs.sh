#!/usr/bin/env bash
# Prints, one per line, the build targets that run the tests of BUILD_DIR
# (those matching -R REGEX): a test is run by the program of its own name,
# where it has one (a script test has none and needs nothing built).
#
#   scripts/test-programs.sh BUILD_DIR [-R REGEX]
#
# Exits 2 when no test matches.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?usage: scripts/test-programs.sh BUILD_DIR [-R REGEX]}"
shift
select=()
if [[ "${1:-}" == "-R" && -n "${2:-}" ]]; then
  select=(-R "$2")
  shift 2
fi
if [[ $# -gt 0 ]]; then
  echo "usage: scripts/test-programs.sh BUILD_DIR [-R REGEX]" >&2
  exit 2
fi
cd "$build"
mapfile -t tests < <(ctest -N "${select[@]}" | sed -n 's/^ *Test *#[0-9]*: *\([A-Za-z0-9_.-]*\)$/\1/p')
if [[ ${#tests[@]} -eq 0 ]]; then
  echo "no test matches ${select[*]}" >&2
  exit 2
fi
# The build's targets, whatever generator wrote it and whether or not they are
# built yet, from CMake's file API: a build that was configured without the
# query is configured once more with it.
query=.cmake/api/v1/query/codemodel-v2
reply=.cmake/api/v1/reply
if [[ ! -e "$query" ]] || ! compgen -G "$reply/index-*.json" >/dev/null; then
  mkdir -p "$(dirname "$query")"
  touch "$query"
  cmake . >/dev/null
fi
# The targets looked up in a table, not through a pipeline: a reader that stops
# at its first match must never make a program count as missing.
declare -A known=()
while IFS= read -r target; do
  known["$target"]=1
done < <(cmake -DREPLY_DIR="$PWD/$reply" -P "$here/build-targets.cmake" | sed -n 's/^-- //p')
for t in "${tests[@]}"; do
  if [[ -n "${known[$t]:-}" ]]; then printf '%s\n' "$t"; fi
done
