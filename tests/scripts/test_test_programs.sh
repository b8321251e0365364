#!/usr/bin/env bash
# The programs scripts/test-programs.sh names for a build are exactly the
# test programs of the build, every time it is asked (twenty times over, as a
# filter that dropped one now and then once did), for all tests and for a
# selection; a selection that matches nothing is refused. The build may be
# partial (a Makefiles build of some targets): a program built must be named,
# one not built yet may be, a script test never. The same for a small project
# configured by each generator at hand and built by none, also when several
# runs ask at once.
#
# The build itself is only read: every ctest run writes its log into the
# folder it runs in (Testing/Temporary), which in the build is the log of the
# suite running this test, so ctest and the script work on a copy of the
# build's test listing and file-API reply.
set -euo pipefail
script="$1"
build="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The script run with the arguments given; a run that fails says so, with
# what it printed, instead of ending the test without a word.
run_script() {
  local status=0
  bash "$script" "$@" >"$tmp/script.out" 2>"$tmp/script.err" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "FAIL: scripts/test-programs.sh $* exited $status:" >&2
    cat "$tmp/script.err" >&2
    exit 1
  fi
  cat "$tmp/script.out"
}
configure() { # source, build folder, generator
  if ! cmake -S "$1" -B "$2" -G "$3" >"$tmp/configure.log" 2>&1; then
    echo "FAIL: configuring $1 with $3 failed:" >&2
    cat "$tmp/configure.log" >&2
    exit 1
  fi
}

# A build configured without the file-API query gets it once, as the script
# would give it (under its lock); the suite's log is left alone.
api="$build/.cmake/api/v1"
if ! compgen -G "$api/reply/index-*.json" >/dev/null; then
  mkdir -p "$api/query"
  (
    flock 9
    if ! compgen -G "$api/reply/index-*.json" >/dev/null; then
      touch "$api/query/codemodel-v2"
      cmake "$build" >"$tmp/configure.log" 2>&1 || { echo "FAIL: configuring $build with the file-API query failed:" >&2; cat "$tmp/configure.log" >&2; exit 1; }
    fi
  ) 9>>"$build/.cmake/test-programs.lock"
fi
mirror="$tmp/build"
(cd "$build" && find . -name CTestTestfile.cmake -not -path './.cmake/*') | while IFS= read -r file; do
  mkdir -p "$mirror/$(dirname "$file")"
  cp "$build/$file" "$mirror/$file"
done
mkdir -p "$mirror/.cmake/api"
cp -r "$api" "$mirror/.cmake/api/"

# What ctest knows of each test, in its order: "built NAME" when its command
# is a program of its own name, "unbuilt NAME" when its program is not built
# yet (ctest then gives no command), nothing for a script test.
(cd "$mirror" && ctest --show-only=json-v1) >"$tmp/tests.json"
mapfile -t kinds < <(cmake -DTESTS_JSON="$tmp/tests.json" -P "$here/test_kinds.cmake" | sed -n 's/^-- //p')
expected=""
declare -A allowed=()
for line in "${kinds[@]}"; do
  allowed["${line#* }"]=1
  if [[ "$line" == built\ * ]]; then expected+="${line#* }"$'\n'; fi
done
if [[ -z "$expected" ]]; then
  echo "FAIL: no test program found in $build" >&2
  exit 1
fi
# The programs named that are built, in order; any other name must be a
# test program not built yet.
built_of() {
  local name out=""
  while IFS= read -r name; do
    [[ -z "$name" ]] && continue
    if [[ -z "${allowed[$name]:-}" ]]; then
      echo "FAIL: '$name' is no test program" >&2
      return 1
    fi
    if [[ $'\n'"$expected" == *$'\n'"$name"$'\n'* ]]; then out+="$name"$'\n'; fi
  done <<<"$1"
  printf '%s' "$out"
}
round1=""
for round in $(seq 1 20); do
  got="$(run_script "$mirror")"$'\n'
  [[ -z "$round1" ]] && round1="$got"
  built="$(built_of "$got")" || exit 1
  built+=$'\n'
  if [[ "$built" != "$expected" || "$got" != "$round1" ]]; then
    echo "FAIL: round $round differs:" >&2
    diff <(printf '%s' "$expected") <(printf '%s' "$built") >&2 || true
    exit 1
  fi
done

first="$(printf '%s' "$expected" | head -n 1)"
got="$(run_script "$mirror" -R "^${first}\$")"
if [[ "$got" != "$first" ]]; then
  echo "FAIL: -R ^$first\$ gave '$got'" >&2
  exit 1
fi

if bash "$script" "$mirror" -R '^no_such_test_at_all$' >/dev/null 2>&1; then
  echo "FAIL: a selection matching nothing was accepted" >&2
  exit 1
fi

cat >"$tmp/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(programs CXX)
file(WRITE "${CMAKE_BINARY_DIR}/main.cpp" "int main() { return 0; }\n")
add_executable(t_alpha "${CMAKE_BINARY_DIR}/main.cpp")
add_executable(t_beta "${CMAKE_BINARY_DIR}/main.cpp")
add_executable(helper "${CMAKE_BINARY_DIR}/main.cpp")
enable_testing()
add_test(NAME t_beta COMMAND t_beta)
add_test(NAME t_script COMMAND bash -c true)
add_test(NAME t_alpha COMMAND t_alpha)
EOF
generators=("Unix Makefiles")
if command -v ninja >/dev/null; then generators+=(Ninja); fi
for generator in "${generators[@]}"; do
  small="$tmp/build-${generator// /-}"
  configure "$tmp" "$small" "$generator"
  got="$(run_script "$small")"
  if [[ "$got" != $'t_beta\nt_alpha' ]]; then
    echo "FAIL: the $generator build gave '$got'" >&2
    exit 1
  fi
done

# Four runs at once on a build configured without the query: each names both
# programs (one configures, the others wait for its reply); then a reply that
# cannot be read fails the run instead of naming no program.
small="$tmp/build-together"
configure "$tmp" "$small" "Unix Makefiles"
for j in 1 2 3 4; do
  (bash "$script" "$small" >"$tmp/together.$j" 2>&1; echo $? >>"$tmp/together.$j") &
done
wait
for j in 1 2 3 4; do
  if [[ "$(cat "$tmp/together.$j")" != $'t_beta\nt_alpha\n0' ]]; then
    echo "FAIL: run $j of four at once gave '$(cat "$tmp/together.$j")'" >&2
    exit 1
  fi
done
rm -f "$small"/.cmake/api/v1/reply/codemodel-v2-*.json
if got="$(bash "$script" "$small" 2>/dev/null)"; then
  echo "FAIL: an unreadable reply of the file API passed, naming '$got'" >&2
  exit 1
fi

echo "ok: ${#kinds[@]} test programs, $(printf '%s' "$expected" | wc -l) built, 20 rounds alike"
