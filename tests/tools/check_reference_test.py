#!/usr/bin/env python3
"""The reference check against boilerplate: copies of the committed header
with one export's comment spoilt as a hurried writer spoils it, each of
which must be reported with its own problem (and as a header the tables do
not generate); the committed header itself passes.

Usage: check_reference_test.py SOURCE_DIR
"""
import os
import re
import sys
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
import check_reference  # noqa: E402

with open(os.path.join(SOURCE, "include/tarvik.h"), encoding="utf-8") as f:
    HEADER = f.read()


def spoil(export, pattern, replacement, count=0):
    """The header with one export's comment, as one line, edited by a regex."""
    for m in check_reference.PROTOTYPE.finditer(HEADER):
        if m.group(2) == export:
            text = check_reference.flat(m.group(1))
            edited, n = re.subn(pattern, replacement, text, count=count)
            assert n > 0, f"{export}: '{pattern}' matches nothing"
            return HEADER[:m.start(1)] + " " + edited + " " + HEADER[m.end(1):]
    raise AssertionError(f"no export {export}")


def lorem(match):
    """A parameter's text replaced by filler, the generated facts kept."""
    facts = re.search(r"( \(\d+ to \d+\))?(; \S+ bytes)?\.$", match.group(2))
    return f"{match.group(1)} lorem ipsum dolor{facts.group(0) if facts else '.'} "


SUMMARY_OF_LIST_PORTS = check_reference.entries(
    check_reference.flat(next(m.group(1) for m in check_reference.PROTOTYPE.finditer(HEADER)
                              if m.group(2) == "GetListPorts")))[0]

# (what was done to the header, the header, a problem that must be reported)
CASES = [
    ("a parameter's text is its name", spoil("RequestEvent", r"(@param\[in\] address) [^@]*", r"\1 the address. "),
     "RequestEvent: @param address only repeats its name"),
    ("a bare @return", spoil("RequestEvent", r"@return .*$", "@return"),
     "RequestEvent: a bare @return"),
    ("no @return", spoil("RequestEvent", r"@return .*$", ""),
     "RequestEvent: no @return"),
    ("[in] on the eight outputs of GetRequestPattern", spoil("GetRequestPattern", r"@param\[out\]", "@param[in]"),
     "GetRequestPattern: @param[in] trailer8: the export's use of it makes it [out]"),
    ("an image's size on a 22-byte header",
     spoil("GetRequestPattern", r"TARVIK_PATTERN_HEADER_BYTES bytes", "TARVIK_IMAGE_BYTES bytes"),
     "GetRequestPattern: @param header22 is a buffer of TARVIK_PATTERN_HEADER_BYTES bytes, but states "
     "TARVIK_IMAGE_BYTES"),
    ("a size on a value", spoil("GetRequestPattern", r"(@param\[out\] status [^@]*)\.", r"\1; TARVIK_KEY_BYTES bytes."),
     "GetRequestPattern: @param status states a size (TARVIK_KEY_BYTES), but it is no buffer"),
    ("a range left out", spoil("SetDateTime", r"(@param\[in\] time3 [^@]*?) \(0 to 255\)", r"\1"),
     "SetDateTime: @param time3 does not state its range 0 to 255"),
    ("lorem ipsum for every argument of SetDateTime",
     spoil("SetDateTime", r"(@param\[in\] \w+) (.*?)\s*(?=@param|@return)", lorem),
     "SetDateTime: @param time6 is placeholder text"),
    ("one text for two parameters",
     spoil("SetDateTime", r"(@param\[in\] time1 )(.*?)(@param\[in\] time2 ).*?(?=@param)", r"\1\2\3\2"),
     "SetDateTime: @param time2 has the same text as time1"),
    ("a parameter left out", spoil("DeleteUser", r"@param\[in\] userCode [^@]*", ""),
     "DeleteUser: @param names ['address', 'selector'] are not the parameters ['address', 'selector', 'userCode']"),
    ("another export's summary", spoil("RequestEvent", r"^.*?(?=@param)", SUMMARY_OF_LIST_PORTS + " "),
     "GetListPorts, RequestEvent: the same summary for exports of different methods"),
    ("a summary to be written", spoil("ClosePort", r"^.*?(?=@return)", "TODO. "),
     "ClosePort: the summary is placeholder text"),
]


class ReferenceCheck(unittest.TestCase):
    def test_the_committed_header_passes(self):
        problems, checked = check_reference.check(HEADER, [])
        self.assertEqual(problems, [])
        self.assertGreater(checked, 200)

    def test_each_kind_of_boilerplate_is_reported(self):
        for what, header, problem in CASES:
            with self.subTest(what):
                problems, _ = check_reference.check(header, [])
                self.assertTrue(any(p.startswith(problem) for p in problems), f"not reported: {problem}\n"
                                f"reported: {problems}")
                self.assertTrue(any(p.startswith("the header is not the one the tables generate") for p in problems))

    def test_a_page_that_names_an_internal_flag(self):
        problems, _ = check_reference.check(HEADER, [("page.md", "Set by capacitiveMode.\n")])
        self.assertEqual(problems, ["page.md:1: internal name capacitiveMode"])


if __name__ == "__main__":
    unittest.main()
