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
import textwrap
import tomllib

INT = "int32_t"
BYTE = (0, 0xFF)
WORD = (0, 0xFFFF)
DEFAULT_REPLY = 64  # characters: every status-sized reply
NO_ANSWER = -256    # no result of BlockAvail: a broadcast is not answered

BLOCK_NAME = re.compile(
    r"^(banner|block|firstKey|secondKey|header|holidays|identifier|image|remoteAddress|requestText"
    r"|sirenTable|template|text|timeTable|trailer|userBlock)([0-9][0-9]+|6)$")
# Pointers to buffers that carry no size in their name; every other
# non-constant pointer is one value written out (an "out" parameter).
BUFFER_NAME = re.compile(r"^(block|data|image|pattern|template[12]?|out|trailer8?|sampleText)$|^template(40[04])[ab]$")
FIELD = re.compile(r"[bwz][0-9]*|B[0-9]+|I|d[0-9]+|n[0-9]+|V")


class TableError(Exception):
    pass


def text(value):
    """A table's multi-line text as one line."""
    return " ".join(value.split())


def load(source):
    with open(os.path.join(source, "src/interface/exports.toml"), "rb") as f:
        exports = tomllib.load(f)
    with open(os.path.join(source, "src/protocol/commands.toml"), "rb") as f:
        commands = tomllib.load(f)
    modes = commands.get("modes", {})
    rows = {}
    for c in commands["command"]:
        if c.get("mode") and c["mode"] not in modes:
            raise TableError(f"{c['name']}: mode {c['mode']} has no row in [modes]")
        c["mode_codes"] = modes.get(c.get("mode"), [])
        rows[c["name"]] = c
    return exports["group"], rows, exports.get("meaning", {}), modes


def answer_code(command):
    """The reply code that answers a request; NO_ANSWER for a broadcast."""
    if command.get("address") == "broadcast":
        return NO_ANSWER
    return command.get("answer", command["code"])


def fields(command):
    """The request's arguments after its address as (kind, count) tokens:
    the payload layout without its zero bytes, or, for a row with a record
    builder, the fields it lists."""
    spec = command.get("fields", command.get("layout", ""))
    out = []
    for token in FIELD.findall(spec):
        kind, count = token[0], token[1:]
        if kind == "z":
            continue
        if kind in "bw":
            out.extend([(kind, 1)] * (int(count) if count else 1))
        else:
            out.append((kind, int(count) if count else 0))
    return out


def field_range(kind, count):
    if kind == "b":
        return BYTE
    if kind == "w":
        return WORD
    if kind == "d":
        return (0, 10 ** count - 1)
    if kind == "n":
        return (0, count)
    return None


def resolve(groups, commands):
    """Every export as a dict with its parameters' ranges and sizes filled in."""
    names = [e["name"] for g in groups for e in g["export"]]
    if len(set(names)) != len(names):
        raise TableError("an export is listed twice")
    out = []
    for group in groups:
        rows = []
        for e in group["export"]:
            e = dict(e)
            e.setdefault("result", INT)
            e.setdefault("failure", '""' if e["result"] == "const char*" else "0")
            e.setdefault("method", e["name"])
            e["params"] = [dict(p) for p in e.get("params", [])]
            e["doc"] = text(e.get("doc", ""))
            for p in e["params"]:
                if "range" in p:
                    p["range"] = tuple(p["range"])
                m = BLOCK_NAME.match(p["name"])
                if m and p["type"].rstrip("*").endswith(("uint8_t", "char")) and p["type"].endswith("*"):
                    p["size"] = int(m.group(2))
                b = BUFFER_NAME.match(p["name"])
                if b and b.group(2):
                    p["size"] = int(b.group(2))
                p["output"] = (p["type"].endswith("*") and not p["type"].startswith("const")
                               and "size" not in p and not b)
            if e["owner"] == "request":
                apply_command(e, commands.get(e["method"]))
            rows.append(e)
        out.append((group["title"], rows))
    return out, names


def payload_bytes(layout):
    total = 0
    for token in FIELD.findall(layout):
        kind, count = token[0], int(token[1:]) if token[1:] else 1
        total += {"b": count, "w": 2 * count, "z": count, "B": count, "I": 10}[kind]
    return total


def frame_length(command):
    """A layout's frame: "[", address, code, the payload, checksum, "]",
    each byte as two digits. A row with a builder gives its own."""
    if "builder" in command:
        return command.get("length", 0)
    length = 8 + 2 * payload_bytes(command.get("layout", ""))
    if command.get("length", length) != length:
        raise TableError(f"{command['name']}: length {command['length']}, but its layout makes {length}")
    return length


def request_sentence(command):
    """What a request sends, in words."""
    to = {"zero": " to address 0", "broadcast": " to every reader (address FE)"}.get(command.get("address"), "")
    length = frame_length(command)
    article = "an" if str(length).startswith("8") or length in (11, 18) else "a"
    frame = f"{article} {length}-character frame" if length else "a frame whose length depends on the arguments"
    return f"Sends request {command['code']:02X}{to}, {frame}."


def apply_command(export, command):
    if command is None:
        raise TableError(f"{export['name']}: no command row {export['method']}")
    export["command"] = command
    export["doc"] = (request_sentence(command) + " " + export["doc"]).strip()
    params = list(export["params"])
    address = command.get("address", "given")
    if address == "given":
        if not params:
            raise TableError(f"{export['name']}: an address rule without an address")
        params.pop(0).setdefault("range", BYTE)
    tokens = fields(command)
    if len(tokens) != len(params):
        raise TableError(f"{export['name']}: {len(params)} arguments after the address, "
                         f"the command row describes {len(tokens)}")
    for (kind, count), p in zip(tokens, params):
        if p["type"] == INT:
            r = field_range(kind, count)
            if r is None:
                raise TableError(f"{export['name']}: {p['name']} is a number, its field '{kind}' a block")
            p.setdefault("range", r)
        elif kind in "BI":
            p["size"] = 20 if kind == "I" else count
        elif kind != "V":
            raise TableError(f"{export['name']}: {p['name']} is a pointer, its field '{kind}' a number")


# ---- the C++ rows ----------------------------------------------------------

def params_c(e):
    return ", ".join(f"{p['type']} {p['name']}" for p in e["params"]) or "void"


def export_rows(groups):
    lines = ["/* Generated by scripts/generate_tables.py from src/interface/exports.toml. */"]
    for title, rows in groups:
        lines.append(f"\n/* {title} */")
        for e in rows:
            args = ", ".join(p["name"] for p in e["params"])
            lines.append(f"TARVIK_EXPORT({e['name']}, {len(e['params'])}, {e['result']}, {e['failure']}, "
                         f"({params_c(e)}), ({args}), {e['owner']}, {e['method']})")
    return "\n".join(lines) + "\n"


def command_rows(commands):
    rule = {"given": "kGiven", "zero": "kZero", "broadcast": "kBroadcast"}
    lines = ["/* Generated by scripts/generate_tables.py from src/protocol/commands.toml. */"]
    for c in commands.values():
        mode = c.get("mode", "none")
        mode = "k" + {"pattern3040": "Pattern3040"}.get(mode, mode.capitalize())
        result = "kCharacters" if c.get("result") == "characters" else "kWholeFrame"
        lines.append(f"TARVIK_COMMAND({c['name']}, 0x{c['code']:02X}, {rule[c.get('address', 'given')]}, "
                     f"\"{c.get('layout', '')}\", {frame_length(c)}, {result}, {mode}, {c.get('builder', 'nullptr')})")
    return "\n".join(lines) + "\n"


def range_rows(groups):
    lines = ["/* Generated by scripts/generate_tables.py: every integer argument with a range,",
             "   TARVIK_ARGUMENT(export, parameter, lowest, highest). */"]
    for _, rows in groups:
        for e in rows:
            for p in e["params"]:
                if "range" in p:
                    lines.append(f"TARVIK_ARGUMENT({e['name']}, {p['name']}, {p['range'][0]}, {p['range'][1]})")
    return "\n".join(lines) + "\n"


# ---- the header ------------------------------------------------------------

def frame_text(e):
    c = e["command"]
    names = [p["name"] for p in e["params"]]
    address = c.get("address", "given")
    if address == "given":
        out = "[ " + names.pop(0)
    elif address == "broadcast":
        out = "[ FE (every reader)"
    else:
        out = "[ 00"
    out += f" {c['code']:02X}"
    layout = c.get("layout", "")
    if not layout and "builder" in c:
        out += " <the record built from the arguments: see @ref records>"
    for token in FIELD.findall(layout):
        kind, count = token[0], token[1:]
        count = int(count) if count else 1
        if kind == "z":
            out += f" <{count} zero bytes>"
        elif kind == "B":
            out += f" <{count} bytes of {names.pop(0)}>"
        elif kind == "I":
            out += f" <{names.pop(0)}: 20 characters as 10 bytes, two a byte, the first in the high half>"
        else:
            for _ in range(count):
                n = names.pop(0)
                out += f" <{n}: 2 bytes, high first>" if kind == "w" else f" {n}"
    return out + " checksum ]"


# The size constant of each buffer parameter (Export.name first, then name).
BUFFER_SIZES = {
    "template404": "TARVIK_TEMPLATE_BYTES", "template404a": "TARVIK_TEMPLATE_BYTES",
    "template404b": "TARVIK_TEMPLATE_BYTES", "template400": "TARVIK_TEMPLATE3040_BYTES",
    "template400a": "TARVIK_TEMPLATE3040_BYTES", "template400b": "TARVIK_TEMPLATE3040_BYTES",
    "image78000": "TARVIK_IMAGE_BYTES", "text32": "TARVIK_DISPLAY_TEXT_BYTES",
    "userBlock16": "TARVIK_USER_BLOCK_BYTES", "identifier20": "TARVIK_IDENTIFIER_BYTES",
    "text20": "TARVIK_IDENTIFIER_BYTES", "banner64": "TARVIK_BANNER_BYTES",
    "remoteAddress16": "TARVIK_MATCH_TEXT_BYTES", "requestText16": "TARVIK_MATCH_TEXT_BYTES",
    "block6": "TARVIK_KEY_BYTES", "firstKey6": "TARVIK_KEY_BYTES", "secondKey6": "TARVIK_KEY_BYTES",
    "block28": "TARVIK_SPECIFIC_BLOCK_BYTES", "header22": "TARVIK_PATTERN_HEADER_BYTES",
    "trailer8": "TARVIK_PATTERN_TRAILER_BYTES", "sirenTable1100": "TARVIK_SIREN_TABLE_BYTES",
    "timeTable84": "TARVIK_TIME_TABLE_BYTES", "holidays100": "TARVIK_HOLIDAYS_BYTES",
    "sampleText": "TARVIK_SAMPLE_TEXT_BYTES", "image": "TARVIK_IMAGE_BYTES",
    "GetRequestNumerousEvents.block": "TARVIK_REPLY_BLOCK_BYTES",
    "GetRequestReaderStatus.block": "TARVIK_READER_STATUS_BYTES",
    "GetTemplateCapture.block": "at most TARVIK_MAX_RECORD_BYTES",
    "pattern": "at most TARVIK_MAX_RECORD_BYTES", "data": "at most TARVIK_MAX_RECORD_BYTES",
    "template1": "TARVIK_TEMPLATE_BYTES", "template2": "TARVIK_TEMPLATE_BYTES",
    "RequestPattern3040.template1": "TARVIK_TEMPLATE3040_BYTES",
    "GetRequestPattern3040.template1": "TARVIK_TEMPLATE3040_BYTES",
    "GetRequestPattern3040.template2": "TARVIK_TEMPLATE3040_BYTES",
    "AddUser3040.template1": "TARVIK_TEMPLATE3040_BYTES", "AddUser3040.template2": "TARVIK_TEMPLATE3040_BYTES",
    "RecordMobileUser.template1": "TARVIK_TEMPLATE3040_BYTES",
    "RecordMobileUser.template2": "TARVIK_TEMPLATE3040_BYTES",
}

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
    "characters": "the number of characters sent; 0 when nothing went out, -1 when a TCP connection failed while "
                  "sending (a serial line then gives the characters it wrote). The reply is not waited for: call "
                  "BlockAvail.",
}
GETTER_RETURNS = ("1 when a reply of this kind was waiting and was copied out (each reply goes out once), else 0 "
                  "with the outputs untouched")


def is_buffer(p):
    return p["type"].endswith("*") and p["type"] != "const char*" and not p["output"]


def is_pointer(p):
    return p["type"].endswith("*")


def meaning(e, p, meanings):
    """What a parameter means: its own entry, its name's, or its stem's."""
    name = p["name"]
    m = re.match(r"^(.*?[A-Za-z])(\d+)$", name)
    stem, number = (m.group(1), m.group(2)) if m else (name, "")
    for key in (f"{e['name']}.{name}", name, f"{e['name']}.{stem}", stem):
        if key in meanings:
            text = meanings[key]
            if isinstance(text, dict):
                text = text["out" if p["output"] or (is_pointer(p) and not p["type"].startswith("const")) else "in"]
            return text.replace(" {n}", f" {number}" if number else "").replace("{n}", number)
    raise TableError(f"{e['name']}: no meaning for the parameter {name} (add it to [meaning])")


def param_lines(e, meanings):
    lines = []
    for p in e["params"]:
        writes = is_pointer(p) and not p["type"].startswith("const")
        direction = "[out]" if writes else "[in]"
        text = meaning(e, p, meanings)
        if "range" in p:
            text += f" ({p['range'][0]} to {p['range'][1]})"
        if is_buffer(p) or p["name"] == "sampleText":
            size = BUFFER_SIZES.get(f"{e['name']}.{p['name']}", BUFFER_SIZES.get(p["name"]))
            if size is None and "not written" not in text:
                raise TableError(f"{e['name']}: no size constant for the buffer {p['name']}")
            if size is not None:
                text += f"; {size} bytes"
        lines.append(f"@param{direction} {p['name']} {text}.")
    return lines


def returns(e):
    if "returns" in e:
        return e["returns"]
    if e["owner"] == "request":
        return REQUEST_RETURNS["characters" if e["command"].get("result") == "characters" else "whole"]
    if e["owner"] == "protocol" and e["name"].startswith("Get"):
        return GETTER_RETURNS
    raise TableError(f"{e['name']}: no returns text")


def header_doc(e, names):
    doc = e["doc"]
    if e["owner"] == "request":
        doc += " Frame: " + frame_text(e) + "."
        mode = e["command"].get("mode")
        if mode:
            doc += " " + MODE_TEXT[mode] + " That holds from this call, even when the frame does not go out, " \
                   "until such a reply arrives."
        rest = re.sub(r"^Request", "", e["name"])
        getters = []
        for candidate in (f"Get{e['name']}", f"Get{rest}", f"Get{rest}Tamsu"):
            if candidate in names and candidate not in getters:
                getters.append(candidate)
        answer = answer_code(e["command"])
        if answer == NO_ANSWER:
            doc += " No reply is expected."
        else:
            doc += (f" Reply: BlockAvail returns {answer:02X} (TARVIK_ANSWER_{e['name']}), then "
                    f"{' or '.join(getters) if getters else 'no getter'}.")
    return doc


def wrap(text, first, rest):
    out, line = [], first
    for word in text.split(" "):
        if len(line) + 1 + len(word) > 79 and line.strip() not in ("/**", "*"):
            out.append(line)
            line = rest
        line += (" " if line else "") + word
    out.append(line)
    return out


def comment(e, names, meanings):
    lines = wrap(header_doc(e, names), "/**", " *")
    if e["params"]:
        lines.append(" *")
    for entry in param_lines(e, meanings):
        lines += wrap(entry, " *", " *    ")
    lines += wrap(f"@return {returns(e)}" + ("" if returns(e).endswith(".") else "."), " *", " *    ")
    return "\n".join(lines) + "\n */"


def header(source, groups, names, version, meanings):
    parts = []
    for number, (title, rows) in enumerate(groups, 1):
        block = [f"/** @defgroup group{number} {title}\n * @{{ */\n"]
        for e in rows:
            block.append(f"{comment(e, names, meanings)}\nTARVIK_API {e['result']} TARVIK_CALL "
                         f"{e['name']}({params_c(e)});\n")
        parts.append("\n".join(block) + "\n/** @} */")
    with open(os.path.join(source, "cmake/tarvik.h.in")) as f:
        template = f.read()
    major, minor, patch = version.split(".")
    values = {"PROJECT_VERSION": version, "PROJECT_VERSION_MAJOR": major, "PROJECT_VERSION_MINOR": minor,
              "PROJECT_VERSION_PATCH": patch, "TARVIK_EXPORT_COUNT": str(len(names)),
              "TARVIK_PROTOTYPES": "\n\n".join(parts), "TARVIK_NO_ANSWER": str(NO_ANSWER),
              "TARVIK_ANSWERS": answer_macros(groups)}
    return re.sub(r"@([A-Z_]+)@", lambda m: values[m.group(1)], template)


def answer_macros(groups):
    """The header's constant of each request's answering reply code."""
    lines = []
    for _, rows in groups:
        for e in rows:
            if e["owner"] == "request":
                answer = answer_code(e["command"])
                value = "TARVIK_NO_ANSWER" if answer == NO_ANSWER else f"0x{answer:02X}"
                lines.append(f"#define TARVIK_ANSWER_{e['name']} {value}")
    return "\n".join(lines)


def module_definition(groups, plain):
    lines = ["LIBRARY Tarvik.dll", "EXPORTS"]
    for _, rows in groups:
        for e in rows:
            lines.append(f"    {e['name']}" if plain else f"    {e['name']}@{4 * len(e['params'])}")
    return "\n".join(lines) + "\n"


def version_script(groups):
    lines = ["/* Generated by scripts/generate_tables.py from src/interface/exports.toml. */", "{", "  global:"]
    lines += [f"    {e['name']};" for _, rows in groups for e in rows]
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
    if p["type"] not in BINDING_TYPES:
        raise TableError(f"{e['name']}: no binding type for '{p['type']}'")
    return BINDING_TYPES[p["type"]]


def python_binding(groups):
    lines = ["# Generated by scripts/generate_tables.py from src/interface/exports.toml: every",
             "# export with its result and its parameters. A parameter is (name, type code,",
             "# range or None, buffer size or None); tarvik/__init__.py maps the type codes",
             "# to ctypes and checks the ranges before anything is sent.",
             "", "EXPORTS = ("]
    for _, rows in groups:
        for e in rows:
            result = "text" if e["result"] == "const char*" else "i32"
            params = "".join(f"(\"{p['name']}\", \"{binding_type(e, p)[0]}\", "
                             f"{repr(p.get('range'))}, {repr(p.get('size'))}), " for p in e["params"])
            lines.append(f"    (\"{e['name']}\", \"{result}\", ({params})),")
    lines += [")", "", "# Each request export: its command code, the characters of its longest reply,",
              "# the reply code that answers it (None for a broadcast) and the reply codes",
              "# whose layout its mode flag chooses.", "COMMANDS = {"]
    for _, rows in groups:
        for e in rows:
            if e["owner"] == "request":
                c = e["command"]
                answer = answer_code(c)
                codes = "".join(f"0x{x:02X}, " for x in c["mode_codes"])
                lines.append(f"    \"{e['name']}\": (0x{c['code']:02X}, {reply_characters(e)}, "
                             f"{'None' if answer == NO_ANSWER else f'0x{answer:02X}'}, ({codes})),")
    return "\n".join(lines + ["}"]) + "\n"


def reply_characters(e):
    return e["command"].get("reply", DEFAULT_REPLY)


def reply_rows(groups, modes):
    lines = ["/* Generated by scripts/generate_tables.py: every request export with its",
             "   command code, the characters of its longest reply, the reply code that",
             f"   answers it ({NO_ANSWER} for none) and its mode flag (\"\" for none),",
             "   TARVIK_REPLY(export, code, characters, answer, mode); then each reply",
             "   code whose layout a mode flag chooses, TARVIK_MODE_CODE(mode, code). */"]
    for _, rows in groups:
        for e in rows:
            if e["owner"] == "request":
                c = e["command"]
                lines.append(f"TARVIK_REPLY({e['name']}, 0x{c['code']:02X}, {reply_characters(e)}, "
                             f"{answer_code(c)}, \"{c.get('mode', '')}\")")
    for mode, codes in modes.items():
        lines += [f"TARVIK_MODE_CODE(\"{mode}\", 0x{code:02X})" for code in codes]
    return "\n".join(lines) + "\n"


CSHARP_OUT = {"uint8_t*": "out byte", "uint32_t*": "out uint", "int32_t*": "out int"}


def csharp_parameter(e, p):
    """A buffer is an array; one value written out an out parameter."""
    if p["output"]:
        return f"{CSHARP_OUT[p['type']]} @{p['name']}"
    return f"{binding_type(e, p)[1]} @{p['name']}"


def xml(text):
    text = text.replace("@ref records", "the reference manual's records page")
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def csharp_docs(e, names, meanings):
    """The export's documentation as XML comments, from the header's."""
    out = [f"        /// <summary>{xml(header_doc(e, names))}</summary>"]
    for p, line in zip(e["params"], param_lines(e, meanings)):
        text = line.split(" ", 2)[2]
        out.append(f"        /// <param name=\"{p['name']}\">{xml(text)}</param>")
    out.append(f"        /// <returns>{xml(returns(e))}</returns>")
    return out


def csharp_binding(groups, version, names, meanings):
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
    ranges, answers = [], []
    for _, rows in groups:
        for e in rows:
            if e["owner"] == "request":
                c = e["command"]
                codes = ", ".join(f"0x{x:02X}" for x in c["mode_codes"])
                array = f"new byte[] {{ {codes} }}" if codes else "new byte[0]"
                answers.append(f"            {{ \"{e['name']}\", new Request({answer_code(c)}, {reply_characters(e)}, "
                               f"{array}) }},")
            args = ", ".join(csharp_parameter(e, p) for p in e["params"])
            result = "IntPtr" if e["result"] == "const char*" else "int"
            out += [""] + csharp_docs(e, names, meanings) + [
                    "        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]",
                    f"        public static extern {result} {e['name']}({args});"]
            ranges += [f"            {{ \"{e['name']}.{p['name']}\", new[] {{ {p['range'][0]}, {p['range'][1]} }} }},"
                       for p in e["params"] if "range" in p]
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


def pascal_binding(groups, version):
    major = version.split(".")[0]
    out = ["{ Generated by scripts/generate_tables.py from src/interface/exports.toml: every",
           "  export of Tarvik. Windows: Tarvik.dll, stdcall; Linux: libtarvik.so, cdecl. }",
           "unit tarvik;", "", "{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}", "", "interface", "", "const",
           "{$IFDEF MSWINDOWS}", "  TarvikLibrary = 'Tarvik.dll';", "{$ELSE}",
           f"  TarvikLibrary = 'libtarvik.so.{major}';", "{$ENDIF}", f"  TarvikVersion = '{version}';", ""]
    for _, rows in groups:
        for e in rows:
            # A...: clear of Pascal's keywords
            args = "; ".join(f"A{p['name'][0].upper()}{p['name'][1:]}: {binding_type(e, p)[2]}" for p in e["params"])
            result = "PAnsiChar" if e["result"] == "const char*" else "LongInt"
            signature = f"{e['name']}({args})" if args else e["name"]
            out.append(f"function {signature}: {result}; {{$IFDEF MSWINDOWS}}stdcall{{$ELSE}}cdecl{{$ENDIF}}; "
                       "external TarvikLibrary;")
    ranges = [f"    (Name: '{e['name']}.{p['name']}'; Lowest: {p['range'][0]}; Highest: {p['range'][1]})"
              for _, rows in groups for e in rows for p in e["params"] if "range" in p]
    requests = []
    for _, rows in groups:
        for e in rows:
            if e["owner"] == "request":
                c = e["command"]
                codes = ", ".join(f"${x:02X}" for x in c["mode_codes"])
                requests.append(f"    (Name: '{e['name']}'; Answer: {answer_code(c)}; "
                                f"ReplyCharacters: {reply_characters(e)}; ModeCodes: [{codes}])")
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
        groups, commands, meanings, modes = load(source)
        groups, names = resolve(groups, commands)
        files = {
            "interface/export_table.inc": export_rows(groups),
            "protocol/command_table.inc": command_rows(commands),
            "argument_ranges.inc": range_rows(groups),
            "request_replies.inc": reply_rows(groups, modes),
            "tarvik.h": header(source, groups, names, version, meanings),
            "Tarvik.def": module_definition(groups, plain),
            "tarvik.map": version_script(groups),
            "bindings/python/tarvik/_exports.py": python_binding(groups),
            "bindings/csharp/TarvikNative.cs": csharp_binding(groups, version, names, meanings),
            "bindings/pascal/tarvik.pas": pascal_binding(groups, version),
        }
    except (TableError, KeyError, tomllib.TOMLDecodeError) as error:
        print(f"generate_tables.py: {error}", file=sys.stderr)
        return 1
    for name, content in files.items():
        write(os.path.join(out, name), content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
