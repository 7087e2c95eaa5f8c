#!/bin/bash
# The question box on a real (virtual) 1024x600 screen: wine's X11 driver
# under Xvfb, in a private prefix of its own. Checks what the headless test
# lane cannot see on a screen of that size, and photographs it:
#   1. a question, taken in its first moment: buttons disabled
#      (docs/question-paused.png);
#   2. a link whose arguments take more lines than a question shows: its
#      error box (docs/too-long-arguments.png), and nothing launched;
#   3. a question moved half off the screen during its pause: closed
#      unanswered, with the error box that says so.
#   scripts/question-pictures.sh [--no-pictures]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
pictures=yes
[ "${1:-}" = --no-pictures ] && pictures=

scripts/deps.sh demo
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows" --target Branchlet msgbox_driver recorder boxprobe desktop_keeper >/dev/null

# The demo's prefix (wine.sh), drawn by wine's X11 driver on Xvfb.
wine=$out/windows/wine.sh
export BRANCHLET_WINE_PREFIX=demo BRANCHLET_WINE_GRAPHICS=x11
work=$(dirname "$("$wine" --prefix)")/question-pictures
rm -rf "$("$wine" --prefix)" "$work"
mkdir -p "$work"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
"$wine" --make-prefix
"$wine" --start-session
cleanup() {
  "$wine" --stop-session
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

exe=$("$wine" --winpath "$out/windows/Branchlet.exe")
driver=$("$wine" --winpath "$out/windows/msgbox_driver.exe")
failures=0
check() {  # check <what> <expected> <actual>
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}
snap() { [ -n "$pictures" ] && import -window root -trim +repage "$1" 2>/dev/null || true; }

# 1. A question in its first moment.
"$wine" "$exe" 'branchlet://run/570?args=-novid+-console+%2Bconnect+1.2.3.4' >/dev/null 2>&1 &
run=$!
"$wine" "$driver" --timeout 60000 --click none >"$work/paused.txt" 2>&1 || true
snap "$work/question-paused.png"
check "the question's buttons are disabled when it appears" "buttons: yes,no (disabled)" "$(grep '^buttons: ' "$work/paused.txt")"
"$wine" "$driver" --timeout 20000 --wait input >"$work/ready.txt" 2>&1 || true
check "then they take input" "buttons: yes,no" "$(grep '^buttons: ' "$work/ready.txt")"
check "each line of the question on one row" "rows: 3 of 3" "$(grep '^rows: ' "$work/ready.txt")"
"$wine" "$driver" --timeout 20000 --click no >/dev/null 2>&1 || true
wait "$run" || true

# 2. Arguments that take 32 lines: refused before anything else.
"$wine" "$exe" "branchlet://run/570?args=$(printf '%%FF%.0s' $(seq 512))" >/dev/null 2>&1 &
run=$!
"$wine" "$driver" --timeout 60000 --click none >"$work/refused.txt" 2>&1 || true
snap "$work/too-long-arguments.png"
check "the too-long link's error box" \
  "text: The launch arguments are too long to show in full: they take 32 lines, and a question shows 16." \
  "$(head -1 "$work/refused.txt")"
"$wine" "$driver" --timeout 20000 --click ok >/dev/null 2>&1 || true
status=0
wait "$run" || status=$?
check "the too-long link's exit status" 1 "$status"

# 3. A question moved half off the 1024x600 screen during its pause.
"$wine" "$exe" 'branchlet://run/570?args=-novid' >/dev/null 2>&1 &
run=$!
"$wine" "$driver" --timeout 60000 --click none --move off >/dev/null 2>&1 || true
sleep 2
"$wine" "$driver" --timeout 20000 --click none >"$work/moved.txt" 2>&1 || true
check "the moved question was closed, and said so" \
  "text: The question is too large to show in full on this screen." "$(head -1 "$work/moved.txt")"
"$wine" "$driver" --timeout 20000 --click ok >/dev/null 2>&1 || true
status=0
wait "$run" || status=$?
check "the moved question's exit status" 1 "$status"

if [ -n "$pictures" ]; then
  cp "$work/question-paused.png" "$work/too-long-arguments.png" docs/
  echo "pictures: docs/question-paused.png docs/too-long-arguments.png"
fi
[ "$failures" -eq 0 ]
