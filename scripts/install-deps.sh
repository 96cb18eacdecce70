#!/usr/bin/env bash
# Installs, from Debian's packages, what building, testing and fuzzing skarvel
# needs and the machine lacks. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(g++ cmake make binutils libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev)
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
