#!/usr/bin/env python3
"""Writes the section 3 manual pages of the exports from the export table,
through generate_tables.py's model, so that they say what the header says:

  tarvik.3.gz           the library: the families, compiling and linking
  tarvik-FAMILY.3.gz    one page per group of src/interface/exports.toml
  NAME.3.gz             a link per export to its family's page

Pages are gzipped without a name or time, so that builds are reproducible.

Usage: generate_man_pages.py SOURCE_DIR OUTPUT_DIR VERSION DOC_DIR
(DOC_DIR: where the HTML manual and the examples are installed.)
"""
import gzip
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_tables as tables  # noqa: E402

SKIPPED = {"the", "a", "an"}


def family_slug(title, taken):
    """A page name from a group's title: the words before its colon, and the
    first word after it when another group has the same words."""
    head, _, rest = title.partition(":")
    slug = re.sub(r"[^a-z0-9]+", "-", head.lower()).strip("-")
    if slug in taken:
        words = [w for w in re.findall(r"[a-z0-9]+", rest.lower()) if w not in SKIPPED]
        slug = f"{slug}-{words[0]}" if words else slug
    if slug in taken:
        raise tables.TableError(f"two groups give the manual page tarvik-{slug}")
    taken.add(slug)
    return slug


def roff(text):
    """Text as a roff line: backslashes, a leading control character and the
    header's Doxygen markup made plain."""
    text = re.sub(r"@ref (\w+)", r"the page \1 of the HTML manual", text)
    text = re.sub(r"@[a-z]+(\[[a-z,]+\])? ", "", text)
    text = text.replace("\\", "\\e").replace("`", "")
    return ("\\&" + text) if text[:1] in (".", "'") else text


def synopsis(e):
    """The prototype in bold, its parameters' names in italics."""
    params = ", ".join(f"{p.type} \\fI{p.name}\\fB" for p in e.params) or "void"
    return f"\\fB{e.result} {e.name}({params});\\fP"


def parameter(p):
    line = p.meaning
    if p.range:
        line += f" ({p.range[0]} to {p.range[1]})"
    if p.size and p.size.text:
        line += f"; {p.size.text} bytes"
    direction = "out" if p.writes else "in"
    return f".TP\n\\fI{p.name}\\fP ({direction})\n{roff(line)}."


def entry(e, names):
    lines = [f".SS {e.name}", roff(tables.header_doc(e, names))]
    lines += [parameter(p) for p in e.params]
    result = tables.returns(e)
    lines += [".PP", roff("Returns " + result + ("" if result.endswith(".") else "."))]
    return lines


def heading(name, version, what):
    return [f'.TH {name.upper()} 3 "" "Tarvik {version}" "Tarvik manual"', ".SH NAME", f"{name} \\- {what}"]


def family_page(group, slug, slugs, names, version, doc):
    lines = heading(f"tarvik-{slug}", version, roff(group.title.partition(":")[0].lower()))
    lines[2] = ", ".join(e.name for e in group.exports) + lines[2][lines[2].index(" \\-"):]
    lines += [".SH SYNOPSIS", ".nf", ".B #include <tarvik.h>", ""]
    lines += [synopsis(e) for e in group.exports] + [".fi"]
    lines.append(".SH DESCRIPTION")
    rest = group.title.partition(":")[2].strip()
    if rest:
        lines.append(roff(rest[0].upper() + rest[1:]) + ".")
    for e in group.exports:
        lines += entry(e, names)
    others = [f".BR tarvik\\-{s} (3)" for s in slugs if s != slug]
    lines += [".SH SEE ALSO", ".BR tarvik (3),"] + [o + "," for o in others[:-1]] + others[-1:]
    lines += [".PP", f"The HTML reference manual: {doc}/html/index.html."]
    return "\n".join(lines) + "\n"


def library_page(model, slugs, version, doc):
    lines = heading("tarvik", version, "fingerprint-reader library")
    lines += [".SH SYNOPSIS", ".nf", ".B #include <tarvik.h>", ".PP",
              ".B cc program.c $(pkg\\-config \\-\\-cflags \\-\\-libs tarvik)", ".fi",
              ".SH DESCRIPTION",
              f"Tarvik drives fingerprint readers through {len(model.names)} C exports, in these families:"]
    for group, slug in zip(model.groups, slugs):
        lines += [".TP", f".BR tarvik\\-{slug} (3)", roff(group.title) + "."]
    lines += [".PP", "Every export has a manual page of its own name, which is its family's page.",
              ".PP", "A CMake project finds the library with find_package(Tarvik) and links Tarvik::tarvik.",
              ".SH SEE ALSO", f"The HTML reference manual, {doc}/html/index.html, and the example programs in",
              f"{doc}/examples."]
    return "\n".join(lines) + "\n"


def write_gzip(path, content):
    data = content.encode("utf-8")
    with open(path, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as f:
        f.write(data)


def link(target, path):
    if os.path.lexists(path):
        os.remove(path)
    os.symlink(target, path)


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    source, out, version, doc = argv[1:5]
    try:
        model = tables.load(source)
        taken = set()
        slugs = [family_slug(g.title, taken) for g in model.groups]
        pages = {f"tarvik-{s}.3.gz": family_page(g, s, slugs, model.names, version, doc)
                 for g, s in zip(model.groups, slugs)}
    except (tables.TableError, KeyError) as error:
        print(f"generate_man_pages.py: {error}", file=sys.stderr)
        return 1
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):  # pages of exports or families no longer there
        os.remove(os.path.join(out, name))
    for name, content in pages.items():
        write_gzip(os.path.join(out, name), content)
    for group, slug in zip(model.groups, slugs):
        for e in group.exports:
            link(f"tarvik-{slug}.3.gz", os.path.join(out, f"{e.name}.3.gz"))
    # Last: the build's output, written only when all the rest is in place.
    write_gzip(os.path.join(out, "tarvik.3.gz"), library_page(model, slugs, version, doc))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
