#!/bin/bash
# The question box on a real (virtual) 1024x600 screen: wine's X11 driver
# under Xvfb, in a private prefix of its own. Checks what the headless test
# lane cannot see on a screen of that size, and photographs it:
#   1. a question, taken in its first moment: buttons disabled
#      (docs/question-paused.png);
#   2. a link whose arguments take more lines than a question shows: its
#      error box (docs/too-long-arguments.png), and nothing launched;
#   3. a question moved half off the screen during its pause: closed
#      unanswered, with the error box that says so;
#   4. real keys and clicks (SendInput) once the pause is over: y, Alt+Y
#      and a Y held across the end of the pause answer nothing (Escape then
#      answers No); Tab then Enter, and a click on Yes, answer Yes;
#   5. error boxes with long texts (the rejection with 40 and 300 branch
#      names, or 60 long ones; a 3,000-character branch name) lie on the
#      screen whole, their OK button included.
#   scripts/question-pictures.sh [--no-pictures]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
pictures=yes
[ "${1:-}" = --no-pictures ] && pictures=

scripts/deps.sh demo
cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$out/windows" --target Branchlet msgbox_driver input_driver simulated_steam fakesteam recorder boxprobe \
  desktop_keeper >/dev/null

# The demo's prefix (wine.sh), drawn by wine's X11 driver on Xvfb.
wine=$out/windows/wine.sh
export BRANCHLET_WINE_PREFIX=demo BRANCHLET_WINE_GRAPHICS=x11
work=$(dirname "$("$wine" --prefix)")/question-pictures
rm -rf "$("$wine" --prefix)" "$work"
mkdir -p "$work"

display=:$((200 + RANDOM % 500))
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

# The simulated Steam client, republished before each run with `scenario`.
w=$out/windows
steam=$("$wine" --winpath "$work/steam")
publish() { "$wine" "$w/simulated_steam.exe" publish "$steam" current= "$@" >/dev/null 2>&1; }
switched() { "$wine" "$w/simulated_steam.exe" switched "$steam" 2>/dev/null; }

# 4. Real input once the question takes input. Whether Yes was answered
# shows in what the client was told before the run ended: the switch.
for input in y alt-y held-y tab-enter click; do
  publish set_active=1 'beta=beta|Public beta|0|1'
  "$wine" "$exe" 'branchlet://run/570?branch=beta&args=-novid' >/dev/null 2>&1 &
  run=$!
  "$wine" "$w/input_driver.exe" "$input" --timeout 60000 >"$work/input-$input.txt" 2>&1 || true
  status=0
  wait "$run" || status=$?
  case $input in
    tab-enter|click) expected=beta ;;
    *) expected= ;;
  esac
  check "$input after the pause: the switch asked of Steam" "$expected" "$(switched)"
  check "$input after the pause: exit status" 0 "$status"
done

# 5. Long error texts. The rejection comes after a Yes to its question.
names() {  # names <count> <length>: beta lines of distinct names
  local i
  for i in $(seq "$1"); do
    printf 'beta=%s|x|0|1\n' "$(printf 'b%03d%0*d' "$i" "$(($2 - 4))" 0)"
  done
}
for shape in "40 12" "300 12" "60 127"; do
  mapfile -t betas < <(names $shape)
  publish set_active=0 "${betas[@]}"
  "$wine" "$exe" 'branchlet://run/570?branch=nightly' >/dev/null 2>&1 &
  run=$!
  "$wine" "$driver" --timeout 60000 --click yes >/dev/null 2>&1 || true
  "$wine" "$driver" --timeout 60000 --click ok >"$work/rejected.txt" 2>&1 || true
  wait "$run" || true
  check "the rejection with ${shape% *} names of ${shape#* } characters" \
    "text: Steam rejected switching App 570 to branch 'nightly'." "$(head -1 "$work/rejected.txt")"
  check "the rejection with ${shape% *} names of ${shape#* } characters lies whole on the screen" \
    "whole: yes" "$(grep '^whole: ' "$work/rejected.txt")"
done
"$wine" "$exe" "branchlet://run/570?branch=$(printf 'a%.0s' $(seq 3000))" >/dev/null 2>&1 &
run=$!
"$wine" "$driver" --timeout 60000 --click ok >"$work/long-branch.txt" 2>&1 || true
wait "$run" || true
check "the error box of a 3,000-character branch" 'text: invalid branch name "aaaaaaaaaaaaaaaaaaaa"' \
  "$(head -1 "$work/long-branch.txt" | cut -c1-48)"
check "the error box of a 3,000-character branch lies whole on the screen" \
  "whole: yes" "$(grep '^whole: ' "$work/long-branch.txt")"

if [ -n "$pictures" ]; then
  cp "$work/question-paused.png" "$work/too-long-arguments.png" docs/
  echo "pictures: docs/question-paused.png docs/too-long-arguments.png"
fi
[ "$failures" -eq 0 ]
