#!/usr/bin/env bash
# The programs scripts/test-programs.sh names for a build are exactly the
# test programs built there, every time it is asked (twenty times over, as a
# filter that dropped one now and then once did), for all tests and for a
# selection; a selection that matches nothing is refused. The same for a small
# project configured by each generator at hand and built by none: a program
# counts once its target exists.
set -euo pipefail
script="$1"
build="$2"

# What should come out: each listed test that has a program of its own name.
mapfile -t tests < <(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: *\([A-Za-z0-9_.-]*\)$/\1/p')
expected=""
for t in "${tests[@]}"; do
  if [[ -n "$(find "$build" -name "$t" -type f -perm -u+x -print -quit)" ]]; then
    expected+="$t"$'\n'
  fi
done
if [[ -z "$expected" ]]; then
  echo "FAIL: no test program found in $build" >&2
  exit 1
fi

for round in $(seq 1 20); do
  got="$(bash "$script" "$build")"$'\n'
  if [[ "$got" != "$expected" ]]; then
    echo "FAIL: round $round differs:" >&2
    diff <(printf '%s' "$expected") <(printf '%s' "$got") >&2 || true
    exit 1
  fi
done

first="$(printf '%s' "$expected" | head -n 1)"
got="$(bash "$script" "$build" -R "^${first}\$")"
if [[ "$got" != "$first" ]]; then
  echo "FAIL: -R ^$first\$ gave '$got'" >&2
  exit 1
fi

if bash "$script" "$build" -R '^no_such_test_at_all$' >/dev/null 2>&1; then
  echo "FAIL: a selection matching nothing was accepted" >&2
  exit 1
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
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
  cmake -S "$tmp" -B "$small" -G "$generator" >/dev/null
  got="$(bash "$script" "$small")"
  if [[ "$got" != $'t_beta\nt_alpha' ]]; then
    echo "FAIL: the $generator build gave '$got'" >&2
    exit 1
  fi
done

echo "ok: ${#tests[@]} tests, $(printf '%s' "$expected" | wc -l) programs, 20 rounds alike"
