#!/usr/bin/env python3
"""Derives everything that lists the exports or the requests from the two
tables, so that none of it can disagree with them:

  src/interface/exports.toml   every export: result, parameters, owner, text
  src/protocol/commands.toml   every request: code, address rule, payload

Written to the output directory:
  interface/export_table.inc   the wrappers' rows (exports.cpp)
  protocol/command_table.inc   the request catalogue (command_catalogue.cpp)
  argument_ranges.inc          every integer argument's range (the tool)
  request_replies.inc          each request's code, longest reply, answering
                               reply code and mode codes (the tool)
  tarvik.h                     the public header, from cmake/tarvik.h.in
  Tarvik.def, tarvik.map       the Win32 module definition, the version script
  bindings/...                 the Python, C# and Pascal declarations

Usage: generate_tables.py SOURCE_DIR OUTPUT_DIR VERSION [--plain-def]
(--plain-def: x64 Windows, whose exports carry no @bytes decoration.)
"""
import os
import re
import sys
import tomllib
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

INT = "int32_t"
BYTE = (0, 0xFF)
WORD = (0, 0xFFFF)
DEFAULT_REPLY = 64  # characters: every status-sized reply
NO_ANSWER = -256    # no result of BlockAvail: a broadcast is not answered
IDENTIFIER_CHARACTERS = 20  # an I field: sent as 10 bytes, two characters a byte

# A layout's tokens (commands.toml explains them); the letters a layout may
# use, and those a builder row's fields add.
TOKEN = re.compile(r"\s*(?:([bwz])([0-9]*)|([Bdn])([0-9]+)|([IV]))")
LAYOUT_KINDS = "bwzBI"
FIELD_KINDS = LAYOUT_KINDS + "dnV"
# The size constants of the header, from its template.
CONSTANT = re.compile(r"^#define (TARVIK_[A-Z0-9_]+) ([0-9]+)\b", re.M)
BOUND = re.compile(r"(at most )?(TARVIK_[A-Z0-9_]+)")


class TableError(Exception):
    pass


def text(value):
    """A table's multi-line text as one line."""
    return " ".join(value.split())


def known_keys(where, row, keys):
    """Refuses a key the generator would silently ignore (a misspelt size)."""
    unknown = sorted(set(row) - set(keys))
    if unknown:
        raise TableError(f"{where}: unknown key {', '.join(unknown)}")


# ---- the model -------------------------------------------------------------

@dataclass(frozen=True)
class Field:
    """One token of a layout or of a builder row's fields."""
    kind: str
    count: int  # b, w, z: how many; B: bytes; d: digits; n: the highest value; I, V: 0

    @property
    def payload_bytes(self):
        return {"b": self.count, "w": 2 * self.count, "z": self.count, "B": self.count,
                "I": IDENTIFIER_CHARACTERS // 2}[self.kind]

    @property
    def arguments(self):
        """The single-argument fields this token stands for."""
        if self.kind == "z":
            return ()
        if self.kind in "bw":
            return (Field(self.kind, 1),) * self.count
        return (self,)

    @property
    def range(self):
        return {"b": BYTE, "w": WORD, "d": (0, 10 ** self.count - 1), "n": (0, self.count)}.get(self.kind)

    @property
    def pointer_bytes(self):
        """The bytes a pointer argument of this field holds; None for V."""
        return {"B": self.count, "I": IDENTIFIER_CHARACTERS}.get(self.kind)


def parse_layout(source, kinds, where):
    """A layout string as its tokens; anything else in it is refused."""
    tokens, at = [], 0
    source = source.rstrip()
    while at < len(source):
        m = TOKEN.match(source, at)
        if not m:
            raise TableError(f"{where}: '{source[at:].strip()}' is no layout token")
        kind = m[1] or m[3] or m[5]
        if kind not in kinds:
            raise TableError(f"{where}: '{kind}' has no place in '{source}'")
        count = m[2] if m[1] else m[4] if m[3] else ""
        tokens.append(Field(kind, int(count) if count else (1 if kind in "bwz" else 0)))
        at = m.end()
    return tuple(tokens)


@dataclass
class Command:
    name: str
    code: int
    address: str                  # given, zero or broadcast
    layout_text: str              # as the catalogue's row carries it
    layout: Tuple[Field, ...]
    arguments: Tuple[Field, ...]  # one for each argument after the address
    length: int                   # the frame's characters; 0 when the arguments decide
    result: Optional[str]
    mode: Optional[str]
    mode_codes: Tuple[int, ...]
    builder: Optional[str]
    reply: int
    answer: int                   # NO_ANSWER for a broadcast


COMMAND_KEYS = ("name", "code", "address", "layout", "fields", "length", "result", "mode", "builder", "reply",
                "answer")


def build_command(row, modes):
    name = row["name"]
    known_keys(name, row, COMMAND_KEYS)
    mode = row.get("mode")
    if mode and mode not in modes:
        raise TableError(f"{name}: mode {mode} has no row in [modes]")
    address = row.get("address", "given")
    if address not in ("given", "zero", "broadcast"):
        raise TableError(f"{name}: address '{address}' is none of given, zero, broadcast")
    layout_text = row.get("layout", "")
    layout = parse_layout(layout_text, LAYOUT_KINDS, name)
    # A row with a builder lists its arguments' fields; the frame's length is its own.
    fields = parse_layout(row["fields"], FIELD_KINDS, name) if "fields" in row else layout
    if "builder" in row:
        length = row.get("length", 0)
    else:
        # "[" and "]", then the address, code, payload and checksum at two digits a byte
        length = 8 + 2 * sum(f.payload_bytes for f in layout)
        if row.get("length", length) != length:
            raise TableError(f"{name}: length {row['length']}, but its layout makes {length}")
    return Command(name=name, code=row["code"], address=address, layout_text=layout_text, layout=layout,
                   arguments=tuple(a for f in fields for a in f.arguments), length=length,
                   result=row.get("result"), mode=mode, mode_codes=tuple(modes.get(mode, [])),
                   builder=row.get("builder"), reply=row.get("reply", DEFAULT_REPLY),
                   answer=NO_ANSWER if address == "broadcast" else row.get("answer", row["code"]))


@dataclass(frozen=True)
class Size:
    """A buffer's size: text as the header states it (None: never written),
    and its bytes when that is one constant."""
    text: Optional[str]
    bytes: Optional[int] = None


@dataclass
class Param:
    name: str
    type: str
    range: Optional[Tuple[int, int]] = None
    size: Optional[Size] = None  # a buffer's; None for a text or one value written out
    meaning: str = ""

    @property
    def pointer(self):
        return self.type.endswith("*")

    @property
    def writes(self):
        return self.pointer and not self.type.startswith("const")

    @property
    def output(self):
        """One value written out."""
        return self.writes and self.size is None


@dataclass
class Export:
    name: str
    owner: str
    method: str
    params: List[Param]
    doc: str
    result: str = INT
    failure: str = "0"
    returns: Optional[str] = None
    command: Optional[Command] = None
    answers: List["Export"] = field(default_factory=list)  # a getter's: the requests whose reply it hands out


@dataclass
class Group:
    title: str
    exports: List[Export]


@dataclass
class Model:
    groups: List[Group]
    commands: Dict[str, Command]
    modes: Dict[str, List[int]]

    @property
    def exports(self):
        return [e for g in self.groups for e in g.exports]

    @property
    def requests(self):
        return [e for e in self.exports if e.owner == "request"]

    @property
    def names(self):
        return [e.name for e in self.exports]


EXPORT_KEYS = ("name", "owner", "method", "params", "doc", "result", "failure", "returns")
PARAM_KEYS = ("name", "type", "range", "size")


def parse_size(export, row, ints, constants):
    """A buffer's size from its `size` entry (exports.toml explains the forms)."""
    stated = row["size"]
    where = f"{export}: the buffer {row['name']}"
    if stated == "none":
        return Size(None)
    m = BOUND.fullmatch(stated)
    if m:
        if m[2] not in constants:
            raise TableError(f"{where}: size {m[2]} is no constant of cmake/tarvik.h.in")
        return Size(stated, None if m[1] else constants[m[2]])
    if all(factor in ints for factor in stated.split(" x ")):
        return Size(stated)
    raise TableError(f"{where}: size '{stated}' is neither a constant, 'at most' a constant, a product of integer "
                     "parameters nor none")


def build_param(export, row, ints, constants):
    known_keys(f"{export}.{row.get('name')}", row, PARAM_KEYS)
    p = Param(row["name"], row["type"], tuple(row["range"]) if "range" in row else None)
    if "size" in row:
        if not p.pointer or p.type == "const char*":
            raise TableError(f"{export}: {p.name} is of type {p.type}, which takes no size")
        p.size = parse_size(export, row, ints, constants)
    elif p.type == "char*" or (p.pointer and not p.writes and p.type != "const char*"):
        raise TableError(f"{export}: the buffer {p.name} has no size (add size = \"TARVIK_..._BYTES\")")
    return p


def meaning(export, p, meanings):
    """What a parameter means: its own entry, its name's, or its stem's."""
    name = p.name
    m = re.match(r"^(.*?[A-Za-z])(\d+)$", name)
    stem, number = (m.group(1), m.group(2)) if m else (name, "")
    for key in (f"{export}.{name}", name, f"{export}.{stem}", stem):
        if key in meanings:
            value = meanings[key]
            if isinstance(value, dict):
                value = value["out" if p.writes else "in"]
            return value.replace(" {n}", f" {number}" if number else "").replace("{n}", number)
    raise TableError(f"{export}: no meaning for the parameter {name} (add it to [meaning])")


def build_export(row, commands, meanings, constants):
    name = row["name"]
    known_keys(name, row, EXPORT_KEYS)
    ints = {p["name"] for p in row.get("params", []) if p["type"] == INT}
    params = [build_param(name, p, ints, constants) for p in row.get("params", [])]
    for p in params:
        p.meaning = meaning(name, p, meanings)
        unwritten = "not written" in p.meaning
        if p.size and p.size.text is None and not unwritten:
            raise TableError(f"{name}: the buffer {p.name} has size none, but its meaning does not say it is not "
                             "written")
        if p.output and unwritten:
            raise TableError(f"{name}: {p.name} is not written: a buffer without a size takes size = \"none\"")
    result = row.get("result", INT)
    e = Export(name=name, owner=row["owner"], method=row.get("method", name), params=params,
               doc=text(row.get("doc", "")), result=result,
               failure=row.get("failure", '""' if result == "const char*" else "0"), returns=row.get("returns"))
    if e.owner == "request":
        apply_command(e, commands.get(e.method))
    return e


def apply_command(e, c):
    """A request's ranges, and its sizes checked, from its command row."""
    if c is None:
        raise TableError(f"{e.name}: no command row {e.method}")
    e.command = c
    e.doc = (request_sentence(c) + " " + e.doc).strip()
    params = list(e.params)
    if c.address == "given":
        if not params:
            raise TableError(f"{e.name}: an address rule without an address")
        address = params.pop(0)
        address.range = address.range or BYTE
    if len(c.arguments) != len(params):
        raise TableError(f"{e.name}: {len(params)} arguments after the address, "
                         f"the command row describes {len(c.arguments)}")
    for f, p in zip(c.arguments, params):
        if p.type == INT:
            if f.range is None:
                raise TableError(f"{e.name}: {p.name} is a number, its field '{f.kind}' a block")
            p.range = p.range or f.range
        elif f.kind not in "BIV":
            raise TableError(f"{e.name}: {p.name} is a pointer, its field '{f.kind}' a number")
        elif p.size is None or p.size.bytes != f.pointer_bytes:
            held = f"{f.pointer_bytes} bytes" if f.pointer_bytes else "the length the argument before gives"
            raise TableError(f"{e.name}: {p.name} has size {(p.size and p.size.text) or 'none'}, but its command "
                             f"row's field '{f.kind}' holds {held}")


def request_sentence(c):
    """What a request sends, in words."""
    to = {"zero": " to address 0", "broadcast": " to every reader (address FE)"}.get(c.address, "")
    article = "an" if str(c.length).startswith("8") or c.length in (11, 18) else "a"
    frame = f"{article} {c.length}-character frame" if c.length else "a frame whose length depends on the arguments"
    return f"Sends request {c.code:02X}{to}, {frame}."


def load(source):
    with open(os.path.join(source, "src/interface/exports.toml"), "rb") as f:
        exports = tomllib.load(f)
    with open(os.path.join(source, "src/protocol/commands.toml"), "rb") as f:
        commands = tomllib.load(f)
    with open(os.path.join(source, "cmake/tarvik.h.in")) as f:
        constants = {name: int(value) for name, value in CONSTANT.findall(f.read())}
    modes = commands.get("modes", {})
    rows = {row["name"]: build_command(row, modes) for row in commands["command"]}
    if len(rows) != len(commands["command"]):
        raise TableError("a command is listed twice")
    meanings = exports.get("meaning", {})
    names = [e["name"] for g in exports["group"] for e in g["export"]]
    if len(set(names)) != len(names):
        raise TableError("an export is listed twice")
    groups = [Group(g["title"], [build_export(e, rows, meanings, constants) for e in g["export"]])
              for g in exports["group"]]
    model = Model(groups, rows, modes)
    by_name = {e.name: e for e in model.exports}
    for e in model.requests:
        if e.command.answer != NO_ANSWER:
            for getter in getters_of(e, by_name):
                by_name[getter].answers.append(e)
    return model


def getters_of(e, names):
    """The getters of a request's reply, by their names."""
    rest = re.sub(r"^Request", "", e.name)
    getters = []
    for candidate in (f"Get{e.name}", f"Get{rest}", f"Get{rest}Tamsu"):
        if candidate in names and candidate not in getters:
            getters.append(candidate)
    return getters


# ---- the C++ rows ----------------------------------------------------------

def params_c(e):
    return ", ".join(f"{p.type} {p.name}" for p in e.params) or "void"


def export_rows(model):
    lines = ["/* Generated by scripts/generate_tables.py from src/interface/exports.toml. */"]
    for group in model.groups:
        lines.append(f"\n/* {group.title} */")
        for e in group.exports:
            args = ", ".join(p.name for p in e.params)
            lines.append(f"TARVIK_EXPORT({e.name}, {len(e.params)}, {e.result}, {e.failure}, "
                         f"({params_c(e)}), ({args}), {e.owner}, {e.method})")
    return "\n".join(lines) + "\n"


def command_rows(model):
    rule = {"given": "kGiven", "zero": "kZero", "broadcast": "kBroadcast"}
    lines = ["/* Generated by scripts/generate_tables.py from src/protocol/commands.toml. */"]
    for c in model.commands.values():
        mode = "k" + {"pattern3040": "Pattern3040"}.get(c.mode, (c.mode or "none").capitalize())
        result = "kCharacters" if c.result == "characters" else "kWholeFrame"
        lines.append(f"TARVIK_COMMAND({c.name}, 0x{c.code:02X}, {rule[c.address]}, \"{c.layout_text}\", {c.length}, "
                     f"{result}, {mode}, {c.builder or 'nullptr'})")
    return "\n".join(lines) + "\n"


def ranged(model):
    """Every integer parameter with a range, as (export, parameter)."""
    return [(e, p) for e in model.exports for p in e.params if p.range]


def range_rows(model):
    lines = ["/* Generated by scripts/generate_tables.py: every integer argument with a range,",
             "   TARVIK_ARGUMENT(export, parameter, lowest, highest). */"]
    lines += [f"TARVIK_ARGUMENT({e.name}, {p.name}, {p.range[0]}, {p.range[1]})" for e, p in ranged(model)]
    return "\n".join(lines) + "\n"


# ---- the header ------------------------------------------------------------

def frame_text(e):
    c = e.command
    names = [p.name for p in e.params]
    if c.address == "given":
        out = "[ " + names.pop(0)
    elif c.address == "broadcast":
        out = "[ FE (every reader)"
    else:
        out = "[ 00"
    out += f" {c.code:02X}"
    if not c.layout and c.builder:
        out += " <the record built from the arguments: see @ref records>"
    for f in c.layout:
        if f.kind == "z":
            out += f" <{f.count} zero bytes>"
        elif f.kind == "B":
            out += f" <{f.count} bytes of {names.pop(0)}>"
        elif f.kind == "I":
            out += f" <{names.pop(0)}: {IDENTIFIER_CHARACTERS} characters as {f.payload_bytes} bytes, two a byte, " \
                   "the first in the high half>"
        else:
            for _ in range(f.count):
                n = names.pop(0)
                out += f" <{n}: 2 bytes, high first>" if f.kind == "w" else f" {n}"
    return out + " checksum ]"


MODE_TEXT = {
    "capacitive": "The next pattern reply (12) is read in the capacitive layout, and the next code-16 "
                  "reply as a plain status.",
    "pattern3040": "The next pattern reply (12) is read in the 3040 layout, which BlockAvail reports as 8C.",
    "mobile": "The next reply of code 04, 06 or 25 is read as a mobile reader's (image, status, "
              "configuration).",
    "school": "The next 40-character event reply is read in the school layout.",
}

REQUEST_RETURNS = {
    "whole": "1 when the whole frame went out, else 0. The reply is not waited for: call BlockAvail.",
    "broadcast": "1 when the whole frame went out, else 0. No reader answers a broadcast: there is no reply to wait "
                 "for.",
    "characters": "the number of characters sent; 0 when nothing went out, -1 when a TCP connection failed while "
                  "sending (a serial line then gives the characters it wrote). The reply is not waited for: call "
                  "BlockAvail.",
}
GETTER_RETURNS = ("1 when a reply of this kind was waiting and was copied out (each reply goes out once), else 0 "
                  "with the outputs untouched")


def direction(p):
    """Whether the export reads or writes the parameter: every pointer it
    may write is declared without const."""
    return "[out]" if p.writes else "[in]"


def param_facts(p):
    """What the table says of a parameter beside its meaning: its range and
    its size."""
    facts = f" ({p.range[0]} to {p.range[1]})" if p.range else ""
    if p.size and p.size.text:
        facts += f"; {p.size.text} bytes"
    return facts


def param_lines(e):
    return [f"@param{direction(p)} {p.name} {p.meaning}{param_facts(p)}." for p in e.params]


def returns(e):
    if e.returns is not None:
        return e.returns
    if e.owner == "request":
        if e.command.result == "characters":
            return REQUEST_RETURNS["characters"]
        return REQUEST_RETURNS["broadcast" if e.command.answer == NO_ANSWER else "whole"]
    if e.owner == "protocol" and e.name.startswith("Get"):
        return GETTER_RETURNS
    raise TableError(f"{e.name}: no returns text")


def header_doc(e, names):
    doc = e.doc
    if e.owner == "request":
        doc += " Frame: " + frame_text(e) + "."
        if e.command.mode:
            doc += " " + MODE_TEXT[e.command.mode] + " That holds from this call, even when the frame does not go " \
                   "out, until such a reply arrives."
        getters = getters_of(e, names)
        if e.command.answer == NO_ANSWER:
            doc += " No reply is expected."
        else:
            doc += (f" Reply: BlockAvail returns {e.command.answer:02X} (TARVIK_ANSWER_{e.name}), then "
                    f"{' or '.join(getters) if getters else 'no getter'}.")
    elif e.answers:
        replies = [f"{r.name} (BlockAvail returns {r.command.answer:02X})" for r in e.answers]
        doc += f" Hands out the reply to {' or '.join(replies)}."
    return doc


def wrap(line_text, first, rest):
    """A comment's text in lines of at most 79 characters; "@ref name" stays
    on one line."""
    out, line = [], first
    for word in line_text.replace("@ref ", "@ref\0").split(" "):
        word = word.replace("\0", " ")
        if len(line) + 1 + len(word) > 79 and line.strip() not in ("/**", "*"):
            out.append(line)
            line = rest
        line += (" " if line else "") + word
    out.append(line)
    return out


def comment(e, names):
    lines = wrap(header_doc(e, names), "/**", " *")
    if e.params:
        lines.append(" *")
    for entry in param_lines(e):
        lines += wrap(entry, " *", " *    ")
    lines += wrap(f"@return {returns(e)}" + ("" if returns(e).endswith(".") else "."), " *", " *    ")
    return "\n".join(lines) + "\n */"


def header(source, model, version):
    parts = []
    for number, group in enumerate(model.groups, 1):
        block = [f"/** @defgroup group{number} {group.title}\n * @{{ */\n"]
        for e in group.exports:
            block.append(f"{comment(e, model.names)}\nTARVIK_API {e.result} TARVIK_CALL {e.name}({params_c(e)});\n")
        parts.append("\n".join(block) + "\n/** @} */")
    with open(os.path.join(source, "cmake/tarvik.h.in")) as f:
        template = f.read()
    major, minor, patch = version.split(".")
    values = {"PROJECT_VERSION": version, "PROJECT_VERSION_MAJOR": major, "PROJECT_VERSION_MINOR": minor,
              "PROJECT_VERSION_PATCH": patch, "TARVIK_EXPORT_COUNT": str(len(model.names)),
              "TARVIK_PROTOTYPES": "\n\n".join(parts), "TARVIK_NO_ANSWER": str(NO_ANSWER),
              "TARVIK_ANSWERS": answer_macros(model)}
    return re.sub(r"@([A-Z_]+)@", lambda m: values[m.group(1)], template)


def answer_macros(model):
    """The header's constant of each request's answering reply code."""
    return "\n".join(f"#define TARVIK_ANSWER_{e.name} "
                     f"{'TARVIK_NO_ANSWER' if e.command.answer == NO_ANSWER else f'0x{e.command.answer:02X}'}"
                     for e in model.requests)


def module_definition(model, plain):
    lines = ["LIBRARY Tarvik.dll", "EXPORTS"]
    lines += [f"    {e.name}" if plain else f"    {e.name}@{4 * len(e.params)}" for e in model.exports]
    return "\n".join(lines) + "\n"


def version_script(model):
    lines = ["/* Generated by scripts/generate_tables.py from src/interface/exports.toml. */", "{", "  global:"]
    lines += [f"    {e.name};" for e in model.exports]
    return "\n".join(lines + ["  local:", "    *;", "};"]) + "\n"


# ---- the bindings ----------------------------------------------------------

# C type -> (Python type code, C# type, Pascal type)
BINDING_TYPES = {
    "int32_t": ("i32", "int", "LongInt"),
    "const char*": ("text", "string", "PAnsiChar"),
    "char*": ("chars", "byte[]", "PAnsiChar"),
    "uint8_t*": ("bytes", "byte[]", "PByte"),
    "const uint8_t*": ("bytes", "byte[]", "PByte"),
    "uint32_t*": ("u32s", "uint[]", "PLongWord"),
    "int32_t*": ("i32s", "int[]", "PLongInt"),
}


def binding_type(e, p):
    if p.type not in BINDING_TYPES:
        raise TableError(f"{e.name}: no binding type for '{p.type}'")
    return BINDING_TYPES[p.type]


def python_binding(model):
    lines = ["# Generated by scripts/generate_tables.py from src/interface/exports.toml: every",
             "# export with its result and its parameters. A parameter is (name, type code,",
             "# range or None, buffer size or None); tarvik/__init__.py maps the type codes",
             "# to ctypes and checks the ranges before anything is sent.",
             "", "EXPORTS = ("]
    for e in model.exports:
        result = "text" if e.result == "const char*" else "i32"
        params = "".join(f"(\"{p.name}\", \"{binding_type(e, p)[0]}\", {repr(p.range)}, "
                         f"{repr(p.size and p.size.bytes)}), " for p in e.params)
        lines.append(f"    (\"{e.name}\", \"{result}\", ({params})),")
    lines += [")", "", "# Each request export: its command code, the characters of its longest reply,",
              "# the reply code that answers it (None for a broadcast) and the reply codes",
              "# whose layout its mode flag chooses.", "COMMANDS = {"]
    for e in model.requests:
        c = e.command
        codes = "".join(f"0x{x:02X}, " for x in c.mode_codes)
        lines.append(f"    \"{e.name}\": (0x{c.code:02X}, {c.reply}, "
                     f"{'None' if c.answer == NO_ANSWER else f'0x{c.answer:02X}'}, ({codes})),")
    return "\n".join(lines + ["}"]) + "\n"


def reply_rows(model):
    lines = ["/* Generated by scripts/generate_tables.py: every request export with its",
             "   command code, the characters of its longest reply, the reply code that",
             f"   answers it ({NO_ANSWER} for none) and its mode flag (\"\" for none),",
             "   TARVIK_REPLY(export, code, characters, answer, mode); then each reply",
             "   code whose layout a mode flag chooses, TARVIK_MODE_CODE(mode, code). */"]
    lines += [f"TARVIK_REPLY({e.name}, 0x{e.command.code:02X}, {e.command.reply}, {e.command.answer}, "
              f"\"{e.command.mode or ''}\")" for e in model.requests]
    for mode, codes in model.modes.items():
        lines += [f"TARVIK_MODE_CODE(\"{mode}\", 0x{code:02X})" for code in codes]
    return "\n".join(lines) + "\n"


CSHARP_OUT = {"uint8_t*": "out byte", "uint32_t*": "out uint", "int32_t*": "out int"}


def csharp_parameter(e, p):
    """A buffer is an array; one value written out an out parameter."""
    if p.output:
        return f"{CSHARP_OUT[p.type]} @{p.name}"
    return f"{binding_type(e, p)[1]} @{p.name}"


# The manual's page that holds each anchor, by the anchor's first word.
PAGE_OF_ANCHOR = {"records": "records", "conventions": "conventions", "task": "tasks", "exchange": "tasks"}


def xml(value):
    page = lambda m: PAGE_OF_ANCHOR.get(m[1].split("_")[0], m[1])  # noqa: E731
    value = re.sub(r"@ref (\w+)", lambda m: f"the reference manual's {page(m)} page", value)
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def csharp_docs(e, names):
    """The export's documentation as XML comments, from the header's."""
    out = [f"        /// <summary>{xml(header_doc(e, names))}</summary>"]
    for p, line in zip(e.params, param_lines(e)):
        out.append(f"        /// <param name=\"{p.name}\">{xml(line.split(' ', 2)[2])}</param>")
    out.append(f"        /// <returns>{xml(returns(e))}</returns>")
    return out


def csharp_binding(model, version):
    out = ["// Generated by scripts/generate_tables.py from src/interface/exports.toml: every",
           "// export of Tarvik as a P/Invoke declaration, and the range of every integer",
           "// argument. \"tarvik\" is Tarvik.dll on Windows; on Linux the binding finds",
           "// libtarvik.so.0 itself on .NET (NativeResolver), and Mono maps it through",
           "// TarvikBinding.dll.config beside the binding's assembly.",
           "using System;", "using System.Collections.Generic;", "using System.Runtime.InteropServices;", "",
           "namespace Tarvik", "{",
           "    /// <summary>Every export of Tarvik, as the C header declares it.</summary>",
           "    public static class Native", "    {",
           "        /// <summary>The library's name for DllImport.</summary>",
           "        public const string Library = \"tarvik\";",
           "        /// <summary>The version of the library these declarations are of.</summary>",
           f"        public const string Version = \"{version}\";"]
    for e in model.exports:
        args = ", ".join(csharp_parameter(e, p) for p in e.params)
        result = "IntPtr" if e.result == "const char*" else "int"
        out += [""] + csharp_docs(e, model.names) + [
                "        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]",
                f"        public static extern {result} {e.name}({args});"]
    ranges = [f"            {{ \"{e.name}.{p.name}\", new[] {{ {p.range[0]}, {p.range[1]} }} }},"
              for e, p in ranged(model)]
    answers = []
    for e in model.requests:
        codes = ", ".join(f"0x{x:02X}" for x in e.command.mode_codes)
        array = f"new byte[] {{ {codes} }}" if codes else "new byte[0]"
        answers.append(f"            {{ \"{e.name}\", new Request({e.command.answer}, {e.command.reply}, {array}) }},")
    out += ["", "        /// <summary>The range of every integer argument, as \"Export.parameter\".</summary>",
            "        public static readonly Dictionary<string, int[]> Ranges = new Dictionary<string, int[]>",
            "        {"] + ranges + ["        };", "",
            "        /// <summary>BlockAvail's result for no reply code: a broadcast is not answered.</summary>",
            f"        public const int NoAnswer = {NO_ANSWER};", "",
            "        /// <summary>What answers a request export: the reply code BlockAvail returns for its",
            "        /// reply (NoAnswer for a broadcast; the error reply, -4, answers every request), the",
            "        /// characters of its longest reply, and the reply codes whose layout its mode flag",
            "        /// chooses.</summary>",
            "        public sealed class Request",
            "        {",
            "            public int Answer { get; }",
            "            public int ReplyCharacters { get; }",
            "            public byte[] ModeCodes { get; }",
            "            public Request(int answer, int replyCharacters, byte[] modeCodes)",
            "            {",
            "                Answer = answer;",
            "                ReplyCharacters = replyCharacters;",
            "                ModeCodes = modeCodes;",
            "            }",
            "        }", "",
            "        /// <summary>Every request export's answer, by name.</summary>",
            "        public static readonly Dictionary<string, Request> Requests = new Dictionary<string, Request>",
            "        {"] + answers + ["        };", "    }", "}"]
    return "\n".join(out) + "\n"


def pascal_binding(model, version):
    major = version.split(".")[0]
    out = ["{ Generated by scripts/generate_tables.py from src/interface/exports.toml: every",
           "  export of Tarvik. Windows: Tarvik.dll, stdcall; Linux: libtarvik.so, cdecl. }",
           "unit tarvik;", "", "{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}", "", "interface", "", "const",
           "{$IFDEF MSWINDOWS}", "  TarvikLibrary = 'Tarvik.dll';", "{$ELSE}",
           f"  TarvikLibrary = 'libtarvik.so.{major}';", "{$ENDIF}", f"  TarvikVersion = '{version}';", ""]
    for e in model.exports:
        # A...: clear of Pascal's keywords
        args = "; ".join(f"A{p.name[0].upper()}{p.name[1:]}: {binding_type(e, p)[2]}" for p in e.params)
        result = "PAnsiChar" if e.result == "const char*" else "LongInt"
        signature = f"{e.name}({args})" if args else e.name
        out.append(f"function {signature}: {result}; {{$IFDEF MSWINDOWS}}stdcall{{$ELSE}}cdecl{{$ENDIF}}; "
                   "external TarvikLibrary;")
    ranges = [f"    (Name: '{e.name}.{p.name}'; Lowest: {p.range[0]}; Highest: {p.range[1]})" for e, p in ranged(model)]
    requests = [f"    (Name: '{e.name}'; Answer: {e.command.answer}; ReplyCharacters: {e.command.reply}; "
                f"ModeCodes: [{', '.join(f'${x:02X}' for x in e.command.mode_codes)}])" for e in model.requests]
    out += ["", "type", "  { The range of an integer argument, named Export.parameter. }",
            "  TTarvikRange = record", "    Name: PAnsiChar;", "    Lowest, Highest: LongInt;", "  end;", "",
            "const", f"  TarvikRanges: array[0..{len(ranges) - 1}] of TTarvikRange = (", ",\n".join(ranges), "  );",
            "", "type",
            "  { What answers a request export: the reply code BlockAvail returns for its",
            "    reply (TarvikNoAnswer for a broadcast; the error reply, -4, answers every",
            "    request), the characters of its longest reply, and the reply codes whose",
            "    layout its mode flag chooses. }",
            "  TTarvikRequest = record", "    Name: PAnsiChar;", "    Answer, ReplyCharacters: LongInt;",
            "    ModeCodes: set of Byte;", "  end;", "",
            "const", f"  TarvikNoAnswer = {NO_ANSWER};",
            f"  TarvikRequests: array[0..{len(requests) - 1}] of TTarvikRequest = (", ",\n".join(requests), "  );"]
    return "\n".join(out + ["", "implementation", "", "end."]) + "\n"


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == content:
                return  # unchanged: no rebuild of what includes it
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(content)


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, out, version = argv[1:4]
    plain = "--plain-def" in argv[4:]
    try:
        model = load(source)
        files = {
            "interface/export_table.inc": export_rows(model),
            "protocol/command_table.inc": command_rows(model),
            "argument_ranges.inc": range_rows(model),
            "request_replies.inc": reply_rows(model),
            "tarvik.h": header(source, model, version),
            "Tarvik.def": module_definition(model, plain),
            "tarvik.map": version_script(model),
            "bindings/python/tarvik/_exports.py": python_binding(model),
            "bindings/csharp/TarvikNative.cs": csharp_binding(model, version),
            "bindings/pascal/tarvik.pas": pascal_binding(model, version),
        }
    except (TableError, KeyError, tomllib.TOMLDecodeError) as error:
        print(f"generate_tables.py: {error}", file=sys.stderr)
        return 1
    for name, content in files.items():
        write(os.path.join(out, name), content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
