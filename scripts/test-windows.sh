#!/usr/bin/env bash
# Cross-builds the Windows DLL and its tests (build/windows) and runs every test
# under Wine, in a Wine prefix of its own inside the build folder.
# Needs what `scripts/install-deps.sh windows` installs.
set -euo pipefail
cd "$(dirname "$0")/.."

# The same prefix as the windows test preset's.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all
# As many tests at once as the machine has cores, unless told otherwise.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

cmake --preset windows
cmake --build --preset windows

# A server left running for this prefix by an earlier run is stopped first, and
# waited for, so that the tests start a session of their own: every program
# runs through cmake/wine-session.sh, which starts and boots it before the
# first one. The session is stopped at the end.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 </dev/null || true
wineserver -w >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 </dev/null || true' EXIT

ctest --preset windows
