#!/bin/bash
# The link page: builds the exe's link code as a WebAssembly module with
# Debian's clang 19 and WASI libraries, writes the one self-contained page,
# and tests it in Debian's Chromium through puppeteer-core (pinned in
# web/package-lock.json; it never downloads a browser).
#   scripts/web.sh                 build and test, into build/web/
#   scripts/web.sh --update-docs   also copy the screenshot to docs/ and
#                                  rewrite the page's section at the end of
#                                  docs/performance.md
# Installs what it lacks through apt and npm (run as root on a new machine).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}/web
update_docs=no
[ "${1:-}" = "--update-docs" ] && update_docs=yes

scripts/deps.sh web

mkdir -p "$out"
# The portable link units, unchanged, as a reactor: no main, the page calls
# the exported functions. Exceptions off (an allocation failure traps, and
# the page starts a fresh instance), sections collected, names stripped.
clang++-19 --target=wasm32-wasi --sysroot=/usr -std=c++23 -Oz -flto -fno-exceptions -fno-rtti \
  -ffunction-sections -fdata-sections -Wall -Wextra -ffile-prefix-map="$root"=. \
  -mexec-model=reactor -Isrc \
  web/link_check.cpp src/uri.cpp src/urlparse.cpp src/text.cpp src/unicode.cpp src/question.cpp src/launch_plan.cpp \
  -Wl,--gc-sections -Wl,--strip-all -o "$out/branchlet.wasm"

(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
node web/build-page.mjs "$out/branchlet.wasm" "$out/branchlet.html"
node web/test/browser-test.mjs "$out/branchlet.html" tests/link_cases.tsv "$out"

if [ "$update_docs" = yes ]; then
  cp "$out/link-checker.png" docs/link-checker.png
  node web/test/performance-section.mjs "$out/measurements.json" docs/performance.md
fi
