"""What the tests share: the module's own tables, the recorded cases in cases/, and late answers.

A case gives values and their bytes. `in` and `out` hold a function record's attributes without
their prefixes, in the order to assign them; what is left out stays zero or is derived. A union is
written as the value of its arm. `decode_only` marks a reply that our encoder would write otherwise,
`record_only` a request that no connection method can make.
"""

import contextlib
import importlib
import json
import re
import struct
import threading
import types
from pathlib import Path

import pytest
import spoolss
from loopback import dcerpc as d
from loopback.spooler import make
from morvo.dcerpc import misc, security

ROOT = Path(__file__).resolve().parents[1]
SYNTAXES = {}, {"bigendian": True}, {"ndr64": True}

# The codes of the NDR error pair.
ARRAY_SIZE, BAD_SWITCH, BAD_OFFSET, TRUNCATED, CHARSET, LENGTH, TERMINATOR = range(1, 8)
NULL_POINTER, RANGE, NO_ROOM, BUDGET, ALLOC, UNREAD_BYTES = *range(8, 13), 18

# The types of records and operations: not the connection, nor the abstract syntax and its alias.
NOT_RECORDS = {"spoolss", "spoolss_abstract_syntax", "abstract_syntax"}
TYPES = [
    value
    for name, value in vars(spoolss).items()
    if isinstance(value, type) and name not in NOT_RECORDS
]
CALLS = [t for t in TYPES if hasattr(t, "opnum")]
UNIONS = [t for t in TYPES if hasattr(t, "__export__")]
STRUCTURES = [t for t in TYPES if t not in CALLS + UNIONS]
SHARED = [getattr(module, name) for module in (misc, security) for name in module.__all__]

CASES = [
    case
    for path in sorted(ROOT.glob("tests/cases/*.json"))
    for case in json.loads(path.read_text(encoding="utf-8"))
]
EXCHANGES = [case for case in CASES if "op" in case]
CALLABLE = [case for case in EXCHANGES if not case.get("record_only") and "syntax" not in case]


def case_named(name):
    return next(case for case in CASES if case["name"].startswith(name))


def attributes(record_type):
    members = vars(record_type).items()
    return [name for name, value in members if isinstance(value, types.GetSetDescriptorType)]


@contextlib.contextmanager
def ndr_error(code):
    with pytest.raises(RuntimeError) as caught:
        yield caught
    assert caught.type is RuntimeError and caught.value.args[0] == code, caught.value


def unpack(record_type, data):
    record = record_type()
    record.__ndr_unpack__(data)
    return record


def open_printer(connection, name="Front desk"):
    return connection.OpenPrinter(name, None, spoolss.DevmodeContainer(), 0)


def write(connection, count):
    return connection.WritePrinter(misc.policy_handle(), b"", count)


def echo(opnum, stub):
    """A handler that answers WritePrinter with its count."""
    return stub[-4:] + bytes(4)


class LateAnswer:
    """A mangle for Server that holds back the answer to the second call, all but its first
    `in_time` bytes, until `released` is set. `tamper(pdu, first_answer)` changes its PDUs."""

    def __init__(self, in_time=0, tamper=None):
        self.in_time, self.tamper = in_time, tamper
        self.released, self.answers = threading.Event(), []

    def __call__(self, pdu):
        is_answer = pdu[2] in (d.RESPONSE, d.FAULT)
        if is_answer and pdu[3] & d.FIRST:
            self.answers.append(pdu)
        if not is_answer or len(self.answers) != 2:
            yield pdu
            return
        pdu = self.tamper(pdu, self.answers[0]) if self.tamper else pdu
        now = min(len(pdu), self.in_time)
        self.in_time -= now
        yield pdu[:now]
        if now < len(pdu):
            self.released.wait(10)
            yield pdu[now:]

    def time_out(self, connection):
        """Makes the first call, and the second, which gives up on its answer; then releases it."""
        assert write(connection, 1) == 1
        with pytest.raises(TimeoutError, match="port [0-9]+: Connection timed out"):
            write(connection, 2)
        self.released.set()


def string_array(*strings):
    units = "".join(string + "\0" for string in (*strings, "")).encode("utf-16-le")
    return unpack(spoolss.StringArray, struct.pack("<I", len(units) // 2) + units).string


def strings_of(array):
    units = make(spoolss.StringArray, string=array).__ndr_pack__()[4:]
    return units.decode("utf-16-le").split("\0")[:-2]


def build(value):
    """The Python value that a case's notation stands for."""
    match value:
        case list():
            return [build(item) for item in value]
        case {"$bytes": digits}:
            return bytes.fromhex(digits)
        case {"$zeros": size}:
            return bytes(size)
        case {"$strings": strings}:
            return string_array(*strings)
        case {"$ndr": path, "hex": digits}:
            module, name = path.split(".")
            record_type = getattr(importlib.import_module("morvo.dcerpc." + module), name)
            return unpack(record_type, bytes.fromhex(digits))
        case {"$type": name, **members}:
            return fill(getattr(spoolss, name)(), members)
    return value


def fill(record, members, prefix=""):
    for name, value in members.items():
        is_status = getattr(type(record), prefix + name).__doc__.endswith(("WERROR", "HRESULT"))
        setattr(record, prefix + name, value - (value >> 31 << 32) if is_status else build(value))
    return record


def notation(value, like):
    """`value` in the notation of the cases, with the members that `like` has."""
    match like:
        case _ if value is None:
            return None
        case list() if len(value) == len(like):
            return [notation(*pair) for pair in zip(value, like)]
        case {"$bytes": _}:
            return {"$bytes": value.hex()}
        case {"$zeros": _} if not any(value):
            return {"$zeros": len(value)}
        case {"$strings": _}:
            return {"$strings": strings_of(value)}
        case {"$ndr": _}:
            return like | {"hex": value.__ndr_pack__().hex()}
        case {"$type": _, **members}:
            return {"$type": type(value).__name__} | members_of(value, members)
    return value[0] & 0xFFFFFFFF if isinstance(value, tuple) else value


def members_of(record, like, prefix=""):
    return {name: notation(getattr(record, prefix + name), like[name]) for name in like}


def request_of(case):
    return fill(getattr(spoolss, case["op"])(), case["in"], "in_")


def exchange_of(case):
    # Some members read as None but refuse it, and None is what they start as.
    reply = {name: value for name, value in case["out"].items() if value is not None}
    return fill(fill(request_of(case), reply, "out_"), {"result": case["result"]})


def signature(operation):
    """The names of a connection method's arguments, and those of its results."""
    doc = getattr(spoolss.spoolss, operation).__doc__
    arguments, results = doc.partition("(")[2].split("->")
    return re.findall(r"\w+", arguments), re.findall(r"\w+", results.replace("None", ""))


def arguments_of(case):
    return {name: build(case["in"][name]) for name in signature(case["op"])[0]}


def messages():
    """Every public structure and both halves of every operation, as valid bytes.

    Yields (new, suffix, syntax, data), where new().__ndr_unpack<suffix>__(data, **syntax) works.
    """
    for case in CASES:
        if "op" not in case:
            yield getattr(spoolss, case["value"]["$type"]), "", {}, bytes.fromhex(case["bytes"])
    public = {}
    for case in EXCHANGES:
        record = exchange_of(case)
        for syntax in SYNTAXES:
            yield type(record), "_in", syntax, record.__ndr_pack_in__(**syntax)
            reply = record.__ndr_pack_out__(**syntax)
            yield (lambda case=case: request_of(case)), "_out", syntax, reply
        for inner in walk(record):
            if hasattr(inner, "__ndr_pack__"):
                public[type(inner), inner.__ndr_pack__()] = None
    for record_type in STRUCTURES + SHARED:
        if hasattr(record_type, "__ndr_pack__") and not any(t is record_type for t, _ in public):
            public[record_type, record_type().__ndr_pack__()] = None
    for record_type, data in public:
        yield record_type, "", {}, data


def walk(value):
    """Reads everything that can be read, and yields the records."""
    if isinstance(value, list):
        for item in value:
            if not isinstance(item, int):
                yield from walk(item)
    elif names := MEMBERS.get(type(value)):
        yield value
        for name in names:
            try:
                member = getattr(value, name)
            except TypeError:  # a union whose switch selects something else
                continue
            yield from walk(member)


MEMBERS = {t: attributes(t) for t in STRUCTURES + CALLS + SHARED}
