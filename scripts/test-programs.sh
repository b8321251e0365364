#!/usr/bin/env bash
# Prints, one per line, the build targets that run the tests of BUILD_DIR
# (those matching -R REGEX): a test is run by the program of its own name,
# where it has one (a script test has none and needs nothing built).
#
#   scripts/test-programs.sh BUILD_DIR [-R REGEX]
#
# Exits 2 when no test matches.
set -euo pipefail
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
# The targets looked up in a table, not through a pipeline: a reader that stops
# at its first match must never make a program count as missing.
declare -A known=()
while IFS= read -r target; do
  known["$target"]=1
done < <(cmake --build . --target help | sed -n 's/^\([A-Za-z0-9_.-]*\): .*/\1/p')
for t in "${tests[@]}"; do
  if [[ -n "${known[$t]:-}" ]]; then printf '%s\n' "$t"; fi
done
