#!/usr/bin/env python3
"""Prints, as one deb822 sources file, a deb-src entry for each binary
entry in the given apt source files (deb822 .sources or one-line .list):
the same URIs, suites, components and key, so that the source of a package
comes from where its binaries come from."""
import sys

ONE_LINE_OPTIONS = {"signed-by": "Signed-By", "trusted": "Trusted"}


def deb822_stanzas(text):
    stanza, key = {}, None
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if stanza:
                yield stanza
            stanza, key = {}, None
        elif line[0] in " \t" and key:
            stanza[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            key = key.strip().lower()
            stanza[key] = value.strip()
    if stanza:
        yield stanza


def from_deb822(text):
    for s in deb822_stanzas(text):
        if "deb" not in s.get("types", "").split():
            continue
        if s.get("enabled", "yes").strip().lower() == "no":
            continue
        entry = {"URIs": s.get("uris", ""), "Suites": s.get("suites", ""),
                 "Components": s.get("components", "")}
        if "signed-by" in s:
            entry["Signed-By"] = s["signed-by"]
        if "trusted" in s:
            entry["Trusted"] = s["trusted"]
        if entry["URIs"] and entry["Suites"]:
            yield entry


def from_one_line(text):
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line.startswith("deb "):
            continue
        words = line[4:].strip()
        options = {}
        if words.startswith("["):
            inside, words = words[1:].split("]", 1)
            for option in inside.split():
                if "=" in option:
                    name, value = option.split("=", 1)
                    if name.lower() in ONE_LINE_OPTIONS:
                        options[ONE_LINE_OPTIONS[name.lower()]] = value.replace(",", " ")
        parts = words.split()
        if len(parts) < 2:
            continue
        entry = {"URIs": parts[0], "Suites": parts[1], "Components": " ".join(parts[2:])}
        entry.update(options)
        yield entry


def main(paths):
    entries = []
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            continue
        parse = from_deb822 if path.endswith(".sources") else from_one_line
        for entry in parse(text):
            if entry not in entries:
                entries.append(entry)
    if not entries:
        print("no binary apt source found in: " + " ".join(paths), file=sys.stderr)
        return 1
    out = []
    for entry in entries:
        lines = ["Types: deb-src"]
        for key, value in entry.items():
            if value:
                # A value on the lines below (a key block) leaves its first line bare.
                lines.append(f"{key}:{'' if value.startswith(chr(10)) else ' '}{value}")
        out.append("\n".join(lines))
    print("\n\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
