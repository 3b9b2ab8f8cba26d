"""The include graph between components, shared by scripts/check-includes and scripts/structure-figures so
that the check and the figure count the same pairs.

A component is a header with its source and the source's "+Part.cpp" files (Foo.hpp, Foo.cpp, Foo+Bar.cpp),
named by its folder and stem ("app/model/Foo"). Component A includes component B when one of A's files
includes B's header; two components include each other when each includes the other.
"""

import os
import re

SOURCE_ROOTS = ("app", "core", "platform")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def component_of(path):
    """The component a .hpp or .cpp file belongs to: its folder and its stem up to the first "+"."""
    folder, base = os.path.split(path)
    stem = os.path.splitext(base)[0].split("+", 1)[0]
    return f"{folder}/{stem}" if folder else stem


def is_component_file(path):
    return path.endswith((".hpp", ".cpp"))


def includes_of(lines):
    """(line number, included path) of each quoted include among the lines."""
    for number, line in enumerate(lines, 1):
        if "include" not in line:
            continue
        match = INCLUDE_LINE.match(line)
        if match:
            yield number, match.group(1)


def mutual_pairs(files):
    """The pairs of components that include each other.

    files maps each file's path under the root ("app/model/Foo.cpp") to its lines; only .hpp and .cpp
    files take part, and only includes of headers among them count. Returns a sorted list of
    (a, b, a_to_b, b_to_a) with a < b, where a_to_b is the first include of b's header by a file of a, as
    (file, line, included), in the order of the sorted paths, and b_to_a the same the other way.
    """
    headers = {path for path in files if path.endswith(".hpp")}
    first_edge = {}
    for path in sorted(files):
        if not is_component_file(path):
            continue
        mine = component_of(path)
        for number, included in includes_of(files[path]):
            if included not in headers:
                continue
            other = component_of(included)
            if other != mine:
                first_edge.setdefault((mine, other), (path, number, included))
    return sorted((a, b, first_edge[(a, b)], first_edge[(b, a)])
                  for a, b in first_edge if a < b and (b, a) in first_edge)
