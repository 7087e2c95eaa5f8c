#!/bin/bash
# The main job, end to end, as a newcomer can watch it: builds Branchlet.exe,
# prepares a private wine prefix with the project's simulated Steam client
# running, installs Branchlet, opens a branch link through the shell the way
# a browser does, answers the confirmation, and tells each step.
#   scripts/demo.sh ['branchlet://run/570?branch=beta&args=-novid']
# With --linux, the same road for the Linux program: a private desktop (its
# own HOME, XDG folders, D-Bus session, Xvfb and accessibility bus), the
# simulated client as ~/.steam/sdk64/steamclient.so, the link through
# xdg-open, the GTK question read from the accessibility bus and answered
# with real keys; the road test's own pieces (tests/linux/road_test.py).
#   scripts/demo.sh --linux ['branchlet://run/570?branch=beta&args=-novid']
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
if [ "${1:-}" = --linux ]; then
  shift
  link=${1:-'branchlet://run/570?branch=beta&args=-novid'}
  scripts/deps.sh test
  scripts/deps.sh dialog
  echo "Building branchlet and the simulated Steam client library ..."
  cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$out/native" --target branchlet fakesteam_linux >/dev/null
  echo "   $out/native/branchlet, $(stat -c %s "$out/native/branchlet") bytes"
  # The D-Bus daemons' notes and the accessibility registry's greeting are
  # not steps of the demo.
  /usr/bin/python3 tests/linux/road_test.py "$out/native/branchlet" "$out/native/fakesteam/steamclient.so" \
    --demo "$link" 2> >(grep -v '^dbus-daemon\[' >&2) | grep -v '^SpiRegistry daemon is running'
  exit "${PIPESTATUS[0]}"
fi
link=${1:-'branchlet://run/570?branch=beta&args=-novid'}

scripts/deps.sh demo
echo "Building Branchlet.exe and the demo's stand-ins for Steam ..."
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows" --target Branchlet msgbox_driver demo_open simulated_steam recorder fakesteam boxprobe \
  desktop_keeper >/dev/null
w=$out/windows
echo "   $w/Branchlet.exe, $(stat -c %s "$w/Branchlet.exe") bytes"

# The demo's own prefix, beside the tests' one in the build's scratch folder
# (wine.sh), with the demo's files next to it.
wine=$w/wine.sh
export BRANCHLET_WINE_PREFIX=demo
demo=$(dirname "$("$wine" --prefix)")
rm -rf "$demo"
mkdir -p "$demo"

# With Xvfb, wine draws the box for real, so it can be photographed.
xvfb=
if command -v Xvfb >/dev/null && command -v import >/dev/null; then
  Xvfb :87 -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:87 BRANCHLET_WINE_GRAPHICS=x11
fi
echo "Preparing a private wine prefix in $("$wine" --prefix) ..."
"$wine" --make-prefix
"$wine" --start-session
cleanup() {
  "$wine" --stop-session
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# The simulated Steam client: signed in, game 570 on the public branch,
# a "beta" branch it will switch to; plus its steam:// handler.
steam=$("$wine" --winpath "$demo/steam")
"$wine" "$w/simulated_steam.exe" publish "$steam" current= set_active=1 available=1 'beta=beta|Public beta|0|1234'
echo "1. Steam (simulated) is running: game 570 is on the 'public' branch and has a 'beta' branch."

"$wine" "$w/Branchlet.exe" --install >"$demo/install.out" 2>&1
echo "2. $(cat "$demo/install.out")"

echo "3. Opening $link through the shell, as a browser hands it over ..."
"$wine" "$w/demo_open.exe" branchlet "$link" >"$demo/open.out" 2>&1 &
opener=$!
"$wine" "$w/msgbox_driver.exe" --timeout 60000 --click none >"$demo/box.txt" 2>&1 || true
if grep -q '^text: ' "$demo/box.txt"; then
  echo "4. Branchlet asked, in a Yes/No box ($(sed -n 's/^icon: //p' "$demo/box.txt") icon):"
  sed -n '/^text: /,/^buttons: /p' "$demo/box.txt" | sed '$d; s/^text: //; s/^/     | /'
  if [ -n "$xvfb" ]; then
    sleep 1
    import -window root -trim +repage "$demo/confirmation.png" 2>/dev/null && \
      echo "   (picture of the box: $demo/confirmation.png)"
  fi
  "$wine" "$w/msgbox_driver.exe" --timeout 10000 --click yes >/dev/null 2>&1 || true
  echo "   Answer: Yes"
else
  echo "4. Branchlet asked nothing."
fi
wait "$opener" || true
echo "   Branchlet ended with $(cat "$demo/open.out")."

switched=$("$wine" "$w/simulated_steam.exe" switched "$steam")
if [ -n "$switched" ]; then
  echo "5. The Steam client was told to switch game 570 to branch '$switched'."
else
  echo "5. No branch switch was asked of the Steam client."
fi
launched=
for _ in $(seq 50); do
  launched=$("$wine" "$w/simulated_steam.exe" launches "$steam")
  [ -n "$launched" ] && break
  sleep 0.1
done
if [ -n "$launched" ]; then
  echo "6. Steam received the launch link: $launched"
else
  echo "6. Nothing was launched."
fi
