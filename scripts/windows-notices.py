#!/usr/bin/env python3
"""The notices of the libraries that the static Qt in korvane.exe carries.

    windows-notices.py QT_SOURCE OUT

QT_SOURCE is the unpacked qt6-base source the static Qt was built from
(scripts/build-qt-windows.sh). For each library that build takes from Qt's
own copy (-qt-zlib, -qt-libpng, -qt-freetype, -qt-harfbuzz, -qt-pcre,
-qt-doubleconversion), OUT gets a heading with its name, version, licence
and copyright from the library's qt_attribution.json, then the text of
every licence file it names, with CR LF line ends. Fails, writing nothing,
when a library, its attribution or a licence file is missing or empty.
"""

import json
import pathlib
import sys

# The folders under src/3rdparty and the names the notices give them, in
# the order they are listed.
LIBRARIES = [
    ("zlib", "zlib"),
    ("libpng", "libpng"),
    ("freetype", "FreeType"),
    ("harfbuzz-ng", "HarfBuzz"),
    ("pcre2", "PCRE2"),
    ("double-conversion", "double-conversion"),
]


def entries(folder):
    # Qt's attribution files hold raw line breaks inside strings.
    data = json.loads((folder / "qt_attribution.json").read_text(encoding="utf-8"), strict=False)
    return data if isinstance(data, list) else [data]


def notices(source):
    parts = []
    for folder_name, label in LIBRARIES:
        folder = source / "src" / "3rdparty" / folder_name
        if not (folder / "qt_attribution.json").is_file():
            raise SystemExit(f"{folder}: no qt_attribution.json")
        lines = [label, "=" * len(label)]
        for entry in entries(folder):
            licence_files = [entry["LicenseFile"]] if "LicenseFile" in entry else []
            licence_files += entry.get("LicenseFiles", [])
            if not licence_files:
                raise SystemExit(f"{folder}: {entry.get('Name', label)} names no licence file")
            name = entry.get("Name", label)
            if entry.get("Version"):
                name += f", version {entry['Version']}"
            lines += ["", name, f"Licence: {entry.get('License', 'see below')}"]
            copyright_text = entry.get("Copyright", "").strip()
            if copyright_text:
                lines += ["", *copyright_text.splitlines()]
            for licence_file in licence_files:
                path = folder / licence_file
                text = path.read_text(encoding="utf-8", errors="replace").strip() if path.is_file() else ""
                if not text:
                    raise SystemExit(f"{path}: missing or empty")
                lines += ["", f"--- {licence_file} ---", "", *text.splitlines()]
        parts.append("\n".join(lines))
    return parts


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: windows-notices.py QT_SOURCE OUT")
    source, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    intro = (
        "Libraries in korvane.exe\n"
        "========================\n\n"
        "korvane.exe carries Qt (qtbase), linked in statically, under the GNU General\n"
        "Public License, version 3 (LICENSE.txt). Qt brings with it the libraries\n"
        "below, each under its own licence, whose notices follow.\n"
        "Portions of this software are copyright (C) The FreeType Project\n"
        "(www.freetype.org). All rights reserved."
    )
    text = "\n\n\n".join([intro, *notices(source)]) + "\n"
    out.write_bytes(text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8"))


if __name__ == "__main__":
    main()
