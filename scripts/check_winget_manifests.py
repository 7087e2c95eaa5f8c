#!/usr/bin/env python3
"""Checks a winget manifest set (version, installer, defaultLocale) against
the rules of the manifest schema 1.6.0 that matter for it: the required
fields of each manifest type, the patterns and lengths of the fields this
project writes, and that the three files agree with each other and with the
file they describe. Written from the schema's published field rules; the
schema itself is not fetched.

    check_winget_manifests.py <folder of the three manifests> <installer file>

Prints each problem and exits 1, or exits 0 when there is none.
"""
import hashlib
import pathlib
import re
import sys

import yaml

# The "required" lists of manifest.<type>.1.6.0.json.
REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
                      "ShortDescription", "ManifestType", "ManifestVersion"],
}
INSTALLER_REQUIRED = ["Architecture", "InstallerUrl", "InstallerSha256"]

# (pattern, minimum length, maximum length) of the schema's field definitions.
FIELDS = {
    "PackageIdentifier": (r"^[^\.\s\\/:\*\?\"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?\"<>\|\x01-\x1f]{1,32}){1,7}$", 1, 128),
    "PackageVersion": (r"^[^\\/:\*\?\"<>\|\x01-\x1f]+$", 1, 128),
    "DefaultLocale": (r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$", 1, 20),
    "PackageLocale": (r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$", 1, 20),
    "ManifestVersion": (r"^(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])"
                        r"(\.(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])){2}$",
                        1, 20),
    "Publisher": (None, 2, 256),
    "PackageName": (None, 2, 256),
    "License": (None, 3, 512),
    "ShortDescription": (None, 3, 256),
    "Description": (None, 3, 10000),
    "MinimumOSVersion": (r"^(0|[1-9][0-9]{0,4})(\.(0|[1-9][0-9]{0,4})){0,3}$", 1, 128),
}
INSTALLER_FIELDS = {
    "InstallerUrl": (r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$", 1, 2048),
    "InstallerSha256": (r"^[A-Fa-f0-9]{64}$", 64, 64),
}
ARCHITECTURES = {"x86", "x64", "arm", "arm64", "neutral"}
INSTALLER_TYPES = {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable"}
# List fields: (most entries, most characters per entry, pattern).
LISTS = {
    "Tags": (16, 40, None),
    "Commands": (16, 40, None),
    "Protocols": (64, 2048, re.compile(r"^[a-z][-a-z0-9\.\+]*$")),
}


def check_field(problems, where, name, value, rule):
    pattern, least, most = rule
    if not isinstance(value, str):
        problems.append(f"{where}: {name} is not a text")
        return
    if not least <= len(value) <= most:
        problems.append(f"{where}: {name} has {len(value)} characters, not {least} to {most}")
    if pattern and not re.match(pattern, value):
        problems.append(f"{where}: {name} {value!r} does not match the schema's pattern")


def main():
    folder, installer_file = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    problems = []
    manifests = {}
    for path in sorted(folder.glob("*.yaml")):
        data = yaml.safe_load(path.read_text(encoding="utf-8"))
        kind = data.get("ManifestType") if isinstance(data, dict) else None
        if kind not in REQUIRED:
            problems.append(f"{path.name}: unknown ManifestType {kind!r}")
            continue
        if kind in manifests:
            problems.append(f"{path.name}: a second {kind} manifest")
        manifests[kind] = (path.name, data)
    for kind in REQUIRED:
        if kind not in manifests:
            problems.append(f"no {kind} manifest in {folder}")

    for kind, (name, data) in manifests.items():
        for field in REQUIRED[kind]:
            if data.get(field) in (None, "", []):
                problems.append(f"{name}: required field {field} is missing")
        for field, rule in FIELDS.items():
            if field in data:
                check_field(problems, name, field, data[field], rule)
        for field, (count, most, pattern) in LISTS.items():
            values = data.get(field, [])
            if not isinstance(values, list) or len(values) > count:
                problems.append(f"{name}: {field} is not a list of at most {count} entries")
                continue
            for value in values:
                if not (isinstance(value, str) and 1 <= len(value) <= most and (pattern is None or pattern.match(value))):
                    problems.append(f"{name}: {field} entry {value!r} breaks the schema's rule")

    # The three files describe one package version.
    identities = {(d.get("PackageIdentifier"), str(d.get("PackageVersion"))) for _, d in manifests.values()}
    if len(identities) > 1:
        problems.append(f"the manifests name different packages or versions: {sorted(identities)}")
    if "version" in manifests and "defaultLocale" in manifests:
        if manifests["version"][1].get("DefaultLocale") != manifests["defaultLocale"][1].get("PackageLocale"):
            problems.append("DefaultLocale of the version manifest is not the PackageLocale of the defaultLocale one")
    if len({d.get("ManifestVersion") for _, d in manifests.values()}) > 1:
        problems.append("the manifests give different ManifestVersion values")

    if "installer" in manifests:
        name, data = manifests["installer"]
        root_type = data.get("InstallerType")
        installers = data.get("Installers") or []
        if not isinstance(installers, list) or not 1 <= len(installers) <= 1024:
            problems.append(f"{name}: Installers must list 1 to 1024 installers")
            installers = []
        digest = hashlib.sha256(installer_file.read_bytes()).hexdigest()
        for index, entry in enumerate(installers):
            where = f"{name}: installer {index}"
            for field in INSTALLER_REQUIRED:
                if not entry.get(field):
                    problems.append(f"{where}: required field {field} is missing")
            for field, rule in INSTALLER_FIELDS.items():
                if field in entry:
                    check_field(problems, where, field, entry[field], rule)
            if entry.get("Architecture") not in ARCHITECTURES:
                problems.append(f"{where}: Architecture {entry.get('Architecture')!r} is not one of the schema's")
            kind = entry.get("InstallerType", root_type)
            if kind not in INSTALLER_TYPES:
                problems.append(f"{where}: InstallerType {kind!r} is missing or not one of the schema's")
            if kind == "portable" and not (entry.get("Commands") or data.get("Commands")):
                problems.append(f"{where}: a portable package needs Commands for its alias")
            if str(entry.get("InstallerSha256", "")).lower() != digest:
                problems.append(f"{where}: InstallerSha256 is not the SHA-256 of {installer_file.name} ({digest})")

    for problem in problems:
        print(f"winget manifest: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"winget manifests: {len(manifests)} files, required fields and rules of schema 1.6.0 met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
