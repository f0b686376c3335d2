#!/usr/bin/env python3
"""Checks the reference manual against the tables and for prose of its own.

What the tables know (each parameter's direction, range and size, each
request's frame and reply code) is generated into the header: the check
regenerates the header and wants the one given to be that one. What the
tables cannot know is checked in the text itself: every export has an
@param for each parameter, in order, with the direction, range and size the
table gives, and with a meaning of its own: more than its name, no
placeholder, not shared with another parameter of the same export, nor with
a parameter of another export that the tables say differs (another C type,
direction or size); it has one @return that says something; and an export's
summary is not the copy of an unrelated export's (one of another method).
Neither the header nor the pages name the library's internal flags.

Usage: check_reference.py HEADER [PAGE ...]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_tables  # noqa: E402  (the tables' model and the header's generator)

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROTOTYPE = re.compile(r"/\*\*((?:(?!\*/).)*)\*/\s*TARVIK_API [^;]*? TARVIK_CALL (\w+)\(([^)]*)\);", re.S)
INTERNAL = re.compile(r"\b[a-z][A-Za-z0-9]*(Ready|Mode)\b")
INTERNAL_ALLOWED = {"recordMode"}  # a parameter's name
PLACEHOLDER = re.compile(r"lorem|ipsum|\bTODO\b|\bTBD\b|\bFIXME\b|\bXXX\b|\bplaceholder\b|\bdescription\b|"
                         r"to be (written|documented)", re.I)
SIZE = re.compile(r"\b(TARVIK_[A-Z0-9_]+_BYTES|[a-z]\w* x [a-z]\w*) bytes\b")
VERSION = re.compile(r'#define TARVIK_VERSION_STRING "([0-9.]+)"')
# Words that say nothing about a parameter on their own.
FILLER = {"the", "a", "an", "of", "to", "its", "this", "that", "is", "value", "parameter", "argument", "in", "out"}
MIN_RETURN_WORDS = 2


def flat(comment):
    return " ".join(line.strip().lstrip("*").strip() for line in comment.splitlines())


def entries(text):
    """The comment's summary, its @param entries (direction, name, text) and
    its @return texts."""
    summary = re.split(r"@param|@return", text, maxsplit=1)[0].strip()
    params = re.findall(r"@param(\[[a-z,]+\])?\s+(\w+)\s*(.*?)\s*(?=@param|@return|$)", text)
    results = [r.strip() for r in re.findall(r"@return\b\s*(.*?)\s*(?=@param|@return|$)", text)]
    return summary, params, results


def name_words(name):
    return {w.lower() for w in re.findall(r"[A-Z]?[a-z]+|[A-Z]+(?![a-z])|\d+", name)}


def facts_of(p):
    return generate_tables.direction(p), p.type, p.size and p.size.text


def prose(text, p):
    """A parameter's text without what the generator adds from the table."""
    text = text.rstrip(".")
    facts = generate_tables.param_facts(p)
    return text[:-len(facts)].strip() if facts and text.endswith(facts) else text


def check_export(e, comment):
    """The problems of one export's comment, against its row of the tables."""
    problems = []
    summary, params, results = entries(flat(comment))
    names = [p.name for p in e.params]
    if [n for _, n, _ in params] != names:
        problems.append(f"@param names {[n for _, n, _ in params]} are not the parameters {names}")
    for (direction, pname, text), p in zip(params, e.params):
        if direction != generate_tables.direction(p):
            problems.append(f"@param{direction} {pname}: the export's use of it makes it "
                            f"{generate_tables.direction(p)}")
        if p.range and f"({p.range[0]} to {p.range[1]})" not in text:
            problems.append(f"@param {pname} does not state its range {p.range[0]} to {p.range[1]}")
        stated = SIZE.findall(text)
        want = p.size.text if p.size else None
        if want and not text.rstrip(".").endswith(f"; {want} bytes"):
            problems.append(f"@param {pname} is a buffer of {want} bytes, but states "
                            f"{', '.join(stated) or 'no size'}")
        elif not want and stated:
            problems.append(f"@param {pname} states a size ({', '.join(stated)}), but it is no buffer")
        own = prose(text, p)
        words = [w.lower() for w in re.findall(r"[A-Za-z0-9]+", own)]
        if not set(words) - FILLER - name_words(pname) or len(words) < 2:
            problems.append(f"@param {pname} only repeats its name")
        if PLACEHOLDER.search(own):
            problems.append(f"@param {pname} is placeholder text")
    seen = {}
    for _, pname, text in params:
        if text and text in seen:
            problems.append(f"@param {pname} has the same text as {seen[text]}")
        seen.setdefault(text, pname)
    if len(results) != 1:
        problems.append("no @return, or more than one")
    elif len(re.findall(r"[A-Za-z0-9]+", results[0])) < MIN_RETURN_WORDS:
        problems.append("a bare @return: it says nothing of what the result means")
    elif PLACEHOLDER.search(results[0]):
        problems.append("@return is placeholder text")
    if PLACEHOLDER.search(summary):
        problems.append("the summary is placeholder text")
    return [f"{e.name}: {p}" for p in problems], summary, params


def shared_text(model, found):
    """Text repeated verbatim where the tables say the things differ: a
    summary of exports of different methods, a parameter meaning for
    parameters of another type, direction or size."""
    problems, summaries, meanings = [], {}, {}
    for e in model.exports:
        if e.name not in found:
            continue
        summary, params = found[e.name]
        if summary:
            summaries.setdefault(summary, []).append(e)
        for (_, pname, text), p in zip(params, e.params):
            meanings.setdefault(prose(text, p), []).append((e, p))
    for text, exports in summaries.items():
        methods = {(e.owner, e.method) for e in exports}
        if len(methods) > 1:
            problems.append(f"{', '.join(e.name for e in exports)}: the same summary for exports of different "
                            f"methods: \"{text[:60]}...\"")
    for text, users in meanings.items():
        kinds = {facts_of(p) for _, p in users}
        if len(kinds) > 1:
            where = ", ".join(f"{e.name}.{p.name}" for e, p in users[:4])
            problems.append(f"{where}: the same text for parameters the tables say differ: \"{text[:60]}\"")
    return problems


def generated_header(header):
    """The problem when the header is not the one the tables generate."""
    version = VERSION.search(header)
    if not version:
        return ["the header states no TARVIK_VERSION_STRING"]
    expected = generate_tables.header(SOURCE, generate_tables.load(SOURCE), version.group(1))
    if expected == header:
        return []
    at = next((i for i, (a, b) in enumerate(zip(header.splitlines(), expected.splitlines()), 1) if a != b),
              min(len(header.splitlines()), len(expected.splitlines())) + 1)
    return [f"the header is not the one the tables generate (first difference at line {at}): edit "
            "src/interface/exports.toml, then build the update-header target"]


def check(header, pages):
    """Every problem of a header and the guide pages (path, text)."""
    model = generate_tables.load(SOURCE)
    rows = {e.name: e for e in model.exports}
    comments = PROTOTYPE.findall(header)
    problems, found = [], {}
    for comment, name, _ in comments:
        if name not in rows:
            problems.append(f"{name}: no export of the tables")
            continue
        own, summary, params = check_export(rows[name], comment)
        problems += own
        found[name] = (summary, params)
    declared = len(re.findall(r"TARVIK_API [^;]*? TARVIK_CALL \w+\(", header))
    if declared != len(comments):
        problems.append(f"{declared - len(comments)} exports have no comment of their own")
    missing = [n for n in rows if n not in found]
    if missing:
        problems.append(f"exports of the tables without a comment: {', '.join(missing[:5])}")
    problems += shared_text(model, found)
    problems += generated_header(header)
    for path, text in pages:
        for lineno, line in enumerate(text.splitlines(), 1):
            for m in INTERNAL.finditer(line):
                if m.group(0) not in INTERNAL_ALLOWED:
                    problems.append(f"{path}:{lineno}: internal name {m.group(0)}")
    return problems, len(comments)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    texts = [(path, open(path, encoding="utf-8").read()) for path in argv[1:]]
    problems, checked = check(texts[0][1], texts)
    for p in problems:
        print(p)
    print(f"reference: {checked} exports checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
