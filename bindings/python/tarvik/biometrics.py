"""Fingerprint work on the host: the scanner, enrolment, and the
identification database, through the scanner vendor's SDK that the library
loads at run time."""
from __future__ import annotations

import ctypes
import os
import re
from typing import List, Optional, Tuple, Union

from ._library import TEMPLATE_BYTES, BiometricsError, exchange_lock, lib, template
from .records import Enrolment

SAMPLE_TEXT_BYTES = 4096
_SAMPLE = re.compile(r"ID:\[(\d+)\]\s*FPID:\[(\d+)\]\s*Sample\s*Number:\[(\d+)\]")


Sample = Tuple[int, int, int]
Path = Union[str, "os.PathLike[str]"]


def samples(text: str) -> List[Sample]:
    """The (user, finger, sample) triples of a sample text."""
    return [(int(user), int(finger), int(sample)) for user, finger, sample in _SAMPLE.findall(text)]


class Biometrics:
    """The host's scanner and identification database. Methods that wait
    for a finger block until it is placed (or the SDK gives up); they hold
    no lock of the binding's while they wait, so readers can be served
    meanwhile from other threads."""

    @staticmethod
    def scanner() -> bool:
        """True when a scanner is attached and opens."""
        return bool(lib.VerifyHamster() == 1)

    @staticmethod
    def enrol(user: int) -> Enrolment:
        """Enrols a finger on the scanner, adds it to the identification
        database under ``user`` (0 to 2**31-1) and returns the ``Enrolment``."""
        text = ctypes.create_string_buffer(SAMPLE_TEXT_BYTES)
        one, two = (ctypes.c_uint8 * TEMPLATE_BYTES)(), (ctypes.c_uint8 * TEMPLATE_BYTES)()
        result = lib.RegisterUserInHamsterFingkey(user, text, one, two)
        if result != 1:
            raise BiometricsError("the enrolment failed (result %d)" % result, result)
        return Enrolment(user, bytes(one), bytes(two), tuple(samples(text.value.decode("latin-1"))))

    @staticmethod
    def capture() -> Tuple[bytes, bytes]:
        """Captures a finger without storing it: its two 404-byte templates."""
        one, two = (ctypes.c_uint8 * TEMPLATE_BYTES)(), (ctypes.c_uint8 * TEMPLATE_BYTES)()
        result = lib.GetTemplate2040ByHamster(one, two)
        if result != 1:
            raise BiometricsError("the capture failed (result %d)" % result, result)
        return bytes(one), bytes(two)

    @staticmethod
    def add(user: int, template1: bytes, template2: Optional[bytes] = None) -> List[Sample]:
        """Adds one or two 404-byte templates under ``user``; their samples."""
        text = ctypes.create_string_buffer(SAMPLE_TEXT_BYTES)
        first = template(template1, "template 1")
        if template2 is None:
            result = lib.ExportTemplateToIndexSearchDB(first, user, text)
        else:
            result = lib.Export2TemplateToIndexSearchDB(first, template(template2, "template 2"), user, text)
        if result != 1:
            raise BiometricsError("the templates were not added", result)
        return samples(text.value.decode("latin-1"))

    @staticmethod
    def count() -> int:
        """The number of samples in the identification database."""
        count = ctypes.c_uint32()
        if lib.GetDataCountFromIndexSearchDB(ctypes.byref(count)) != 1:
            raise BiometricsError("the database cannot be counted (no SDK?)")
        return count.value

    @staticmethod
    def load(path: Path) -> None:
        """Loads the identification database from a file (it replaces the one
        in use)."""
        if lib.LoadHamsterFingKeyDataBase(os.fsencode(path)) != 1:
            raise BiometricsError("cannot load the database %s" % path)

    @staticmethod
    def save(path: Path) -> None:
        """Saves the identification database to a file."""
        if lib.SaveHamsterFingKeyDataBase(os.fsencode(path)) != 1:
            raise BiometricsError("cannot save the database to %s" % path)

    @staticmethod
    def clear() -> None:
        """Empties the identification database."""
        if lib.ClearLoadedFingKeyDataBase() != 1:
            raise BiometricsError("cannot clear the database (no SDK?)")

    @staticmethod
    def remove(user: int) -> None:
        """Removes every sample of ``user``."""
        if lib.RemoveUserFromIndexSearchDB(user) != 1:
            raise BiometricsError("user %d was not removed" % user)

    @staticmethod
    def set_security_level(level: int) -> None:
        """The security level of identifications on the host (5 at load)."""
        with exchange_lock:
            lib.SetTxQuality(level)


biometrics = Biometrics()
