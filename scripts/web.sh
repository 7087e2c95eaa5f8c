#!/bin/bash
# The link page: builds the exe's link code as a WebAssembly module with
# Debian's clang 19 and WASI libraries, writes the one self-contained page,
# and tests it in Debian's Chromium, and what Chromium and Firefox ESR hand
# the system, through puppeteer-core (pinned in web/package-lock.json; it
# never downloads a browser).
#   scripts/web.sh                 build and test, into build/web/
#   scripts/web.sh --update-docs   also copy the screenshots to docs/ and
#                                  rewrite the page's section at the end of
#                                  docs/performance.md
# BRANCHLET_DOWNLOAD_URL: where the page's help tells players to get
# Branchlet.exe (an http or https address); unset, it points to the README.
# Installs what it lacks through apt and npm (run as root on a new machine).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}/web
update_docs=no
[ "${1:-}" = "--update-docs" ] && update_docs=yes

scripts/deps.sh web

mkdir -p "$out"
# The link units, from the one list of the build.
read -ra link_units <<<"web/link_check.cpp $(cmake -DLIST=LINK -P cmake/sources.cmake)"
# The portable link units, unchanged, as a reactor: no main, the page calls
# the exported functions. Exceptions off (an allocation failure traps, and
# the page starts a fresh instance), sections collected, names stripped.
clang++-19 --target=wasm32-wasi --sysroot=/usr -std=c++23 -Oz -flto -fno-exceptions -fno-rtti \
  -ffunction-sections -fdata-sections -Wall -Wextra -ffile-prefix-map="$root"=. \
  -mexec-model=reactor -Isrc/core \
  "${link_units[@]}" \
  -Wl,--gc-sections -Wl,--strip-all -o "$out/branchlet.wasm"
# The same units and C interface for this machine: the browser test runs
# what the page's button opened through it.
clang++-19 -std=c++23 -O1 -Wall -Wextra -Wno-ignored-attributes -Wno-unknown-attributes -Isrc/core \
  web/test/native_check.cpp "${link_units[@]}" -o "$out/native_check"

(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
node web/build-page.mjs ${BRANCHLET_DOWNLOAD_URL:+--download "$BRANCHLET_DOWNLOAD_URL"} \
  "$out/branchlet.wasm" "$out/branchlet.html"
node web/test/browser-test.mjs "$out/branchlet.html" tests/link_cases.tsv "$out" "$out/native_check"

if [ "$update_docs" = yes ]; then
  for picture in link-checker landing-light-desktop landing-dark-desktop landing-light-phone landing-dark-phone; do
    cp "$out/$picture.png" "docs/$picture.png"
  done
  node web/test/performance-section.mjs "$out/measurements.json" docs/performance.md
fi
