#!/usr/bin/env python3
"""Writes ThirdPartyAcknowledgements.json: the open-source libraries the program
links, each with the version installed here and the licences its Debian
package's copyright file names (/usr/share/doc/<package>/copyright), written for
a person to read: each licence's name and its text, without the file lists of
the machine-readable format.

Run it on the build machine after the libraries change (a new Debian release, a
library added to CMakeLists.txt):

    python3 resources/make-third-party-acknowledgements.py

It fails, writing nothing, when a package or its copyright file is missing.
"""

import json
import os
import re
import subprocess
import sys

# id, name, Debian packages (the first gives the version), licence summary.
LIBRARIES = [
    ("qt", "Qt 6 (Core, Gui, Widgets, D-Bus, Network, SVG)", ["libqt6core6", "libqt6svg6"],
     "GNU Lesser General Public License 3.0"),
    ("sqlite", "SQLite", ["libsqlite3-0"], "Public domain"),
    ("openssl", "OpenSSL", ["libssl3"], "Apache License 2.0"),
    ("icu", "ICU (International Components for Unicode)", ["libicu72"], "Unicode License"),
    ("nlohmann-json", "JSON for Modern C++ (nlohmann/json)", ["nlohmann-json3-dev"], "MIT License"),
    ("zlib", "zlib", ["zlib1g"], "zlib License"),
    ("expat", "Expat", ["libexpat1"], "MIT License"),
    ("libsecret", "libsecret", ["libsecret-1-0"], "GNU Lesser General Public License 2.1 or later"),
    ("cld2", "CLD2 (Compact Language Detector 2)", ["libcld2-0"], "Apache License 2.0"),
    ("poppler", "Poppler (poppler-cpp)", ["libpoppler-cpp0v5"], "GNU General Public License 2.0 or later"),
    ("qpdf", "QPDF", ["libqpdf29"], "Apache License 2.0"),
    ("argon2", "Argon2 reference implementation (libargon2)", ["libargon2-1"], "CC0 1.0 or Apache License 2.0"),
    ("curl", "libcurl", ["libcurl4"], "curl License (MIT-style)"),
    ("tesseract", "Tesseract OCR", ["libtesseract5"], "Apache License 2.0"),
    ("leptonica", "Leptonica", ["liblept5"], "BSD 2-Clause License"),
    ("libphonenumber", "libphonenumber", ["libphonenumber8"], "Apache License 2.0"),
    ("protobuf", "Protocol Buffers (used by libphonenumber)", ["libprotobuf32"], "BSD 3-Clause License"),
    ("abseil", "Abseil (used by libphonenumber)", ["libabsl20220623"], "Apache License 2.0"),
    ("espeak-ng", "eSpeak NG", ["libespeak-ng1"], "GNU General Public License 3.0 or later"),
    ("avahi", "Avahi client library", ["libavahi-client3"], "GNU Lesser General Public License 2.1 or later"),
    ("x11", "X11 client libraries (libX11, libXfixes, libXi, libXtst)",
     ["libx11-6", "libxfixes3", "libxi6", "libxtst6"], "MIT/X11 License"),
    ("linux-pam", "Linux-PAM (libpam)", ["libpam0g"], "BSD 3-Clause License or GNU General Public License"),
]


def package_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        sys.exit(f"{package} is not installed")
    return out.stdout.strip()


def upstream(version):
    version = version.split(":", 1)[-1]
    version = re.sub(r"-[^-]*$", "", version)
    return re.sub(r"[.+~](dfsg|ds).*$", "", version)


def copyright_text(package):
    path = f"/usr/share/doc/{package}/copyright"
    if not os.path.isfile(path):
        sys.exit(f"{path} is missing")
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read().strip()


def is_machine_readable(text):
    return re.match(r"^Format:\s*\S", text) is not None


def stanzas(text):
    """The paragraphs of a machine-readable copyright file, each a list of
    (field, first line, continuation lines)."""
    for block in re.split(r"\n[ \t]*\n", text):
        fields = []
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and fields:
                fields[-1][2].append(line)
            elif ":" in line:
                name, _, value = line.partition(":")
                fields.append((name.strip(), value.strip(), []))
        yield fields


def licence_body(lines):
    """A field's continuation lines as text: one leading space dropped, a
    lone "." standing for an empty line."""
    out = []
    for line in lines:
        line = line[1:] if line[:1] in (" ", "\t") else line
        out.append("" if line.strip() == "." else line.rstrip())
    while out and not out[-1]:
        out.pop()
    return "\n".join(out).strip("\n")


def licences(text):
    """(name, text) for every licence the file names, in first-named order;
    a licence named with no text of its own anywhere in the file has an empty
    text."""
    if not is_machine_readable(text):
        return [("", text.strip())]
    named, bodies = [], {}
    for fields in stanzas(text):
        for field, first, rest in fields:
            if field.lower() != "license" or not first:
                continue
            if first not in named:
                named.append(first)
            body = licence_body(rest)
            if body and not bodies.get(first):
                bodies[first] = body
    return [(name, bodies.get(name, "")) for name in named]


def readable_licences(texts):
    """The licences of one or more copyright files as one text: each licence
    once, its name over its text."""
    parts, seen = [], set()
    for text in texts:
        for name, body in licences(text):
            if name and name in seen:
                continue
            seen.add(name)
            if not name:
                parts.append(body)
            elif body:
                parts.append(f"{name}\n\n{body}")
            else:
                parts.append(name)
    return "\n\n\n".join(parts)


def first_copyright_line(text):
    """The first holder named in the copyright file: its "Files: *" stanza when it
    is in the machine-readable form, else the first line that names a copyright."""
    for stanza in re.split(r"\n\s*\n", text):
        if re.search(r"^Files:\s*\*\s*$", stanza, re.M):
            found = re.search(r"^Copyright:\s*(.*)$", stanza, re.M)
            if found and found.group(1).strip():
                line = found.group(1).strip()
                return line if line.lower().startswith("copyright") or line.startswith("©") else "Copyright " + line
    for line in text.splitlines():
        stripped = line.strip().lstrip("-* ").strip()
        if re.match(r"^(Copyright|\(C\)|©)", stripped, re.I) and re.search(r"\d{4}", stripped):
            return re.sub(r"^Copyright:\s*", "Copyright ", stripped)
    return "See the licence text"


def main():
    entries = []
    for identifier, name, packages, summary in LIBRARIES:
        version = package_version(packages[0])
        licence = readable_licences([copyright_text(package) for package in packages])
        entries.append({
            "id": identifier,
            "name": name,
            "version": upstream(version),
            "revision": "Debian " + ", ".join(f"{p} {package_version(p)}" for p in packages),
            "licenseSummary": summary,
            "copyright": first_copyright_line(copyright_text(packages[0])),
            "licenseText": licence,
            "noticeText": None,
            "directOnly": False,
        })
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ThirdPartyAcknowledgements.json")
    with open(target + ".new", "w", encoding="utf-8") as file:
        json.dump(entries, file, ensure_ascii=False, indent=2)
        file.write("\n")
    os.replace(target + ".new", target)
    print(f"{len(entries)} entries written to {target}")


if __name__ == "__main__":
    main()
