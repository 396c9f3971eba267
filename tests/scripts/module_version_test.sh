#!/usr/bin/env bash
# The version the build gives a module (pivotta_add_module in
# platform/shared_library.cmake), on a scratch project of one module: it is the
# version named and a digest of the module's table header and of every project
# header that header reaches by #include "..."; a change of any of them (found
# beside the including file or from the project's root) configures again at the
# next build and gives the built module the new version; a change elsewhere
# does not change it. A quoted include found nowhere, and a table header
# without its entry, stop the configure naming them.
# Arguments: the source folder, the CMake generator, the C++ compiler.
set -euo pipefail
source=$1 generator=$2 compiler=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The scratch project: table/table.h includes inner/inner.h from the root, which
# includes deeper.h beside it.
project() {  # folder
  mkdir -p "$1/table" "$1/inner"
  cat >"$1/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(scratch LANGUAGES CXX)
include($source/platform/shared_library.cmake)
pivotta_add_module(scratch_module table/table.h VERSION 3.4.5 table/module.cpp)
get_target_property(version scratch_module PIVOTTA_MODULE_VERSION)
get_target_property(entry scratch_module PIVOTTA_MODULE_ENTRY)
file(WRITE \${PROJECT_BINARY_DIR}/stated.txt "\${version} \${entry}")
CMAKE
  printf '%s\n' '#pragma once' '#include <string>' '#include "inner/inner.h"' \
    'inline constexpr const char* ENTRY = "scratch_entry";' >"$1/table/table.h"
  printf '%s\n' '#pragma once' '#include "deeper.h"' 'struct Scanner { void (*start)(); void (*stop)(); };' \
    >"$1/inner/inner.h"
  printf '%s\n' '#pragma once' 'struct Deeper { int a; };' >"$1/inner/deeper.h"
  printf '%s\n' '#pragma once' 'struct Unrelated { int a; };' >"$1/unrelated.h"
  printf '%s\n' '#include "table/table.h"' \
    'extern "C" const char* scratch_entry_version() { return PIVOTTA_MODULE_VERSION; }' >"$1/table/module.cpp"
}
configure() {  # folder; what cmake printed goes to <folder>.log
  cmake -S "$1" -B "$1-build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" >"$1.log" 2>&1
}
build() {  # folder
  cmake --build "$1-build" >"$1.log" 2>&1 || { cat "$1.log" >&2; fail "the scratch module does not build"; }
}
stated() { cat "$1-build/stated.txt"; }
# The version the built module holds is the one the configure stated.
check_built() {  # folder, what it is after
  local version
  version=$(stated "$1")
  version=${version% *}
  grep -aqF "$version" "$1-build/modules/libscratch_module.so" \
    || fail "after $2 the built module does not hold its version $version"
}

scratch=$work/scratch
project "$scratch"
configure "$scratch" || { cat "$scratch.log" >&2; fail "the scratch project does not configure"; exit 1; }
build "$scratch"
first=$(stated "$scratch")
[[ $first =~ ^3\.4\.5-[0-9a-f]{16}\ scratch_entry$ ]] || fail "the module states '$first'"
check_built "$scratch" "the first build"

# file | a text in it | what replaces it | whether the version changes
cases=(
  'inner/inner.h|void (*start)(); void (*stop)();|void (*stop)(); void (*start)();|changes'
  'inner/deeper.h|int a;|long a;|changes'
  'table/table.h|#include <string>|#include <string_view>|changes'
  'unrelated.h|int a;|long a;|stays'
)
before=$first
for entry in "${cases[@]}"; do
  IFS='|' read -r file text replacement expected <<<"$entry"
  content=$(<"$scratch/$file")
  [[ $content == *"$text"* ]] || { fail "$file does not hold '$text'"; continue; }
  printf '%s\n' "${content/"$text"/"$replacement"}" >"$scratch/$file"
  build "$scratch"
  # A change outside the headers is no configure dependency: configure once more
  # to see that the version stays what it was.
  [[ $expected == stays ]] && { configure "$scratch" || fail "the scratch project does not configure again"; }
  after=$(stated "$scratch")
  if [[ $expected == changes && $after == "$before" ]]; then fail "a change of $file leaves the version $after"; fi
  if [[ $expected == stays && $after != "$before" ]]; then fail "a change of $file changes the version to $after"; fi
  check_built "$scratch" "a change of $file"
  before=$after
done

# The configure stops: a quoted include found nowhere, a table without its entry.
# file | the line added | what the failure names
refusals=(
  'inner/deeper.h|#include "nowhere.h"|includes "nowhere.h"'
  'table/table.h|// its entry line removed|names no ENTRY'
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  refused=$work/refused
  rm -rf "$refused" "$refused-build"
  project "$refused"
  if [[ $file == table/table.h ]]; then sed -i '/ENTRY = /d' "$refused/$file"; fi
  printf '%s\n' "$line" >>"$refused/$file"
  if configure "$refused"; then
    fail "a scratch project whose $file has '$line' configures"
  elif ! grep -qF "$expected" "$refused.log"; then
    fail "the refusal of '$line' in $file does not say '$expected': $(cat "$refused.log")"
  fi
done

[[ $failures == 0 ]] || exit 1
echo "pass: the module's version follows its table header and every project header it includes"
