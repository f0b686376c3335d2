"""Fingerprint work on the host: the scanner, enrolment, and the
identification database, through the scanner vendor's SDK that the library
loads at run time."""
import ctypes
import re

from ._library import BiometricsError, exchange_lock, lib
from .records import Enrolment

SAMPLE_TEXT_BYTES = 4096
_SAMPLE = re.compile(r"ID:\[(\d+)\]\s*FPID:\[(\d+)\]\s*Sample\s*Number:\[(\d+)\]")


def samples(text):
    """The (user, finger, sample) triples of a sample text."""
    return [tuple(int(v) for v in m) for m in _SAMPLE.findall(text)]


class Biometrics:
    """The host's scanner and identification database. Methods that wait
    for a finger block until it is placed (or the SDK gives up); they hold
    no lock of the binding's while they wait, so readers can be served
    meanwhile from other threads."""

    @staticmethod
    def scanner():
        """True when a scanner is attached and opens."""
        return lib.VerifyHamster() == 1

    @staticmethod
    def enrol(user):
        """Enrols a finger on the scanner, adds it to the identification
        database under ``user`` (0 to 2**31-1) and returns the ``Enrolment``."""
        text = ctypes.create_string_buffer(SAMPLE_TEXT_BYTES)
        one, two = (ctypes.c_uint8 * 404)(), (ctypes.c_uint8 * 404)()
        result = lib.RegisterUserInHamsterFingkey(user, text, one, two)
        if result != 1:
            raise BiometricsError("the enrolment failed (result %d)" % result, result)
        return Enrolment(user, bytes(one), bytes(two), samples(text.value.decode("latin-1")))

    @staticmethod
    def capture():
        """Captures a finger without storing it: its two 404-byte templates."""
        one, two = (ctypes.c_uint8 * 404)(), (ctypes.c_uint8 * 404)()
        result = lib.GetTemplate2040ByHamster(one, two)
        if result != 1:
            raise BiometricsError("the capture failed (result %d)" % result, result)
        return bytes(one), bytes(two)

    @staticmethod
    def add(user, template1, template2=None):
        """Adds one or two 404-byte templates under ``user``; their samples."""
        text = ctypes.create_string_buffer(SAMPLE_TEXT_BYTES)
        if template2 is None:
            result = lib.ExportTemplateToIndexSearchDB(bytes(template1), user, text)
        else:
            result = lib.Export2TemplateToIndexSearchDB(bytes(template1), bytes(template2), user, text)
        if result != 1:
            raise BiometricsError("the templates were not added", result)
        return samples(text.value.decode("latin-1"))

    @staticmethod
    def count():
        """The number of samples in the identification database."""
        count = ctypes.c_uint32()
        if lib.GetDataCountFromIndexSearchDB(ctypes.byref(count)) != 1:
            raise BiometricsError("the database cannot be counted (no SDK?)")
        return count.value

    @staticmethod
    def load(path):
        """Loads the identification database from a file (it replaces the one
        in use)."""
        if lib.LoadHamsterFingKeyDataBase(str(path).encode()) != 1:
            raise BiometricsError("cannot load the database %s" % path)

    @staticmethod
    def save(path):
        """Saves the identification database to a file."""
        if lib.SaveHamsterFingKeyDataBase(str(path).encode()) != 1:
            raise BiometricsError("cannot save the database to %s" % path)

    @staticmethod
    def clear():
        """Empties the identification database."""
        if lib.ClearLoadedFingKeyDataBase() != 1:
            raise BiometricsError("cannot clear the database (no SDK?)")

    @staticmethod
    def remove(user):
        """Removes every sample of ``user``."""
        if lib.RemoveUserFromIndexSearchDB(user) != 1:
            raise BiometricsError("user %d was not removed" % user)

    @staticmethod
    def set_security_level(level):
        """The security level of identifications on the host (5 at load)."""
        with exchange_lock:
            lib.SetTxQuality(level)


biometrics = Biometrics()
