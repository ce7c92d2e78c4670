#!/usr/bin/env bash
# The package's copyright file is in Debian's machine-readable format and
# names the project's licences: GPL-3.0-or-later for the programs, MIT
# (Expat) for the bootloader firmware; the AppStream metainfo says the same.
#
#   check_licence.sh SCRATCH APP_ID
set -euo pipefail
root="$1/root"
id="$2"
copyright="$root/usr/share/doc/korvane/copyright"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"

python3 - "$copyright" "$metainfo" <<'PY'
import os
import re
import stat
import sys
import xml.etree.ElementTree as ET

copyright_path, metainfo_path = sys.argv[1], sys.argv[2]
problems = []
problem = problems.append

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"

def paragraphs(text):
    """The copyright file's paragraphs as lists of (field, value lines)."""
    result, current = [], []
    for number, line in enumerate(text.split("\n"), 1):
        if not line.strip():
            if current:
                result.append(current)
            current = []
        elif line[0] in " \t":
            if not current:
                problem(f"line {number}: a continuation line starts a paragraph")
            else:
                current[-1][1].append(line[1:])
        else:
            match = re.fullmatch(r"([!-9;-~][!-9;-~]*):[ \t]*(.*)", line)
            if not match:
                problem(f"line {number}: not a field: {line!r}")
                continue
            name = match.group(1)
            if any(field.lower() == name.lower() for field, _ in current):
                problem(f"line {number}: field {name} twice in one paragraph")
            current.append((name, [match.group(2)]))
    if current:
        result.append(current)
    return [dict((name, lines) for name, lines in p) for p in result]

if not os.path.isfile(copyright_path) or os.path.islink(copyright_path):
    print(f"FAIL: no regular file {copyright_path}", file=sys.stderr)
    sys.exit(1)
mode = stat.S_IMODE(os.stat(copyright_path).st_mode)
if mode != 0o644:
    problem(f"the copyright file's mode is {mode:o}, not 644")
with open(copyright_path, encoding="utf-8") as f:
    text = f.read()
if not text.startswith(f"Format: {FORMAT}\n"):
    problem(f"the first line is not 'Format: {FORMAT}'")

header, *rest = paragraphs(text) or [{}]
for field in ("Format", "Upstream-Name"):
    if field not in header:
        problem(f"the header paragraph lacks {field}")
files = [p for p in rest if "Files" in p]
licences = {p["License"][0].strip(): p["License"][1:] for p in rest if "Files" not in p and "License" in p}
for p in rest:
    if "Files" not in p and "License" not in p:
        problem(f"a paragraph is neither Files nor License: {sorted(p)}")
if not files:
    problem("no Files paragraph")
if not any(p["Files"][0].split() == ["*"] for p in files):
    problem("no Files paragraph for '*' (the first one must cover everything)")
elif files[0]["Files"][0].split() != ["*"]:
    problem("the Files paragraph for '*' is not the first one")

by_pattern = {}
for p in files:
    for field in ("Copyright", "License"):
        if field not in p or not p[field][0].strip():
            problem(f"Files: {p['Files'][0]} has no {field}")
    if "License" not in p:
        continue
    name = p["License"][0].strip()
    for pattern in " ".join(p["Files"]).split():
        by_pattern[pattern] = name
    text_here = [line for line in p["License"][1:] if line.strip()]
    if not text_here and not [line for line in licences.get(name, []) if line.strip()]:
        problem(f"the licence {name} of Files: {p['Files'][0]} has no text and no License paragraph")

expected = {"*": "GPL-3+", "firmware/*": "Expat"}
for pattern, name in expected.items():
    if by_pattern.get(pattern) != name:
        problem(f"Files: {pattern} is under {by_pattern.get(pattern)!r}, not {name}")
gpl = " ".join(line.strip() for line in licences.get("GPL-3+", []))
if "either version 3 of the License, or (at your option) any later version" not in gpl:
    problem("the GPL-3+ paragraph does not grant 'version 3 ... or any later version'")
if "/usr/share/common-licenses/GPL-3" not in gpl:
    problem("the GPL-3+ paragraph does not point at /usr/share/common-licenses/GPL-3")
expat = " ".join(line.strip() for line in licences.get("Expat", []))
if "Permission is hereby granted, free of charge" not in expat:
    problem("the Expat paragraph lacks the licence's text")

project_licence = ET.parse(metainfo_path).getroot().findtext("project_license")
if project_licence != "GPL-3.0-or-later AND MIT":
    problem(f"the metainfo's project_license is {project_licence!r}, not 'GPL-3.0-or-later AND MIT'")

for p in problems:
    print(f"FAIL: {p}", file=sys.stderr)
if problems:
    sys.exit(1)
print(f"{copyright_path}: machine-readable, {len(files)} Files paragraphs; the metainfo says {project_licence}")
PY
