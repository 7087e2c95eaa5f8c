#!/bin/bash
# Builds the release of Branchlet.exe and of the Linux branchlet and writes
# their folder:
#   Branchlet.exe          the reproducible build (a clean build gives these bytes)
#   branchlet              the Linux program (x86_64, stripped; only glibc and
#                          GTK's libraries come from the system)
#   SHA256SUMS             sha256sum -c can check the folder with it
#   winget/manifests/...   a winget manifest set for a portable package
#   signed/Branchlet.exe   with a code-signing certificate only: the same
#                          program with an Authenticode signature (SHA-256)
#
#   scripts/release.sh [<release folder>]       default: build/release
#
# Signing, when BRANCHLET_SIGN_PFX is set (the certificate and its key, a
# PKCS#12 file):
#   BRANCHLET_SIGN_PASSWORD   the PFX's password (handed to osslsigncode on
#                             its standard input, never on a command line)
#   BRANCHLET_SIGN_TIMESTAMP  an RFC 3161 timestamp server's URL; without it
#                             the signature carries no timestamp (and no
#                             request leaves the machine)
#   BRANCHLET_SIGN_CAFILE     certificates that the signature is verified
#                             against; by default the system's CA bundle and
#                             the PFX's own certificates
# A certificate that cannot be read (a wrong password, a broken file) ends
# the script at once with status 1, before anything is built or written; a
# signature that fails or does not verify ends it with status 1 too, and no
# signed file is written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${BUILD_ROOT:-$root/build}

# ---- settings ---------------------------------------------------------------
# The license the package is published under, as winget shows it.
license=${BRANCHLET_LICENSE:-Proprietary}
package_id=Branchlet.Branchlet
# Where the released Branchlet.exe (the signed one, when there is one) is
# downloaded from; winget fetches it from there and checks its SHA-256.
download_base=${BRANCHLET_DOWNLOAD_BASE:-https://branches.example.org/download}
short_description="Opens branchlet:// links: switches a Steam game to a beta branch and launches it."
description="Branchlet handles branchlet:// links for the current user: it asks the running Steam client \
which branch the game is on, asks once in a Yes/No box, switches the branch and launches the game \
through Steam. Run it once to register the scheme; Branchlet.exe --check tells what is missing."
manifest_version=1.6.0
# ------------------------------------------------------------------------------

release=$(realpath -m "${1:-$out/release}")
version=$(sed -n 's/^project(Branchlet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
publisher=$(sed -n 's/^#define BRANCHLET_PUBLISHER "\(.*\)"$/\1/p' res/version.h.in)
[ -n "$version" ] && [ -n "$publisher" ] || { echo "release: cannot read the version or the publisher" >&2; exit 1; }

scripts/deps.sh release

# The certificate is read first: a wrong password stops the run before
# anything is built or written.
signing=
if [ -n "${BRANCHLET_SIGN_PFX:-}" ]; then
  signing=1
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  password=${BRANCHLET_SIGN_PASSWORD:-}
  if ! printf %s "$password" | openssl pkcs12 -in "$BRANCHLET_SIGN_PFX" -nokeys -passin stdin \
       -out "$work/certificates.pem" 2>"$work/openssl.log"; then
    echo "release: cannot read the certificate $BRANCHLET_SIGN_PFX (wrong password, or not a PKCS#12 file); nothing built, nothing signed" >&2
    sed 's/^/  /' "$work/openssl.log" >&2
    exit 1
  fi
fi

echo "== building Branchlet.exe $version (clean, reproducible)"
build=$out/release-build
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DBRANCHLET_TESTS=OFF >/dev/null
cmake --build "$build" --target Branchlet >/dev/null

rm -rf "$release"
mkdir -p "$release"
cp "$build/Branchlet.exe" "$release/Branchlet.exe"
published=$release/Branchlet.exe

if [ -n "$signing" ]; then
  echo "== signing with $BRANCHLET_SIGN_PFX"
  timestamp=()
  [ -n "${BRANCHLET_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$BRANCHLET_SIGN_TIMESTAMP")
  if ! printf %s "$password" | osslsigncode sign -pkcs12 "$BRANCHLET_SIGN_PFX" -readpass - -h sha256 \
       -n Branchlet -i "$download_base" "${timestamp[@]}" \
       -in "$release/Branchlet.exe" -out "$work/Branchlet.exe" >"$work/sign.log" 2>&1; then
    echo "release: osslsigncode could not sign Branchlet.exe; nothing signed" >&2
    sed 's/^/  /' "$work/sign.log" >&2
    exit 1
  fi
  # Verified against the given certificates, or the system's roots and the
  # PFX's own chain: this proves that the signature covers these bytes and
  # was made with the PFX's key, whoever trusts that certificate.
  cafile=${BRANCHLET_SIGN_CAFILE:-}
  if [ -z "$cafile" ]; then
    cafile=$work/ca.pem
    cat /etc/ssl/certs/ca-certificates.crt "$work/certificates.pem" >"$cafile" 2>/dev/null || cp "$work/certificates.pem" "$cafile"
  fi
  if ! osslsigncode verify -CAfile "$cafile" -in "$work/Branchlet.exe" >"$work/verify.log" 2>&1; then
    echo "release: the signed Branchlet.exe does not verify; nothing signed" >&2
    sed 's/^/  /' "$work/verify.log" >&2
    exit 1
  fi
  mkdir -p "$release/signed"
  mv "$work/Branchlet.exe" "$release/signed/Branchlet.exe"
  published=$release/signed/Branchlet.exe
  echo "Signed and verified: signed/Branchlet.exe"
fi

echo "== building the Linux branchlet $version"
linux_build=$out/release-build-linux
rm -rf "$linux_build"
cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANCHLET_TESTS=OFF >/dev/null
cmake --build "$linux_build" --target branchlet >/dev/null
strip -o "$release/branchlet" "$linux_build/branchlet"
# The newest symbol version it asks of glibc is the oldest glibc it runs on.
glibc=$(objdump -T "$release/branchlet" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -1)
echo "The Linux branchlet needs ${glibc/_/ } or later"

(cd "$release" && find . \( -name Branchlet.exe -o -name branchlet \) -printf '%P\n' | sort | xargs sha256sum >SHA256SUMS)

echo "== winget manifests ($package_id $version, $license)"
sha=$(sha256sum "$published" | cut -d' ' -f1 | tr a-f A-F)
manifests=$release/winget/manifests/b/Branchlet/Branchlet/$version
mkdir -p "$manifests"
yaml_text() { printf '"%s"' "$(printf %s "$1" | sed 's/\\/\\\\/g; s/"/\\"/g')"; }

cat >"$manifests/$package_id.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.version.$manifest_version.schema.json
PackageIdentifier: $package_id
PackageVersion: $version
DefaultLocale: en-US
ManifestType: version
ManifestVersion: $manifest_version
YAML

cat >"$manifests/$package_id.installer.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.installer.$manifest_version.schema.json
PackageIdentifier: $package_id
PackageVersion: $version
InstallerType: portable
Commands:
- branchlet
Protocols:
- branchlet
MinimumOSVersion: 10.0.0.0
Installers:
- Architecture: x64
  InstallerUrl: $(yaml_text "$download_base/$version/Branchlet.exe")
  InstallerSha256: $sha
ManifestType: installer
ManifestVersion: $manifest_version
YAML

cat >"$manifests/$package_id.locale.en-US.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.defaultLocale.$manifest_version.schema.json
PackageIdentifier: $package_id
PackageVersion: $version
PackageLocale: en-US
Publisher: $(yaml_text "$publisher")
PackageName: Branchlet
License: $(yaml_text "$license")
ShortDescription: $(yaml_text "$short_description")
Description: $(yaml_text "$description")
Tags:
- steam
- beta
- protocol-handler
ManifestType: defaultLocale
ManifestVersion: $manifest_version
YAML

python3 scripts/check_winget_manifests.py "$manifests" "$published"
echo "Release written to $release:"
(cd "$release" && find . -type f -printf '  %P\n' | sort)
