#!/bin/bash
# The release script end to end: without a certificate, with a throwaway
# self-signed one (signed, verified by osslsigncode, run under wine), and
# with a wrong password (a clear failure, no signed file). The unsigned
# Branchlet.exe is the same bytes every time.
#   tests/release_test.sh        (after the Windows build: it runs the signed
#                                 exe in that build's wine prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}
work=$out/release-test
rm -rf "$work"
mkdir -p "$work"

fail() { echo "release test: $*" >&2; exit 1; }

echo "-- without a certificate"
env -u BRANCHLET_SIGN_PFX scripts/release.sh "$work/plain" >"$work/plain.log" 2>&1 || { cat "$work/plain.log"; fail "the unsigned release failed"; }
manifests=$work/plain/winget/manifests/b/Branchlet/Branchlet/1.0.0
for f in Branchlet.exe branchlet SHA256SUMS; do [ -f "$work/plain/$f" ] || fail "no $f"; done
[ "$(ls "$manifests" | wc -l)" = 3 ] || fail "not three manifests in $manifests"
[ ! -e "$work/plain/signed" ] || fail "a signed copy without a certificate"
(cd "$work/plain" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
grep -q '  branchlet$' "$work/plain/SHA256SUMS" || fail "SHA256SUMS has no line for the Linux branchlet"
grep -q "^  InstallerSha256: $(sha256sum "$work/plain/Branchlet.exe" | cut -d' ' -f1 | tr a-f A-F)$" \
  "$manifests/Branchlet.Branchlet.installer.yaml" || fail "the installer manifest names another hash"
grep -q '^- branchlet$' "$manifests/Branchlet.Branchlet.installer.yaml" || fail "no branchlet protocol"
grep -q '^License: "Proprietary"$' "$manifests/Branchlet.Branchlet.locale.en-US.yaml" || fail "not the license of the settings"

# The manifest check can fail: a required field removed, a hash changed.
broken=$work/broken
cp -r "$manifests" "$broken"
sed -i '/^Publisher:/d' "$broken/Branchlet.Branchlet.locale.en-US.yaml"
sed -i "s/^\(  InstallerSha256: \).*/\1$(printf '0%.0s' {1..64})/" "$broken/Branchlet.Branchlet.installer.yaml"
if python3 scripts/check_winget_manifests.py "$broken" "$work/plain/Branchlet.exe" 2>"$work/broken.log"; then
  fail "the manifest check accepted a manifest without Publisher"
fi
grep -q "required field Publisher is missing" "$work/broken.log" || fail "the missing Publisher was not named"
grep -q "InstallerSha256 is not the SHA-256" "$work/broken.log" || fail "the wrong hash was not named"

echo "-- with a throwaway self-signed certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Branchlet release test" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
password="test password $$"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" -passout "pass:$password"
BRANCHLET_SIGN_PFX=$work/cert.pfx BRANCHLET_SIGN_PASSWORD=$password BRANCHLET_SIGN_CAFILE=$work/cert.pem \
  scripts/release.sh "$work/signed" >"$work/signed.log" 2>&1 || { cat "$work/signed.log"; fail "the signed release failed"; }
signed=$work/signed/signed/Branchlet.exe
[ -f "$signed" ] || fail "no signed copy"
cmp -s "$work/plain/Branchlet.exe" "$work/signed/Branchlet.exe" || fail "the unsigned exe differs between two releases"
! cmp -s "$work/plain/Branchlet.exe" "$signed" || fail "the signed copy is the unsigned exe"
osslsigncode verify -CAfile "$work/cert.pem" -in "$signed" >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "osslsigncode verify refused the signed copy"; }
grep -q "Message digest algorithm  : SHA256" "$work/verify.log" || { cat "$work/verify.log"; fail "not a SHA-256 signature"; }
grep -q "^Timestamp is not available" "$work/verify.log" || fail "a timestamp, though no server was named"
grep -q "Subject: /CN=Branchlet release test" "$work/verify.log" || fail "not signed with the given certificate"
(cd "$work/signed" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS of the signed release does not match"
grep -q "^  InstallerSha256: $(sha256sum "$signed" | cut -d' ' -f1 | tr a-f A-F)$" \
  "$work/signed/winget/manifests/b/Branchlet/Branchlet/1.0.0/Branchlet.Branchlet.installer.yaml" \
  || fail "the installer manifest does not name the signed copy's hash"

# The signed copy runs, in the Windows build's prefix, started the one way
# this project starts wine (the build's wine.sh).
wine=$out/windows/wine.sh
if [ ! -x "$wine" ]; then
  cmake -S . -B "$out/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
fi
cmake --build "$out/windows" --target wineprefix >/dev/null
# Output to a file: wine's helper processes would hold a pipe open. A
# wine worker of its own, so that this runs beside the Windows lane's tests.
BRANCHLET_WINE_WORKER=release "$wine" "$("$wine" --winpath "$signed")" --version </dev/null >"$work/version.txt" 2>"$work/version.err" \
  || fail "the signed copy ended with status $? under wine"
[ "$(cat "$work/version.txt")" = "Branchlet 1.0.0" ] || fail "the signed copy printed $(cat "$work/version.txt")"

echo "-- with a wrong password"
if BRANCHLET_SIGN_PFX=$work/cert.pfx BRANCHLET_SIGN_PASSWORD=wrong scripts/release.sh "$work/wrong" \
     >"$work/wrong.out" 2>"$work/wrong.err"; then
  fail "a wrong password did not fail"
fi
grep -q "cannot read the certificate .*wrong password" "$work/wrong.err" || { cat "$work/wrong.err"; fail "the failure does not say why"; }
[ ! -e "$work/wrong/signed/Branchlet.exe" ] || fail "a signed file after a wrong password"

echo "Release: unsigned and signed releases written, the signed copy verified and run; a wrong password refused"
