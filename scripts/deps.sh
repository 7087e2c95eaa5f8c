#!/bin/bash
# Installs, through apt, the Debian 12 packages the project needs and the
# machine lacks; present packages are skipped. Run as root.
#   scripts/deps.sh test|demo|bench
set -euo pipefail

packages=(cmake ninja-build g++ python3 unicode-data googletest
          g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 wine64
          clang libclang-rt-14-dev libbenchmark-dev)
case "${1:-test}" in
  demo) packages+=(xvfb imagemagick) ;;
  bench) packages+=(golang-go) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Run as root (or install those packages) first." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
