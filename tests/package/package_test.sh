#!/usr/bin/env bash
# Installs the built project into a temporary prefix and uses it the ways a
# user would: the installed program on the sample folder, and a tiny host
# built against the package with CMake and with pkg-config.
# Arguments: cmake, build folder, source folder, library folder (relative to
# the prefix), C++ compiler, its flags, linker flags; then the Python
# interpreter and the package's folder (relative to the prefix), the first
# empty when the build has no Python package.
set -euo pipefail
cmake=$1 build=$2 source=$3 libdir=$4 cxx=$5 cxxflags=$6 ldflags=$7 python=${8:-} pythondir=${9:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "package test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for file in include/skarvel.h bin/skarvel "$libdir/cmake/Skarvel/SkarvelConfig.cmake" \
            "$libdir/cmake/Skarvel/SkarvelConfigVersion.cmake" "$libdir/pkgconfig/skarvel.pc"; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ "$(readlink "$prefix/$libdir/libskarvel.so")" = libskarvel.so.0 ] || fail "no development link libskarvel.so"
[ -L "$prefix/$libdir/libskarvel.so.0" ] || fail "no soname link libskarvel.so.0"
[ -f "$prefix/$libdir/$(readlink "$prefix/$libdir/libskarvel.so.0")" ] || fail "the soname link points nowhere"

# The installed program finds the installed library beside it, in the layout's library folder.
out=$(cd "$source" && env -u SKARVEL_LIBRARY "$prefix/bin/skarvel" check examples/unit1 || true)
grep -q 'release date "2016-06-01"' <<<"$out" || fail "installed skarvel check gave: $out"

# With CMake.
"$cmake" -S "$source/tests/package/consumer" -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
"$cmake" --build "$work/cmake-host" >/dev/null
[ "$("$work/cmake-host/consumer" "$source/examples/unit1")" = 2016-06-01 ] || fail "the CMake-built host failed"

# With pkg-config, from the relocated prefix.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --variable=libdir skarvel)" -ef "$prefix/$libdir" ] || fail "skarvel.pc names another libdir"
# shellcheck disable=SC2086 # the flags are word lists
"$cxx" $cxxflags "$source/tests/package/consumer/main.cpp" -o "$work/pc-host" $ldflags \
  $(pkg-config --cflags --libs skarvel) -Wl,-rpath,"$(pkg-config --variable=libdir skarvel)"
[ "$("$work/pc-host" "$source/examples/unit1")" = 2016-06-01 ] || fail "the pkg-config-built host failed"

# The Python package: where the interpreter looks for the prefix's packages,
# importable from any folder, finding the library of its own prefix, also
# after the prefix has moved.
if [ -n "$python" ]; then
  [ -f "$prefix/$pythondir/skarvel/__init__.py" ] || fail "the Python package is not installed in $pythondir"
  "$python" -c 'import site, sys; sys.exit(sys.argv[1] not in site.getsitepackages(["/usr/local"]))' \
    "/usr/local/$pythondir" || fail "$python does not look in /usr/local/$pythondir"
  use_python() {  # prefix: the library the module loaded, and what it read
    (cd "$work" && env -u SKARVEL_LIBRARY PYTHONPATH="$1/$pythondir" "$python" -c '
import sys, skarvel
library = [line.split()[-1] for line in open("/proc/self/maps") if "libskarvel.so" in line][0]
print(library, skarvel.Folder(sys.argv[1]).release_date, len(skarvel.Folder(sys.argv[1]).files()))' \
      "$source/examples/unit1")
  }
  out=$(use_python "$prefix") || fail "import skarvel from the prefix failed"
  [ "$out" = "$(realpath "$prefix/$libdir/libskarvel.so.0") 2016-06-01 5" ] || fail "installed skarvel gave: $out"
  mv "$prefix" "$work/moved"
  out=$(use_python "$work/moved") || fail "import skarvel from the moved prefix failed"
  [ "$out" = "$(realpath "$work/moved/$libdir/libskarvel.so.0") 2016-06-01 5" ] || fail "moved skarvel gave: $out"
  mv "$work/moved" "$prefix"
fi
echo "package test: installed, found and used with CMake, pkg-config${python:+ and Python}"
