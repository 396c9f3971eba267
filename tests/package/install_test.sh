#!/usr/bin/env bash
# Installs the built library into a temporary prefix and copies the prefix
# elsewhere, then builds the consumer program (a program and a shared library of
# its own that links the device library) outside the source tree twice, against
# the copy, through the CMake package and through pkg-config alone, runs both,
# and checks what the installed tree holds; builds the programs of the installed
# README and daderuvid.h, the README's first by the README's own pkg-config line
# as written there (its package folder given relative), and runs that one where
# there is no radio, with the package's folder moved away; builds that program
# against a prefix that is then removed, and runs it to the failure that names
# its run path.
# Arguments: the build folder, the source folder, the library's version, the
# compiler, the compile and link flags of the build (a sanitized build's
# consumer must be sanitized too), and the sample programs built, separated by
# ";" or blanks.
set -euo pipefail
build=$1 source=$2 version=$3 compiler=$4 cxx_flags=$5 link_flags=$6 programs=${7//;/ }
[[ " $programs " == *" read_device "* ]] || { echo "FAIL: no sample programs named: $programs" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

installed=$work/installed
cmake --install "$build" --prefix "$installed" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
# Everything below uses a copy of the installed prefix, the original gone: a
# package file or run path that still named the original would find nothing.
cp -a "$installed" "$prefix"
rm -rf "$installed"

# The installed tree: no test header; no path of the build or source folder in
# the package files and headers (a debug build's libraries name their sources).
if find "$prefix" -path '*tests*' | grep -q .; then fail "test files installed: $(find "$prefix" -path '*tests*')"; fi
package_files=$(find "$prefix" -path '*/cmake/daderuvid/*' -o -name daderuvid.pc -o -path '*/include/*' -type f)
# shellcheck disable=SC2086
if grep -lF -e "$build" -e "$source" $package_files | grep -q .; then
  # shellcheck disable=SC2086
  fail "build paths in: $(grep -lF -e "$build" -e "$source" $package_files)"
fi
[[ -f $prefix/share/doc/daderuvid/examples/README.md ]] || fail "the examples' README is not installed"
[[ -f $prefix/share/doc/daderuvid/README.md ]] || fail "the library's README is not installed"
for program in $programs; do
  [[ -x $prefix/bin/daderuvid-$program ]] || fail "daderuvid-$program is not installed"
done
# The library installs the desktop radio's module in its own folder, and with
# the picture stream the stream's module; programs built on it link nothing of
# Qt Bluetooth or ZeroMQ and find the modules there.
[[ -n $(find "$prefix" -path '*/daderuvid/libdaderuvid_qtble.so') ]] || fail "the desktop radio's module is not installed"
config=$(find "$prefix" -name daderuvidConfig.cmake | head -1)
if grep -q '^set(DADERUVID_HAVE_ZMQ 1)' "$config"; then
  stream="picture stream: ready"
  [[ -n $(find "$prefix" -path '*/daderuvid/libdaderuvid_zmq.so') ]] || fail "the picture stream's module is not installed"
else
  stream="picture stream: not built"
fi
# What the radio says on a machine without a Bluetooth adapter.
NO_ADAPTER="the Bluetooth adapter is unavailable"
# The installed modules state the package's version (and their digest), not the
# application's.
for module in "$prefix"/lib*/daderuvid/*.so; do
  LC_ALL=C grep -aqE "(^|[^0-9.])${version//./\\.}-[0-9a-f]{16}" "$module" \
    || fail "$module states no version $version-<digest>"
  # The loader gives the system a module's open file, whose folder the system
  # takes for /proc/self/fd: an $ORIGIN in the module's run path would name it.
  if readelf -d "$module" | grep -E '\(R(UN)?PATH\)' | grep -qF 'ORIGIN'; then
    fail "$module has \$ORIGIN in its run path: $(readelf -d "$module" | grep -E '\(R(UN)?PATH\)')"
  fi
done
# What a program built on the install says of its scan and picture stream, and
# what it links: a scan that did not find the radio's module names it.
check_stream() {  # program, what it printed
  grep -qx "$stream" <<<"$2" || fail "$1 printed: $2"
  if grep -q "^no scan: .*could not be loaded" <<<"$2"; then fail "$1 did not find the radio's module: $2"; fi
  # Without a radio, the scan says so; any other no_radio (no QCoreApplication
  # found by the loop thread) is a fault of the build.
  if grep -q "^no scan: no_radio" <<<"$2" && ! grep -qF "$NO_ADAPTER" <<<"$2"; then
    fail "$1 found no radio for another reason: $2"
  fi
  if grep -qF "$installed" <<<"$2"; then fail "$1 looked in the original prefix: $2"; fi
  local file
  for file in "$1" "$(dirname "$1")"/*.so; do
    if readelf -d "$file" | grep -q 'NEEDED.*libzmq'; then fail "$file links ZeroMQ"; fi
    if readelf -d "$file" | grep -q 'NEEDED.*libQt6Bluetooth'; then fail "$file links Qt Bluetooth"; fi
  done
}

# The consumer through the CMake package.
cp -r "$source/tests/package/consumer" "$work/consumer"
cmake -S "$work/consumer" -B "$work/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$cxx_flags" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure the consumer"; }
cmake --build "$work/consumer-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build the consumer"; }
out=$(QT_QPA_PLATFORM=offscreen "$work/consumer-build/consumer")
echo "$out"
[[ $(head -3 <<<"$out") == "daderuvid $version"$'\n'"linked $version"$'\n'"numbers ${version//./ }" ]] \
  || fail "the consumer printed: $out"
check_stream "$work/consumer-build/consumer" "$out"

# The package's version file: before 1.0 the same minor version only (a newer
# patch than the one installed, another minor or another major is refused).
IFS=. read -r major minor patch <<<"$version"
version_file=$(find "$prefix" -name daderuvidConfigVersion.cmake | head -1)
cat >"$work/check_version.cmake" <<'CMAKE'
# What find_package() sets before it reads a package's version file.
string(REPLACE "." ";" parts "${PACKAGE_FIND_VERSION}")
list(LENGTH parts count)
list(APPEND parts 0 0 0)
list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
list(GET parts 2 PACKAGE_FIND_VERSION_PATCH)
set(PACKAGE_FIND_VERSION_COUNT ${count})
include(${VERSION_FILE})
if(PACKAGE_VERSION_COMPATIBLE)
  message("1")
else()
  message("0")
endif()
CMAKE
check_version() {  # asked, then 1 when it must be accepted
  local got
  got=$(cmake -DPACKAGE_FIND_VERSION="$1" -DVERSION_FILE="$version_file" -P "$work/check_version.cmake" 2>&1)
  [[ $got == "$2" ]] || fail "the version file answers '$got' to a request for $1 (installed: $version)"
}
if [[ $major == 0 ]]; then
  check_version "$major.$minor" 1
  check_version "$major.$minor.$patch" 1
  check_version "$major.$minor.$((patch + 1))" 0
  check_version "$major.$((minor + 1))" 0
  (( minor > 0 )) && check_version "$major.$((minor - 1))" 0
  check_version "$((major + 1)).$minor" 0
fi

# The same program through pkg-config alone.
pc_dir=$(dirname "$(find "$prefix" -name daderuvid.pc | head -1)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs daderuvid)
# shellcheck disable=SC2086
grep -qF "$installed" <<<"$flags" && fail "pkg-config names the original prefix: $flags"
grep -qF "$prefix/" <<<"$flags" || fail "pkg-config does not name the copied prefix: $flags"
# The consumer's shared library holds the device library, position-independent.
mkdir "$work/consumer-pc"
# shellcheck disable=SC2086
"$compiler" -std=c++20 -fPIC -shared $cxx_flags "$work/consumer/report.cpp" -o "$work/consumer-pc/libconsumer_report.so" \
  $flags $link_flags || fail "build the consumer's shared library with pkg-config: $flags"
# shellcheck disable=SC2086
"$compiler" -std=c++20 $cxx_flags "$work/consumer/main.cpp" -o "$work/consumer-pc/consumer" \
  -L"$work/consumer-pc" -lconsumer_report -Wl,-rpath,"$work/consumer-pc" $flags $link_flags \
  || fail "build the consumer with pkg-config: $flags"
out=$(QT_QPA_PLATFORM=offscreen "$work/consumer-pc/consumer")
[[ $(head -1 <<<"$out") == "daderuvid $version" ]] || fail "the pkg-config consumer printed: $out"
check_stream "$work/consumer-pc/consumer" "$out"

# The program at the top of the installed daderuvid.h, as written there.
header=$prefix/include/daderuvid/daderuvid.h
sed -n '/^\/\/   #include <QCoreApplication>$/,/^\/\/   }$/p' "$header" | sed -E 's|^//( {3})?||' >"$work/header_example.cpp"
[[ $(wc -l <"$work/header_example.cpp") -gt 10 ]] || fail "no example program found in $header"
# shellcheck disable=SC2086
"$compiler" -std=c++20 $cxx_flags -Wall -Wextra "$work/header_example.cpp" -o "$work/header_example" $flags \
  $link_flags || fail "the example program of daderuvid.h does not build: $(cat "$work/header_example.cpp")"

# The first program of the installed README, as written there, with a part
# that reads QCoreApplication::instance(), built by the README's own pkg-config
# line (with this build's flags: a sanitized build's program must be sanitized
# too). The line names the package's folder under the prefix of the README's
# install line; here that folder is given relative to the current folder, as a
# user may give it, and no PKG_CONFIG_PATH is set: the line alone must find the
# package and write the modules' folder whole into the run path.
readme=$prefix/share/doc/daderuvid/README.md
awk '/^```cpp$/ { inside = 1; next } /^```$/ && inside { exit } inside' "$readme" >"$work/readme_example.cpp"
[[ $(wc -l <"$work/readme_example.cpp") -gt 10 ]] || fail "no example program found in $readme"
readme_prefix=$(grep -m1 -oE 'cmake --install [^ ]+ --prefix [^ ]+' "$readme") || fail "no install line in $readme"
readme_prefix=${readme_prefix##* }
# shellcheck disable=SC2016
pc_line=$(grep -m1 -F 'my_program.cpp $(' "$readme" | grep -F 'pkg-config --cflags --libs daderuvid)') \
  || fail "no pkg-config line in $readme"
pc_line=${pc_line%%#*}
[[ $pc_line == *"$readme_prefix/lib/pkgconfig"* ]] \
  || fail "the README's pkg-config line does not name $readme_prefix/lib/pkgconfig: $pc_line"
relative_pc_dir=$(realpath --relative-to="$work" "$pc_dir")
pc_line=${pc_line//"$readme_prefix/lib/pkgconfig"/$relative_pc_dir}
pc_line=${pc_line/g++/\"\$compiler\" \$cxx_flags -Wall -Wextra}
pc_line=${pc_line/my_program.cpp/\"\$work/readme_example.cpp\" \"\$source/tests/package/reads_instance.cpp\"}
echo "the README's line: $pc_line"
(cd "$work" && unset PKG_CONFIG_PATH && eval "$pc_line -o \"\$work/readme_example\" \$link_flags") \
  || fail "the program of the installed README does not build: $(cat "$work/readme_example.cpp")"
modules_folder=$(realpath "$(dirname "$(find "$prefix" -path '*/daderuvid/libdaderuvid_qtble.so' | head -1)")")
run_path=$(readelf -d "$work/readme_example" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
found_modules=
IFS=: read -ra run_folders <<<"$run_path"
for folder in "${run_folders[@]}"; do
  [[ $folder == /* && $(realpath -m "$folder") == "$modules_folder" ]] && found_modules=1
done
[[ -n $found_modules ]] || fail "the README's program has no whole run path to $modules_folder: $run_path"

# Every other program of the installed README builds as written there too.
awk -v dir="$work" '/^```cpp$/ { n++; inside = 1; next } /^```$/ && inside { inside = 0; next }
  inside && n > 1 { print > (dir "/readme_example_" n ".cpp") }' "$readme"
for example in "$work"/readme_example_*.cpp; do
  [[ -e $example ]] || fail "the README has only one program"
  # shellcheck disable=SC2086
  "$compiler" -std=c++20 $cxx_flags -Wall -Wextra "$example" -o "${example%.cpp}" $flags $link_flags \
    || fail "a program of the installed README does not build: $(cat "$example")"
done

# A program whose only run-path folder is not there (built against a prefix
# that is gone): its failure names that folder as written, as not there. The
# system's loader leaves such a run path out of the places it tells.
gone=$work/gone-prefix
ln -s "$prefix" "$gone"
gone_flags=$(PKG_CONFIG_PATH=$gone/${pc_dir#"$prefix"/} pkg-config --cflags --libs daderuvid)
# shellcheck disable=SC2086
"$compiler" -std=c++20 $cxx_flags "$work/readme_example.cpp" -o "$work/gone_example" $gone_flags $link_flags \
  || fail "build the README's program against $gone: $gone_flags"
gone_run_path=$(readelf -d "$work/gone_example" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
[[ $gone_run_path == "$gone"/* && $gone_run_path != *:* ]] \
  || fail "the program's run path is not one folder in $gone: $gone_run_path"
rm "$gone"
set +e
err=$(QT_QPA_PLATFORM=offscreen "$work/gone_example" 2>&1 >/dev/null)
status=$?
set -e
echo "the program built against a prefix that is gone: status $status: $err"
[[ $status == 1 ]] || fail "the program built against a prefix that is gone ended with status $status"
if ! grep -qF "libdaderuvid_qtble.so is in none of " <<<"$err" || ! grep -qF "$gone_run_path (not there)" <<<"$err"; then
  fail "the program built against a prefix that is gone does not name $gone_run_path as not there: $err"
fi

# The prefix without its development files, as a packager splits them into a
# package of their own: with the package's folder moved away, the programs
# built by pkg-config, whose run path goes through that folder, still find
# their modules.
mv "$pc_dir" "$work/pkgconfig-moved-away"
out=$(QT_QPA_PLATFORM=offscreen "$work/consumer-pc/consumer")
echo "$out"
check_stream "$work/consumer-pc/consumer" "$out"

# On a machine without a radio (the consumer's scan said so), a program that
# connects ends with status 1 and the radio's sentence after the error's
# beginning, having found the radio's module. A machine with one would scan for real.
expect_no_adapter() {  # what it is, the beginning of its error, the program
  local err status
  set +e
  err=$(QT_QPA_PLATFORM=offscreen "$3" 2>&1 >/dev/null)
  status=$?
  set -e
  echo "$1: status $status: $err"
  [[ $status == 1 ]] || fail "$1 ended with status $status"
  grep -q "^$2.*$NO_ADAPTER" <<<"$err" || fail "$1 printed: $err"
  if grep -q "could not be loaded" <<<"$err"; then fail "$1 did not find the radio's module: $err"; fi
}
if grep -q "^no scan: no_radio: .*$NO_ADAPTER" <<<"$out"; then
  expect_no_adapter daderuvid-read_device "error: no_radio: " "$prefix/bin/daderuvid-read_device"
  # The README's first program, which reads QCoreApplication::instance(): its
  # connection fails for want of the adapter, not of an application (nor of its
  # module, the package's folder being away).
  expect_no_adapter "the README's first program" "no_radio: " "$work/readme_example"
else
  echo "a radio answers here: the installed program's no-radio check is left out"
fi
