#!/usr/bin/env python3
"""Ed25519 signing of update packages, library files and archive manifests,
and the test packages.

A signed message is the context text, a NUL, then the SHA-512 of the file; a
signature file holds the 128 hex digits of the signature and a line break.
Private keys are files of 64 hex digits (the 32-byte seed), public keys 64 hex
digits.

A set's data archive ("Ludora.dat", "Channel.dat", ...) is signed by its
manifest: the root member "<set>.manifest" lists every other member, one line
each, "<SHA-512 in hex> <size> <name>", after the lines
"QuillmossLudora archive manifest 1" and "set <set>"; "<set>.manifest.sig"
signs it. sign-archive adds both to a stored zip (replacing older ones). An
update package's part carries the manifest of the archive the library rebuilds
from it (the part's members over the installed archive's), so that archive is
a signed release's too.

usage:
  sign-update.py keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE   (kept when both exist)
  sign-update.py sign --key KEY --kind package|library FILE [--out SIGNATURE_FILE]
  sign-update.py sign-archive --key KEY --set SET ARCHIVE
  sign-update.py test-packages --data DATA --key KEY --other-key KEY --library-name NAME --out FOLDER
"""
import argparse
import hashlib
import io
import os
import shutil
import sys
import zipfile

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

CONTEXTS = {"package": b"QuillmossLudora update package 1", "library": b"QuillmossLudora library 1",
            "manifest": b"QuillmossLudora archive manifest 1"}
MANIFEST_HEADER = "QuillmossLudora archive manifest 1"
MEMBER_TIME = (2024, 1, 1, 12, 0, 0)
PART_TIME = (2025, 6, 1, 8, 30, 0)


def load_key(path):
    with open(path) as f:
        return Ed25519PrivateKey.from_private_bytes(bytes.fromhex(f.read().strip()))


def public_hex(key):
    raw = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    return raw.hex()


def signature_text(key, kind, data):
    message = CONTEXTS[kind] + b"\0" + hashlib.sha512(data).digest()
    return key.sign(message).hex() + "\n"


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def keygen(private_path, public_path):
    if os.path.exists(private_path) and os.path.exists(public_path):
        return
    key = Ed25519PrivateKey.generate()
    seed = key.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                             serialization.NoEncryption())
    write(private_path, seed.hex() + "\n")
    write(public_path, public_hex(key) + "\n")


def stored_zip(members, time):
    """A stored-only zip of (name, bytes) pairs in the order given."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_STORED) as zf:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=time)
            info.create_system = 0
            info.external_attr = 0
            zf.writestr(info, data)
    return out.getvalue()


def folder_members(folder):
    members = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                members.append((os.path.relpath(path, folder).replace(os.sep, "/"), f.read()))
    return sorted(members, key=lambda m: m[0].lower())


def manifest_names(set_name):
    return set_name + ".manifest", set_name + ".manifest.sig"


def name_key(name):
    return name.lower().replace("\\", "/")


def manifest_members(key, set_name, members):
    """The two manifest members of a set's archive holding members ((name,
    bytes) pairs; manifest members among them are not listed)."""
    own = {name_key(n) for n in manifest_names(set_name)}
    lines = [MANIFEST_HEADER, "set " + set_name]
    for name, data in members:
        if name_key(name) not in own:
            lines.append("%s %d %s" % (hashlib.sha512(data).hexdigest(), len(data), name))
    text = ("\n".join(lines) + "\n").encode()
    manifest, signature = manifest_names(set_name)
    return [(manifest, text), (signature, signature_text(key, "manifest", text).encode())]


def with_manifest(key, set_name, members):
    """The members, their old manifest replaced by one of them, in name order."""
    own = {name_key(n) for n in manifest_names(set_name)}
    kept = [m for m in members if name_key(m[0]) not in own]
    return sorted(kept + manifest_members(key, set_name, kept), key=lambda m: m[0].lower())


def merged_view(part, current, library):
    """The members of the archive the library rebuilds from a part over the
    installed archive: the part's, then the installed ones it does not hide,
    without the library."""
    hidden = {name_key(n) for n, _ in part}
    merged = list(part) + [m for m in current if name_key(m[0]) not in hidden]
    return [m for m in merged if m[0] != library]


def signed_part(key, set_name, part, current, library):
    """A package part carrying the manifest of the archive rebuilt from it."""
    return list(part) + manifest_members(key, set_name, merged_view(part, current, library))


def sign_archive(key, set_name, path):
    """Adds the set's manifest to the stored zip at path (replacing an older one)."""
    with zipfile.ZipFile(path) as zf:
        members = [(info, zf.read(info)) for info in zf.infolist()]
    own = {name_key(n) for n in manifest_names(set_name)}
    members = [(info, data) for info, data in members if name_key(info.filename) not in own]
    time = members[0][0].date_time if members else MEMBER_TIME
    temporary = path + ".part"
    with zipfile.ZipFile(temporary, "w", compression=zipfile.ZIP_STORED) as zf:
        for info, data in members:
            zf.writestr(info, data)
        for name, data in manifest_members(key, set_name, [(i.filename, d) for i, d in members]):
            info = zipfile.ZipInfo(name, date_time=time)
            info.create_system = 0
            info.external_attr = 0
            zf.writestr(info, data)
    os.replace(temporary, path)


def version_record(number, text):
    return ("CAssetVersionInfo\r\n{\r\n\tVersion Number=%d\r\n\tInfo String=%s\r\n}\r\n" % (number, text)).encode()


def test_packages(args):
    """The current product folder ("current/") and one folder per package
    variant, each holding "Update.qxd" and, when signed, "Update.qxd.sig"."""
    key, other = load_key(args.key), load_key(args.other_key)
    lib = args.library_name
    out = args.out
    shutil.rmtree(out, ignore_errors=True)

    current_library = b"current library build 3\n" * 40
    ludora = folder_members(os.path.join(args.data, "Ludora"))
    ludora.append((lib + ".sig", signature_text(key, "library", current_library).encode()))
    installed = {
        "Ludora": with_manifest(key, "Ludora", ludora),
        "Application": with_manifest(key, "Application", folder_members(os.path.join(args.data, "Application"))),
        "Channel": with_manifest(key, "Channel", folder_members(os.path.join(args.data, "Channel"))),
    }
    for set_name, members in installed.items():
        write(os.path.join(out, "current", set_name + ".dat"), stored_zip(members, MEMBER_TIME))
    write(os.path.join(out, "current", lib), current_library)

    def part(set_name, members):
        """A part's archive, with the manifest of the archive rebuilt from it."""
        return stored_zip(signed_part(key, set_name, members, installed[set_name], lib), PART_TIME)

    new_library = b"new library build 101\n" * 50
    ludora_part = part("Ludora", [
        (lib, new_library),
        (lib + ".sig", signature_text(key, "library", new_library).encode()),
        ("Resources/Ludora.version.txt", version_record(101, "Quillmoss Ludora sample menu package 101")),
        ("Resources/nameval.txt", b"NameValueList\r\n{\r\n\tGreeting=Hello from 101\r\n}\r\n"),
    ])
    bad_library_part = part("Ludora", [
        (lib, new_library),
        (lib + ".sig", signature_text(key, "library", b"some other library").encode()),
        ("Resources/Ludora.version.txt", version_record(101, "bad library")),
    ])
    application_part = part("Application", [
        ("Resources/Application.version.txt", version_record(7, "Sample game package 7")),
        ("Resources/Game/level.txt", b"level one\r\n"),
    ])
    channel_part = part("Channel", [("Resources/Channel.version.txt", version_record(12, "Sample channel 12"))])

    # Parts against the current product's versions (Ludora 3, Application 1, Channel 1).
    def ludora_part_of(version):
        return part("Ludora", [
            (lib, new_library),
            (lib + ".sig", signature_text(key, "library", new_library).encode()),
            ("Resources/Ludora.version.txt", version_record(version, "Ludora %d" % version)),
        ])

    def record_part(set_name, version):
        record = version_record(version, "%s %d" % (set_name, version))
        return part(set_name, [("Resources/%s.version.txt" % set_name, record)])

    full = stored_zip([("Ludora.upd", ludora_part), ("Application.upd", application_part),
                       ("Channel.upd", channel_part)], PART_TIME)
    one = stored_zip([("Application.upd", application_part)], PART_TIME)
    variants = {
        "full": (full, signature_text(key, "package", full)),
        "one-member": (one, signature_text(key, "package", one)),
        "truncated": (full[: len(full) // 2], signature_text(key, "package", full)),
        "unsigned": (full, None),
        "unknown-key": (full, signature_text(other, "package", full)),
        "other-package": (full, signature_text(key, "package", one)),
        "library-context": (full, signature_text(key, "library", full)),
        "malformed": (full, signature_text(key, "package", full) + "\n"),
    }
    built = {
        "application-channel": [("Application.upd", application_part), ("Channel.upd", channel_part)],
        "not-a-zip": [("Ludora.upd", b"this is not an archive at all" * 10), ("Application.upd", application_part)],
        "bad-library": [("Ludora.upd", bad_library_part), ("Application.upd", application_part)],
        "no-parts": [("Readme.txt", b"nothing"), ("Other.bin", b"nothing either")],
        # Rollbacks and replays: an older Ludora part (beside an equal one),
        # a newer Ludora part beside an older channel, everything as installed,
        # and a part without its version record.
        "older": [("Ludora.upd", ludora_part_of(2)), ("Application.upd", record_part("Application", 1))],
        "mixed-older": [("Ludora.upd", ludora_part), ("Channel.upd", record_part("Channel", 0))],
        "installed": [("Ludora.upd", ludora_part_of(3)), ("Application.upd", record_part("Application", 1)),
                      ("Channel.upd", record_part("Channel", 1))],
        "no-version": [("Application.upd", part("Application", [("Resources/Game/level.txt", b"level two\r\n")])),
                       ("Channel.upd", channel_part)],
    }
    for name, members in built.items():
        package = stored_zip(members, PART_TIME)
        variants[name] = (package, signature_text(key, "package", package))
    for name, (package, signature) in variants.items():
        write(os.path.join(out, name, "Update.qxd"), package)
        if signature is not None:
            write(os.path.join(out, name, "Update.qxd.sig"), signature)

    # Shared-folder copies: "shared-<case>/" holds a library and "Ludora.dat",
    # "channel-<case>/" a "Channel.dat"; signed with the key unless the case
    # says otherwise, and some changed after signing.
    def ludora_members_with(record, signature):
        items = [m for m in ludora if m[0] not in ("Resources/Ludora.version.txt", lib + ".sig")]
        return items + [("Resources/Ludora.version.txt", record), (lib + ".sig", signature.encode())]

    def after_signing(members, change):
        if change == "tampered":  # a form rewritten: its bytes no longer those listed
            form = "Resources/Forms/QLPurchasingLayout.guiform.txt"
            return [(n, d.replace(b"http", b"HTTP") if n == form else d) for n, d in members]
        if change == "extra":  # a member added to a signed archive
            return members + [("Resources/Forms/Extra.guiform.txt", b"CForm\r\n{\r\n}\r\n")]
        return members

    def shared_pair(case, version, library, signed_bytes, record=None, signer=key, change=None):
        members = ludora_members_with(record or version_record(version, "shared %d" % version),
                                      signature_text(key, "library", signed_bytes))
        if signer is not None:
            members = with_manifest(signer, "Ludora", members)
        archive = stored_zip(sorted(after_signing(members, change), key=lambda m: m[0].lower()), PART_TIME)
        write(os.path.join(out, "shared-" + case, lib), library)
        write(os.path.join(out, "shared-" + case, "Ludora.dat"), archive)

    shared_library = b"shared library build 5\n" * 30
    shared_pair("newer", 5, shared_library, shared_library)
    shared_pair("older", 2, shared_library, shared_library)
    shared_pair("equal", 3, shared_library, shared_library)
    shared_pair("bad-signature", 5, shared_library, b"another library")
    shared_pair("not-a-number", 0, shared_library, shared_library,
                record=b"CAssetVersionInfo\r\n{\r\n\tVersion Number=five\r\n}\r\n")
    shared_pair("unsigned", 5, shared_library, shared_library, signer=None)
    shared_pair("other-key", 5, shared_library, shared_library, signer=other)
    shared_pair("tampered", 5, shared_library, shared_library, change="tampered")
    shared_pair("extra", 5, shared_library, shared_library, change="extra")
    # Signed afterwards as make-product.py signs the product's archives.
    shared_pair("sign-archive", 6, shared_library, shared_library, signer=None)
    sign_archive(key, "Ludora", os.path.join(out, "shared-sign-archive", "Ludora.dat"))
    portal = [m for m in installed["Channel"] if m[0].lower().endswith("managerinfo.txt")]
    for case, version, signer, change in (("newer", 9, key, None), ("older", 0, key, None), ("equal", 1, key, None),
                                          ("unsigned", 9, None, None), ("extra", 9, key, "portal")):
        members = [("Resources/Channel.version.txt", version_record(version, "channel %d" % version))]
        if signer is not None:
            members = with_manifest(signer, "Channel", members)
        if change == "portal":  # the portal and order addresses added after signing
            members = members + portal
        write(os.path.join(out, "channel-" + case, "Channel.dat"),
              stored_zip(sorted(members, key=lambda m: m[0].lower()), PART_TIME))
    write(os.path.join(out, "trusted.pub"), public_hex(key) + "\n")
    write(os.path.join(out, "stamp"), "")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    k = sub.add_parser("keygen")
    k.add_argument("private")
    k.add_argument("public")
    s = sub.add_parser("sign")
    s.add_argument("--key", required=True)
    s.add_argument("--kind", choices=sorted(CONTEXTS), required=True)
    s.add_argument("--out")
    s.add_argument("file")
    a = sub.add_parser("sign-archive")
    a.add_argument("--key", required=True)
    a.add_argument("--set", required=True)
    a.add_argument("archive")
    t = sub.add_parser("test-packages")
    for option in ("--data", "--key", "--other-key", "--library-name", "--out"):
        t.add_argument(option, required=True)
    args = parser.parse_args()
    if args.command == "keygen":
        keygen(args.private, args.public)
    elif args.command == "sign":
        with open(args.file, "rb") as f:
            text = signature_text(load_key(args.key), args.kind, f.read())
        if args.out:
            write(args.out, text)
        else:
            sys.stdout.write(text)
    elif args.command == "sign-archive":
        sign_archive(load_key(args.key), args.set, args.archive)
    else:
        test_packages(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
