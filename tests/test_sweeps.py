"""Hostile bytes, hostile Python and failing allocations, across all types at once."""

import contextlib
import itertools
import random
import struct
import sys

import gavroc
import loopback
import morvo
import pytest
import spoolss
import support as t
from hypothesis import HealthCheck, given, settings, strategies
from morvo._morvo import fail_allocation
from morvo.credentials import Credentials

pytestmark = pytest.mark.usefixtures("no_leak")


def attempt(action, *arguments, **keywords):
    """Returns whether it worked. The only other outcome allowed is the NDR error pair."""
    try:
        action(*arguments, **keywords)
        return True
    except RuntimeError as error:
        code, text = error.args
        assert type(error) is RuntimeError and code != t.ALLOC and isinstance(text, str)
        return False


def method(record, action, suffix):
    return getattr(record, f"__ndr_{action}{suffix}__")


def corruptions(data, rng):
    cuts = range(len(data))
    for cut in rng.sample(cuts, min(len(cuts), 24)):
        yield data[:cut]
    for _ in range(48):
        changed = bytearray(data)
        for _ in range(rng.choice([1, 1, 3])):
            number = rng.choice(
                [0, 1, 2, 5, 255, len(data), 2**31, 2**32 - 1, rng.getrandbits(32)]
            )
            at, size = rng.choice(cuts) & ~1, rng.choice([1, 2, 4, 4])
            changed[at : at + size] = number.to_bytes(4, "little")[:size]
        yield bytes(changed)


def test_hostile_bytes():
    rng, covered = random.Random(3), set()
    for new, suffix, syntax, valid in t.messages():
        assert attempt(method(new(), "unpack", suffix), valid, **syntax)
        covered.add((type(new()), suffix))
        for data in corruptions(valid, rng):
            record = new()
            before = gavroc.bytes_requested()
            attempt(method(record, "unpack", suffix), data, **syntax)
            assert gavroc.bytes_requested() - before < 32 * len(data) + 4096
            list(t.walk(record))
            attempt(method(record, "print", suffix))
            attempt(method(record, "pack", suffix), **syntax)
            assert gavroc.bytes_requested() - before < 1 << 20
    assert len(covered) == 67 + len(t.SHARED) + 2 * 78


LONG_TEXT = b"a\0" * 30_000 + bytes(4)
LONG_DEVICE_MODE = t.make(spoolss.DeviceMode, driverextra_data=bytes(60_000)).__ndr_pack__()


@pytest.mark.parametrize(
    "call_type, level, size, at, data",
    [
        (spoolss.EnumPorts, 1, 4, 0, LONG_TEXT),
        (spoolss.EnumPrinterDrivers, 3, 40, 28, LONG_TEXT),
        (spoolss.EnumPrinters, 8, 4, 0, LONG_DEVICE_MODE),
    ],
    ids=["text", "string array", "device mode"],
)
def test_thousands_of_offsets_to_the_same_bytes(call_type, level, size, at, data):
    count = 5000
    buffer = bytearray(count * size) + data
    for i in range(count):
        struct.pack_into("<I", buffer, i * size + at, (count - i) * size)
    reply = struct.pack("<II", 1, len(buffer)) + buffer + struct.pack("<3I", 0, count, 0)
    before = gavroc.bytes_requested()
    with t.ndr_error(t.BUDGET):
        t.make(call_type, in_level=level).__ndr_unpack_out__(reply)
    assert gavroc.bytes_requested() - before < 40 * len(reply)


class Playground:
    """Objects that are made, assigned to each other, marshalled and dropped at random."""

    LEVELS = [*range(10), 101, 255, 0x600, 0x10001]

    def __init__(self, rng):
        self.rng, self.records, self.others = rng, [], [t.string_array("a")]

    def keep(self, value):
        for item in value if isinstance(value, list) else [value]:
            if isinstance(item, gavroc.BaseObject):
                (self.records if type(item) in t.MEMBERS else self.others).append(item)

    def anything(self):
        pick = self.rng.choice
        plain = pick([None, "text", b"by\xfftes", [1, 2], [], -1, pick(self.LEVELS)])
        return pick([plain, pick(self.others), pick(self.records), [pick(self.records), None]])

    def member(self):
        record = self.rng.choice(self.records)
        return record, self.rng.choice(t.MEMBERS[type(record)])

    def construct(self):
        self.keep(self.rng.choice(list(t.MEMBERS))())

    def load_a_case(self):
        self.keep(list(t.walk(t.exchange_of(self.rng.choice(t.EXCHANGES)))))

    def read(self):
        self.keep(getattr(*self.member()))

    def assign_anything(self):
        setattr(*self.member(), self.anything())

    def assign_its_like(self):
        record, name = self.member()
        element = getattr(type(record), name).__doc__
        likes = [
            (other, member)
            for other in self.records
            for member in t.MEMBERS[type(other)]
            if getattr(type(other), member).__doc__ == element
        ]
        value = getattr(*self.rng.choice(likes))
        setattr(record, name, value * 2 if isinstance(value, list) else value)

    def change_switches_and_counts(self):
        record = self.rng.choice(self.records)
        for name in t.MEMBERS[type(record)]:
            if any(word in name.lower() for word in ("level", "type", "count", "size", "cb")):
                setattr(record, name, self.rng.choice(self.LEVELS[:-2]))

    def convert_a_union(self):
        level, value = self.rng.choice(self.LEVELS), self.anything()
        for union in t.UNIONS:
            with contextlib.suppress(TypeError, OverflowError):
                exported = union.__export__(self.rng.choice(self.records), level, value)
                self.keep(exported)
                self.keep(union.__import__(exported, self.rng.choice([level, 1, 3]), exported))
                self.keep(union.__import__(exported, level, self.anything()))

    def marshal(self):
        record = self.rng.choice(self.records)
        suffix = self.rng.choice(["_in", "_out"]) if type(record) in t.CALLS else ""
        if hasattr(record, f"__ndr_pack{suffix}__"):
            method(record, "print", suffix)()
            data = method(record, "pack", suffix)()
            target = self.rng.choice([r for r in self.records if type(r) is type(record)])
            method(target, "unpack", suffix)(data[: self.rng.choice([None, len(data) // 2])])

    def drop(self):
        self.rng.shuffle(self.records)
        del self.records[1 + len(self.records) // 2 :], self.others[1:-2]

    MOVES = [construct, load_a_case, drop, convert_a_union, change_switches_and_counts]
    MOVES += [read, assign_anything, assign_its_like, marshal] * 3


@settings(
    max_examples=1000,
    deadline=None,
    derandomize=True,
    database=None,
    suppress_health_check=HealthCheck.all(),
)
@given(
    strategies.lists(strategies.sampled_from(Playground.MOVES), min_size=100, max_size=200),
    strategies.integers(0, 2**64),
)
def test_hostile_python(moves, seed):
    before = gavroc.live_blocks()
    playground = Playground(random.Random(seed))
    playground.load_a_case()
    for move in moves:
        with contextlib.suppress(TypeError, OverflowError):
            attempt(move, playground)
    del playground
    assert gavroc.live_blocks() == before


def with_each_allocation_failing(action, *arguments, **keywords):
    for n in itertools.count(1):
        fail_allocation(n)
        try:
            action(*arguments, **keywords)
        except (MemoryError, RuntimeError) as error:
            assert fail_allocation(0) == 0
            assert isinstance(error, MemoryError) or error.args[0] == t.ALLOC
        else:
            assert fail_allocation(0) > 0, "a failed allocation went unreported"
            return


def test_failing_allocations_in_setters_and_getters():
    for case in t.EXCHANGES:
        for record in t.walk(t.exchange_of(case)):
            with_each_allocation_failing(type(record))
            for name in t.MEMBERS[type(record)]:
                with_each_allocation_failing(getattr, record, name)
                if not isinstance(value := getattr(record, name), tuple) and value is not None:
                    with_each_allocation_failing(setattr, record, name, value)


def test_failing_allocations_in_marshalling():
    def unpack_and_look(record, suffix, data, syntax):
        try:
            method(record, "unpack", suffix)(data, **syntax)
        finally:
            left = fail_allocation(0)
            list(t.walk(record))
            attempt(method(record, "print", suffix))
            fail_allocation(left)

    for new, suffix, syntax, data in t.messages():
        record = new()
        with_each_allocation_failing(unpack_and_look, record, suffix, data, syntax)
        with_each_allocation_failing(method(record, "pack", suffix), **syntax)
        with_each_allocation_failing(method(record, "print", suffix))


@pytest.mark.parametrize("password", [None, "secret"])
def test_failing_allocations_in_calls(password):
    def call(case, arguments):
        connection = spoolss.spoolss(server.binding, None, password and Credentials("a", password))
        with contextlib.suppress(morvo.WERRORError):
            getattr(connection, case["op"])(**arguments)

    # This server allocates no blocks of its own.
    with loopback.Server(lambda *_: bytes.fromhex(case["reply"]), password=password) as server:
        for name in "EnumPrinters/level 2", "AddPrinterEx", "SendRecvBidiData/every":
            case = t.case_named(name)
            with_each_allocation_failing(call, case, t.arguments_of(case))


@pytest.mark.release_only
def test_no_python_objects_leak():
    def exercise():
        for case in t.CALLABLE:
            replies.append(bytes.fromhex(case["reply"]))
            with contextlib.suppress(RuntimeError):
                getattr(connection, case["op"])(**t.arguments_of(case))
            for record in t.walk(t.exchange_of(case)):
                with contextlib.suppress(TypeError):
                    setattr(record, t.MEMBERS[type(record)][-1], "é")
        server.traffic.clear()
        sys._clear_type_cache()  # it keeps the names of attributes
        return sys.getallocatedblocks()

    replies = []
    with loopback.Server(lambda *_: replies.pop()) as server:
        connection = spoolss.spoolss(server.binding)
        blocks = [exercise() for _ in range(20)]
    assert blocks[-1] - blocks[9] < 50
