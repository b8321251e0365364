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
# query is configured once more with it. Runs at the same time take turns: a
# second configure would remove the reply the first is reading.
query=.cmake/api/v1/query/codemodel-v2
reply=.cmake/api/v1/reply
have_reply() { [[ -e "$query" ]] && compgen -G "$reply/index-*.json" >/dev/null; }
if ! have_reply; then
  if ! mkdir -p "$(dirname "$query")" 2>/dev/null || ! { exec 9>>.cmake/test-programs.lock; } 2>/dev/null; then
    echo "cannot write CMake's file-API query into $PWD: configure the build once where it can be written" >&2
    exit 1
  fi
  flock 9
  if ! have_reply; then
    touch "$query"
    cmake . >/dev/null
  fi
  flock -u 9
fi
# The targets looked up in a table, not through a pipeline: a reader that stops
# at its first match must never make a program count as missing. A reply that
# cannot be read fails the run instead of naming no program.
listing="$(cmake -DREPLY_DIR="$PWD/$reply" -P "$here/build-targets.cmake")"
declare -A known=()
while IFS= read -r target; do
  known["$target"]=1
done < <(sed -n 's/^-- //p' <<<"$listing")
for t in "${tests[@]}"; do
  if [[ -n "${known[$t]:-}" ]]; then printf '%s\n' "$t"; fi
done
