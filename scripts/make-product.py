#!/usr/bin/env python3
"""Assembles a product folder: the library file and the three data archives
("Ludora.dat", "Application.dat", "Channel.dat"), each a stored-only zip of one
folder under the data folder (member names relative to that folder, "/" separated).
The archives are reproducible: sorted members, fixed times, no extra fields.
Files the library cannot start a catalogue menu without (the application list
"Main", the portal record "QLManagerData", the "Ludora" version record) must be
in one of the packages' "Resources" folders, or no product is made.

With --sign-key and a library, when the key file exists, "Ludora.dat" also
holds the library's signature as its root member "<library file>.sig" (made by
sign-update.py); without the key the archives are built unsigned.

usage: make-product.py --data DATA_FOLDER --out PRODUCT_FOLDER [--library FILE] [--sign-key KEY]
"""
import argparse
import os
import shutil
import subprocess
import sys
import zipfile

PACKAGES = (("Ludora", "Ludora.dat"), ("Application", "Application.dat"), ("Channel", "Channel.dat"))
MEMBER_TIME = (2024, 1, 1, 12, 0, 0)
REQUIRED_RESOURCES = ("main.applicationlist.txt", "qlmanagerdata.managerinfo.txt", "ludora.version.txt")


def package_members(folder):
    members = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in files:
            path = os.path.join(root, name)
            members.append((os.path.relpath(path, folder).replace(os.sep, "/"), path))
    return sorted(members, key=lambda m: m[0].lower())


def write_archive(folder, archive, extra=()):
    """extra: (member name, bytes) pairs added to the folder's files."""
    members = []
    for member, path in package_members(folder):
        with open(path, "rb") as f:
            members.append((member, f.read()))
    members = sorted(members + list(extra), key=lambda m: m[0].lower())
    temporary = archive + ".part"
    with zipfile.ZipFile(temporary, "w", compression=zipfile.ZIP_STORED) as zf:
        for member, data in members:
            info = zipfile.ZipInfo(member, date_time=MEMBER_TIME)
            info.compress_type = zipfile.ZIP_STORED
            info.create_system = 0
            info.external_attr = 0
            zf.writestr(info, data)
    os.replace(temporary, archive)


def missing_required(data):
    found = set()
    for folder, _ in PACKAGES:
        for member, _ in package_members(os.path.join(data, folder)):
            parts = member.lower().split("/")
            if parts[0] == "resources":
                found.add(parts[-1])
    return [name for name in REQUIRED_RESOURCES if name not in found]


def library_signature(library, key):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sign-update.py")
    text = subprocess.run([sys.executable, script, "sign", "--key", key, "--kind", "library", library],
                          check=True, capture_output=True).stdout
    return [(os.path.basename(library) + ".sig", text)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--library")
    parser.add_argument("--sign-key")
    args = parser.parse_args()
    missing = missing_required(args.data)
    if missing:
        print("make-product: missing below Resources/: " + ", ".join(missing), file=sys.stderr)
        return 1
    signed = bool(args.library and args.sign_key and os.path.exists(args.sign_key))
    os.makedirs(args.out, exist_ok=True)
    for folder, archive in PACKAGES:
        source = os.path.join(args.data, folder)
        target = os.path.join(args.out, archive)
        if os.path.isdir(source):
            extra = library_signature(args.library, args.sign_key) if signed and folder == "Ludora" else ()
            write_archive(source, target, extra)
        elif os.path.exists(target):
            os.remove(target)
    if args.library:
        shutil.copyfile(args.library, os.path.join(args.out, os.path.basename(args.library)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
