#!/usr/bin/env python3
"""The deb-src list made from the machine's apt sources: same URIs, suites,
components and key, binary entries only."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else "scripts/deb-src-entries.py"

INLINE_KEY = """Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ0000
 -----END PGP PUBLIC KEY BLOCK-----"""

CASES = [
    ("a deb822 entry keeps URIs, suites, components and key",
     {"debian.sources": "Types: deb\nURIs: http://mirror.test/debian\nSuites: bookworm bookworm-updates\n"
                        "Components: main contrib\nSigned-By: /usr/share/keyrings/test.gpg\n"},
     "Types: deb-src\nURIs: http://mirror.test/debian\nSuites: bookworm bookworm-updates\n"
     "Components: main contrib\nSigned-By: /usr/share/keyrings/test.gpg\n"),
    ("source-only, disabled and commented entries are left out",
     {"a.sources": "Types: deb-src\nURIs: http://src.test/\nSuites: x\nComponents: main\n\n"
                   "Types: deb\nEnabled: no\nURIs: http://off.test/\nSuites: x\nComponents: main\n\n"
                   "# Types: deb\n# URIs: http://comment.test/\n\n"
                   "Types: deb deb-src\nURIs: http://on.test/\nSuites: y\nComponents: main\n"},
     "Types: deb-src\nURIs: http://on.test/\nSuites: y\nComponents: main\n"),
    ("a key written into the entry stays whole",
     {"k.sources": "Types: deb\nURIs: http://k.test/\nSuites: z\nComponents: main\n" + INLINE_KEY + "\n"},
     "Types: deb-src\nURIs: http://k.test/\nSuites: z\nComponents: main\n" + INLINE_KEY + "\n"),
    ("one-line entries keep their key and drop the architecture",
     {"sources.list": "# deb http://old.test/ buster main\n"
                      "deb [arch=amd64 signed-by=/k.gpg] http://one.test/debian bookworm main non-free\n"
                      "deb-src http://one.test/debian bookworm main\n"
                      "deb http://two.test/ sid main # trailing words\n"},
     "Types: deb-src\nURIs: http://one.test/debian\nSuites: bookworm\nComponents: main non-free\n"
     "Signed-By: /k.gpg\n\n"
     "Types: deb-src\nURIs: http://two.test/\nSuites: sid\nComponents: main\n"),
    ("the same entry in two files is listed once",
     {"sources.list": "deb http://same.test/ s main\n", "b.list": "deb http://same.test/ s main\n"},
     "Types: deb-src\nURIs: http://same.test/\nSuites: s\nComponents: main\n"),
]


def run(files):
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, text in files.items():
            path = os.path.join(folder, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            paths.append(path)
        paths.append(os.path.join(folder, "missing.sources"))
        return subprocess.run([sys.executable, SCRIPT, *paths], capture_output=True, text=True)


class DebSrcEntries(unittest.TestCase):
    def test_cases(self):
        for name, files, expected in CASES:
            with self.subTest(name):
                result = run(files)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, expected)

    def test_no_binary_entry_is_an_error(self):
        result = run({"sources.list": "deb-src http://src.test/ s main\n"})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        self.assertIn("no binary apt source", result.stderr)


if __name__ == "__main__":
    unittest.main()
