#!/usr/bin/env bash
# Cross-builds the Windows DLL and its tests (build/windows) and runs every test
# under Wine, in a Wine prefix of its own inside the build folder.
# Needs what `scripts/install-deps.sh windows` installs.
set -euo pipefail
cd "$(dirname "$0")/.."

# The same prefix as the windows test preset's.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all

cmake --preset windows
cmake --build --preset windows

# Wine's server and the prefix's background services must be up before ctest
# asks the programs for their tests; without the boot ctest can hang on them.
# A server left running for this prefix by an earlier run is stopped first.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 </dev/null || true
wineserver -p >/dev/null 2>&1 </dev/null
trap 'wineserver -k >/dev/null 2>&1 </dev/null || true' EXIT
wine wineboot -i >/dev/null 2>&1 </dev/null

ctest --preset windows
