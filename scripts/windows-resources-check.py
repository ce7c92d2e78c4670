#!/usr/bin/env python3
"""Checks that Windows programs carry what Explorer shows of them: an icon
group, and a version resource whose file and product versions are the
project's and whose strings hold a copyright. Reads the programs' resource
section itself, so it needs no Windows tool.

    scripts/windows-resources-check.py VERSION PROGRAM.exe...

VERSION is the project's, e.g. 1.18. Prints one line per program; exits 1
naming what a program lacks.
"""
import struct
import sys

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


class NotAProgram(Exception):
    pass


def sections(data):
    """The PE sections as (virtual address, virtual size, file offset), and
    the resource directory's virtual address."""
    if data[:2] != b"MZ":
        raise NotAProgram("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise NotAProgram("no PE header")
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    found = []
    for i in range(count):
        entry = table + 40 * i
        vsize, vaddr, raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
        found.append((vaddr, max(vsize, raw_size), raw_offset))
    return found, resource_rva


def resources(data):
    """{type: {name: bytes}} of the first language of every resource."""
    found, root_rva = sections(data)
    if root_rva == 0:
        return {}

    def offset_of(rva):
        for vaddr, size, raw in found:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise NotAProgram("resource address 0x%x outside every section" % rva)

    root = offset_of(root_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            yield key, target

    def leaf(target):
        while target & 0x80000000:  # a further directory: take its first entry
            target = next(entries(root + (target & 0x7FFFFFFF)))[1]
        rva, size = struct.unpack_from("<II", data, root + target)
        start = offset_of(rva)
        return data[start:start + size]

    tree = {}
    for type_id, type_target in entries(root):
        if not type_target & 0x80000000:
            continue
        names = tree.setdefault(type_id, {})
        for name, target in entries(root + (type_target & 0x7FFFFFFF)):
            names[name] = leaf(target)
    return tree


def version_info(block):
    """The fixed file and product versions as "a.b.c.d" and the strings of
    every StringTable of a VS_VERSIONINFO resource."""

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        return at + length, key, value_length, kind, value_at

    end, key, value_length, _, value_at = node(0)
    if key != "VS_VERSION_INFO":
        raise NotAProgram("version resource without VS_VERSION_INFO")
    fixed = struct.unpack_from("<13I", block, value_at)
    if fixed[0] != FIXED_FILE_INFO_SIGNATURE:
        raise NotAProgram("version resource without its fixed part")

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    file_version, product_version = dotted(fixed[2], fixed[3]), dotted(fixed[4], fixed[5])
    strings = {}

    def children(start, stop):
        at = (start + 3) & ~3
        while at < stop:
            child_end, child_key, child_value_length, child_kind, child_value_at = node(at)
            if child_end <= at:
                break
            yield at, child_end, child_key, child_value_length, child_kind, child_value_at
            at = (child_end + 3) & ~3

    for _, info_end, info_key, _, _, info_value_at in children(value_at + value_length, end):
        if info_key != "StringFileInfo":
            continue
        for _, table_end, _, _, _, table_value_at in children(info_value_at, info_end):
            for _, _, name, length, kind, at in children(table_value_at, table_end):
                raw = block[at:at + 2 * length] if kind == 1 else block[at:at + length]
                strings[name] = raw.decode("utf-16-le").rstrip("\0")
    return file_version, product_version, strings


def problems(path, version):
    with open(path, "rb") as f:
        data = f.read()
    try:
        tree = resources(data)
    except (NotAProgram, struct.error, StopIteration) as e:
        return ["unreadable resources (%s)" % e], None
    found = []
    if not tree.get(RT_GROUP_ICON) or not tree.get(RT_ICON):
        found.append("no icon group")
    if not tree.get(RT_VERSION):
        found.append("no version resource")
        return found, None
    try:
        file_version, product_version, strings = version_info(next(iter(tree[RT_VERSION].values())))
    except (NotAProgram, struct.error, UnicodeDecodeError) as e:
        return found + ["unreadable version resource (%s)" % e], None
    parts = [int(p) for p in version.split(".")]
    expected = ".".join(str(p) for p in (parts + [0, 0, 0, 0])[:4])
    if file_version != expected:
        found.append("file version %s, not %s" % (file_version, expected))
    if product_version != expected:
        found.append("product version %s, not %s" % (product_version, expected))
    for key in ("FileVersion", "ProductVersion"):
        if strings.get(key) != version:
            found.append("%s %r, not %r" % (key, strings.get(key), version))
    if not strings.get("LegalCopyright", "").startswith("Copyright"):
        found.append("no copyright (LegalCopyright %r)" % strings.get("LegalCopyright"))
    return found, strings.get("LegalCopyright")


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    version, programs = argv[1], argv[2:]
    status = 0
    for path in programs:
        found, copyright_text = problems(path, version)
        if found:
            print("%s: %s" % (path, "; ".join(found)), file=sys.stderr)
            status = 1
        else:
            print("%s: icon group, version %s, %s" % (path.rsplit("/", 1)[-1], version, copyright_text))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
