#!/usr/bin/env python3
"""Assembles a product folder: the library file and the three data archives
("Ludora.dat", "Application.dat", "Channel.dat"), each a stored-only zip of one
folder under the data folder (member names relative to that folder, "/" separated).
The archives are reproducible: sorted members, fixed times, no extra fields.
Files the library cannot start a catalogue menu without (the application list
"Main", the portal record "QLManagerData", the "Ludora" version record) must be
in one of the packages' "Resources" folders, or no product is made.

With --sign-key, when the key file exists, every archive is signed by its
manifest (the root members "<set>.manifest" and "<set>.manifest.sig", made by
sign-update.py sign-archive) and, with a library, "Ludora.dat" also holds the
library's signature as its root member "<library file>.sig"; without the key
the archives are built unsigned.

With --server HOST:PORT (the tests pass their loopback server, "localhost"
and its HTTPS port) the product talks to that server: in "Channel.dat" the
portal record's "http://localhost/" addresses become "https://HOST:PORT/", and
the channel gets its own copy of the purchasing form whose web post controls
send to HOST:PORT over HTTPS (a channel form wins over the Ludora one of the
same name). Without it the forms keep their own harmless address.

usage: make-product.py --data DATA_FOLDER --out PRODUCT_FOLDER [--library FILE] [--sign-key KEY]
                       [--server HOST:PORT]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import zipfile

PACKAGES = (("Ludora", "Ludora.dat"), ("Application", "Application.dat"), ("Channel", "Channel.dat"))
MEMBER_TIME = (2024, 1, 1, 12, 0, 0)
REQUIRED_RESOURCES = ("main.applicationlist.txt", "qlmanagerdata.managerinfo.txt", "ludora.version.txt")


PORTAL_RECORD = "resources/qlmanagerdata.managerinfo.txt"
PURCHASING_FORM = "Resources/Forms/QLPurchasingLayout.guiform.txt"
PORTAL_PLACEHOLDER = b"http://localhost/"


def parse_server(text):
    host, sep, port = text.rpartition(":")
    if not sep or not re.fullmatch(r"[A-Za-z0-9.-]+", host) or not port.isdigit() or not 0 < int(port) < 65536:
        raise argparse.ArgumentTypeError("expected HOST:PORT, got '%s'" % text)
    return host, int(port)


def point_posts_at(form, host, port):
    """The form's text with every web post control's server, port and security
    set; the other lines are kept byte for byte (the library's written form)."""
    out, depth = [], None
    for line in form.split(b"\r\n"):
        indent = len(line) - len(line.lstrip(b"\t"))
        if depth is None and line.endswith(b"=CFormWebPostFormControl"):
            depth = indent
        elif depth is not None and indent == depth and line.strip() == b"}":
            depth = None
        elif depth is not None and indent == depth + 1:
            name = line.strip().partition(b"=")[0]
            value = {b"Server Name": host.encode(), b"Port Number": str(port).encode(), b"Send Securely": b"1"}.get(name)
            if value is not None:
                line = b"\t" * indent + name + b"=" + value
        out.append(line)
    return b"\r\n".join(out)


def server_members(data, server):
    """Channel members for a product that talks to HOST:PORT: (name, bytes) pairs
    replacing or adding to the channel folder's own files."""
    host, port = server
    members = []
    for member, path in package_members(os.path.join(data, "Channel")):
        if member.lower() == PORTAL_RECORD:
            with open(path, "rb") as f:
                record = f.read()
            members.append((member, record.replace(PORTAL_PLACEHOLDER, b"https://%s:%d/" % (host.encode(), port))))
    with open(os.path.join(data, "Ludora", *PURCHASING_FORM.split("/")), "rb") as f:
        members.append((PURCHASING_FORM, point_posts_at(f.read(), host, port)))
    return members


def package_members(folder):
    members = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in files:
            path = os.path.join(root, name)
            members.append((os.path.relpath(path, folder).replace(os.sep, "/"), path))
    return sorted(members, key=lambda m: m[0].lower())


def write_archive(folder, archive, extra=()):
    """extra: (member name, bytes) pairs added to the folder's files, or
    replacing the file of the same name."""
    replaced = {member.lower() for member, _ in extra}
    members = []
    for member, path in package_members(folder):
        if member.lower() in replaced:
            continue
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


SIGN_UPDATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sign-update.py")


def library_signature(library, key):
    text = subprocess.run([sys.executable, SIGN_UPDATE, "sign", "--key", key, "--kind", "library", library],
                          check=True, capture_output=True).stdout
    return [(os.path.basename(library) + ".sig", text)]


def sign_archive(archive, set_name, key):
    subprocess.run([sys.executable, SIGN_UPDATE, "sign-archive", "--key", key, "--set", set_name, archive], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--library")
    parser.add_argument("--sign-key")
    parser.add_argument("--server", type=parse_server, help="HOST:PORT of the order and portal server")
    args = parser.parse_args()
    missing = missing_required(args.data)
    if missing:
        print("make-product: missing below Resources/: " + ", ".join(missing), file=sys.stderr)
        return 1
    key = args.sign_key if args.sign_key and os.path.exists(args.sign_key) else None
    os.makedirs(args.out, exist_ok=True)
    for folder, archive in PACKAGES:
        source = os.path.join(args.data, folder)
        target = os.path.join(args.out, archive)
        if os.path.isdir(source):
            extra = ()
            if key and args.library and folder == "Ludora":
                extra = library_signature(args.library, key)
            elif args.server and folder == "Channel":
                extra = server_members(args.data, args.server)
            write_archive(source, target, extra)
            if key:
                sign_archive(target, folder, key)
        elif os.path.exists(target):
            os.remove(target)
    if args.library:
        shutil.copyfile(args.library, os.path.join(args.out, os.path.basename(args.library)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
