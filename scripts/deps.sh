#!/bin/bash
# Installs, through apt, the Debian 12 packages the project needs and the
# machine lacks; present packages are skipped. Run as root.
#   scripts/deps.sh test|demo|bench|web|dialog|release
set -euo pipefail

packages=(cmake ninja-build g++ python3 unicode-data googletest
          g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 wine64
          clang-19 libclang-rt-19-dev libbenchmark-dev
          libgtk-3-dev pkg-config dbus xdg-utils libglib2.0-bin desktop-file-utils)
case "${1:-test}" in
  # The link page needs none of the rest: clang 19 and the WASI libraries
  # for the module; Node, Chromium (the browser itself, which hands links
  # to the system) and Firefox ESR for its test; and a font for the
  # screenshot.
  web)
    packages=(clang-19 lld-19 wasi-libc libc++-19-dev-wasm32 libclang-rt-19-dev-wasm32 nodejs fonts-dejavu-core
              chromium firefox-esr)
    command -v npm >/dev/null || packages+=(npm)
    ;;
  demo) packages+=(xvfb imagemagick) ;;
  # The Linux dialog on a real X server, read through the accessibility bus
  # in a private D-Bus session and answered with XTEST input, and under a
  # headless Wayland compositor; its picture.
  dialog) packages+=(xvfb xdotool dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 weston imagemagick) ;;
  bench) packages+=(golang-go) ;;
  # The release: signing, and the check of the winget manifests.
  release) packages+=(osslsigncode openssl python3-yaml) ;;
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
