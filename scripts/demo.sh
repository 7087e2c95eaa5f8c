#!/bin/bash
# The main job, end to end, as a newcomer can watch it: builds Branchlet.exe,
# prepares a private wine prefix with the project's simulated Steam client
# running, installs Branchlet, opens a branch link through the shell the way
# a browser does, answers the confirmation, and tells each step.
#   scripts/demo.sh ['branchlet://run/570?branch=beta&args=-novid']
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
link=${1:-'branchlet://run/570?branch=beta&args=-novid'}

scripts/deps.sh demo
echo "Building Branchlet.exe and the demo's stand-ins for Steam ..."
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows" --target Branchlet msgbox_driver demo_open recorder fakesteam boxprobe >/dev/null
echo "   $out/windows/Branchlet.exe, $(stat -c %s "$out/windows/Branchlet.exe") bytes"

demo=$out/demo
rm -rf "$demo"
mkdir -p "$demo"
. scripts/wine-session.sh

echo "Preparing a private wine prefix in $demo/prefix ..."
tests/wine/make-prefix.sh "$demo/prefix" "$demo/prefix/.ready" --keep-localappdata
export WINEPREFIX=$demo/prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

# With Xvfb, wine draws the box for real, so it can be photographed.
xvfb=
if command -v Xvfb >/dev/null && command -v import >/dev/null; then
  Xvfb :87 -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:87
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
fi
start_wine_session
cleanup() {
  stop_wine_session
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# The simulated Steam client: signed in, game 570 on the public branch,
# a "beta" branch it will switch to; plus its steam:// handler.
publish_simulated_steam "$out/windows" "$demo/steam" 'current=\nset_active=1\navailable=1\nbeta=beta|Public beta|0|1234\n'
echo "1. Steam (simulated) is running: game 570 is on the 'public' branch and has a 'beta' branch."

wine_fixed "$out/windows/Branchlet.exe" --install >"$demo/install.out" 2>&1
echo "2. $(cat "$demo/install.out")"

echo "3. Opening $link through the shell, as a browser hands it over ..."
wine_fixed "$out/windows/demo_open.exe" branchlet "$link" >"$demo/open.out" 2>&1 &
opener=$!
wine_fixed "$out/windows/msgbox_driver.exe" --timeout 60000 --click none >"$demo/box.txt" 2>&1 || true
if grep -q '^text: ' "$demo/box.txt"; then
  echo "4. Branchlet asked, in a Yes/No box ($(sed -n 's/^icon: //p' "$demo/box.txt") icon):"
  sed -n '/^text: /,/^buttons: /p' "$demo/box.txt" | sed '$d; s/^text: //; s/^/     | /'
  if [ -n "$xvfb" ]; then
    sleep 1
    import -window root -trim +repage "$demo/confirmation.png" 2>/dev/null && \
      echo "   (picture of the box: $demo/confirmation.png)"
  fi
  wine_fixed "$out/windows/msgbox_driver.exe" --timeout 10000 --click yes >/dev/null 2>&1 || true
  echo "   Answer: Yes"
else
  echo "4. Branchlet asked nothing."
fi
wait "$opener" || true
echo "   Branchlet ended with $(cat "$demo/open.out")."

switch=$(grep -o 'SetActiveBeta bytes=[0-9a-f]*' "$demo/steam/journal.txt" 2>/dev/null | sed 's/.*=//; s/00$//' || true)
if [ -n "$switch" ]; then
  echo "5. The Steam client was told to switch game 570 to branch '$(python3 -c 'import sys; print(bytes.fromhex(sys.argv[1]).decode("utf-8", "replace"))' "$switch")'."
else
  echo "5. No branch switch was asked of the Steam client."
fi
for i in $(seq 50); do [ -s "$demo/steam/steam-link-recorder.exe.log" ] && break; sleep 0.1; done
if [ -s "$demo/steam/steam-link-recorder.exe.log" ]; then
  echo "6. Steam received the launch link: $(cut -f3 "$demo/steam/steam-link-recorder.exe.log")"
else
  echo "6. Nothing was launched."
fi
