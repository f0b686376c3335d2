#!/usr/bin/env python3
"""Checks that the reference manual answers every question about an export:
in the header, each export's comment has an @param for each parameter, in
order, with its direction for a pointer, a meaning that is more than its
name, and its size in bytes for a buffer (a parameter with a size in the
export table), and it has an @return; and neither the header nor the pages
name the library's internal flags.

Usage: check_reference.py HEADER [PAGE ...]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_tables import load  # noqa: E402  (the one rule of what a buffer is: a size in the table)

PROTOTYPE = re.compile(r"/\*\*((?:(?!\*/).)*)\*/\s*TARVIK_API [^;]*? TARVIK_CALL (\w+)\(([^)]*)\);", re.S)
INTERNAL = re.compile(r"\b[a-z][A-Za-z0-9]*(Ready|Mode)\b")
INTERNAL_ALLOWED = {"recordMode"}  # a parameter's name
SIZE = re.compile(r"\b(TARVIK_[A-Z0-9_]+_BYTES|[a-z]\w* x [a-z]\w*) bytes\b")  # a constant, or a product of arguments


def parameters(text):
    if text.strip() == "void":
        return []
    out = []
    for p in text.split(","):
        m = re.match(r"^(.*[^ ]) +(\w+)$", p.strip())
        out.append((m.group(1).replace(" *", "*"), m.group(2)))
    return out


def buffers(source):
    """The names of each export's buffer parameters, from the export table."""
    return {e.name: {p.name for p in e.params if p.size} for e in load(source).exports}


def check_export(name, comment, params, buffer_names):
    problems = []
    text = " ".join(line.strip().lstrip("*").strip() for line in comment.splitlines())
    entries = re.findall(r"@param(\[[a-z,]+\])?\s+(\w+)\s+(.*?)(?=@param|@return|$)", text)
    if [e[1] for e in entries] != [p[1] for p in params]:
        problems.append(f"@param names {[e[1] for e in entries]} are not the parameters {[p[1] for p in params]}")
    for (direction, pname, meaning), (ctype, _) in zip(entries, params):
        words = re.sub(r"[^A-Za-z0-9 ]", " ", meaning).split()
        if len(words) < 2 or " ".join(words).lower() == pname.lower():
            problems.append(f"@param {pname} only repeats its name")
        if ctype.endswith("*") and direction not in ("[in]", "[out]", "[in,out]"):
            problems.append(f"@param {pname} is a pointer without [in] or [out]")
        if pname in buffer_names and not SIZE.search(meaning) and "not written" not in meaning:
            problems.append(f"@param {pname} is a buffer that states no size in bytes")
    if len(re.findall(r"@return\b", text)) != 1:
        problems.append("no @return, or more than one")
    return [f"{name}: {p}" for p in problems]


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    header = open(argv[1]).read()
    found = PROTOTYPE.findall(header)
    sized = buffers(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    problems = []
    for comment, name, params in found:
        problems += check_export(name, comment, parameters(params), sized.get(name, set()))
    declared = len(re.findall(r"TARVIK_API [^;]*? TARVIK_CALL \w+\(", header))
    if declared != len(found):
        problems.append(f"{declared - len(found)} exports have no comment of their own")
    for path in argv[1:]:
        for lineno, line in enumerate(open(path), 1):
            for m in INTERNAL.finditer(line):
                if m.group(0) not in INTERNAL_ALLOWED:
                    problems.append(f"{path}:{lineno}: internal name {m.group(0)}")
    for p in problems:
        print(p)
    print(f"reference: {len(found)} exports checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
