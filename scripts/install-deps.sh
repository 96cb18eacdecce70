#!/usr/bin/env bash
# Installs, from Debian's packages, what building, testing, benchmarking and
# fuzzing skarvel needs and the machine lacks. Needs root (or sudo) only when something is missing.
#   scripts/install-deps.sh           the Linux build and tests
#   scripts/install-deps.sh windows   besides, the Windows DLL's cross-build
#                                     (mingw-w64, GoogleTest's sources), Wine, and
#                                     lld-link and llvm-dlltool for the host built
#                                     with clang for Microsoft's ABI
set -euo pipefail

packages=(g++ cmake ninja-build make binutils libgtest-dev libgmock-dev libcli11-dev pkgconf python3 libbenchmark-dev
          clang-14 libclang-rt-14-dev groff-base bash-completion
          # The Python package, its tests and its Dask and plotting parts, for Debian's python3.
          python3-dev pybind11-dev python3-numpy python3-pandas python3-dask python3-distributed
          python3-matplotlib python3-pytest)
case "${1:-}" in
  "") ;;
  windows) packages+=(g++-mingw-w64-x86-64-posix googletest wine lld-14 llvm-14) ;;
  *) echo "usage: $0 [windows]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
