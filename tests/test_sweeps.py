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
from morvo.dcerpc import security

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


def budget(size):
    """The most that decoding a message of `size` bytes may request of the allocator."""
    return 8 * size + (256 << 10)


def corruptions(data, rng):
    cuts = range(len(data))
    for cut in rng.sample(cuts, min(len(cuts), 24)):
        yield data[:cut]
    for _ in range(48):
        changed = bytearray(data)
        for _ in range(rng.choice([1, 1, 3])):
            at, size = rng.choice(cuts) & ~1, rng.choice([1, 2, 4, 4])
            left = max(0, len(data) - at - size)
            number = rng.choice(
                [0, 1, 2, 5, 255, len(data), left, left // 2, 2**31, 2**32 - 1, rng.getrandbits(32)]
            )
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
            assert gavroc.bytes_requested() - before <= budget(len(data))
            list(t.walk(record))
            attempt(method(record, "print", suffix))
            attempt(method(record, "pack", suffix), **syntax)
            assert gavroc.bytes_requested() - before < 1 << 20
    assert len(covered) == 67 + len(t.SHARED) + 2 * 78


def cost(action, *arguments, **keywords):
    """The bytes that the action requested, and the code of its NDR error or None."""
    before, code = gavroc.bytes_requested(), None
    try:
        action(*arguments, **keywords)
    except RuntimeError as error:
        code = error.args[0]
    return gavroc.bytes_requested() - before, code


def enumeration_reply(buffer, count):
    buffer = bytes(buffer) + bytes(-len(buffer) % 4)
    return struct.pack("<II", 1, len(buffer)) + buffer + struct.pack("<3I", 0, count, 0)


def flat_reply(size, at, targets, data, length_at=None):
    """An enumeration's reply: a fixed part of `size` bytes for each target, its offset at `at`
    naming that position in `data`, which follows the fixed parts."""
    buffer = bytearray(len(targets) * size) + data
    for i, target in enumerate(targets):
        struct.pack_into("<I", buffer, i * size + at, (len(targets) - i) * size + target)
        if length_at is not None:
            struct.pack_into("<I", buffer, i * size + length_at, len(data))
    return enumeration_reply(buffer, len(targets))


def utf16(*texts):
    return "".join(text + "\0" for text in texts).encode("utf-16-le")


DEVICE_MODE = t.make(spoolss.DeviceMode, driverextra_data=bytes(60_000)).__ndr_pack__()


@pytest.mark.parametrize(
    "call_type, level, size, at, member, read, data",
    [
        (spoolss.EnumPorts, 1, 4, 0, "port_name", str, utf16("a" * 30_000)),
        (
            *(spoolss.EnumPrinterDrivers, 3, 40, 28, "dependent_files", t.strings_of),
            utf16("a" * 30_000, ""),
        ),
        (spoolss.EnumPrinters, 8, 4, 0, "devmode", spoolss.DeviceMode.__ndr_pack__, DEVICE_MODE),
        (spoolss.EnumPorts, 0xFF, 12, (8, 4), "monitor_data", bytes, bytes(60_000)),
    ],
    ids=["text", "string array", "device mode", "blob"],
)
def test_what_many_offsets_name_is_read_and_charged_for_each(
    call_type, level, size, at, member, read, data
):
    def decode(count):
        record = t.make(call_type, in_level=level)
        # A blob's offset has its length in front.
        at_offset, *length_at = at if isinstance(at, tuple) else (at,)
        reply = flat_reply(size, at_offset, [0] * count, data, *length_at)
        requested, code = cost(record.__ndr_unpack_out__, reply)
        assert requested <= budget(len(reply))
        return requested, code, record

    # Thousands of names of one large value are a copy each, which the budget refuses.
    assert decode(5000)[1] == t.BUDGET
    (one, _, _), (two, _, _), (three, code, record) = map(decode, [1, 2, 3])
    values = [read(getattr(item, member)) for item in record.out_info]
    assert code is None and values[0] and values == values[:1] * 3
    # Each name costs what it costs alone.
    assert three - two == two - one > len(data) // 2


DESCRIPTOR = t.make(security.descriptor, revision=1, control=0x8000).__ndr_pack__()


@pytest.mark.parametrize(
    "call_type, level, size, at, member, data, changed",
    [
        (spoolss.EnumPrinters, 2, 84, 28, "devmode", DEVICE_MODE, "copies"),
        (spoolss.EnumPrinters, 2, 84, 48, "secdesc", DESCRIPTOR, "revision"),
        (spoolss.EnumJobs, 2, 104, 40, "devmode", DEVICE_MODE, "copies"),
        (spoolss.EnumJobs, 4, 108, 40, "devmode", DEVICE_MODE, "copies"),
    ],
    ids=["printer's device mode", "printer's descriptor", "job's device mode", "job at level 4"],
)
def test_records_that_name_one_value_have_one_each(
    call_type, level, size, at, member, data, changed
):
    record = t.make(call_type, in_level=level)
    record.__ndr_unpack_out__(flat_reply(size, at, [0, 0], data))
    first, second = (getattr(info, member) for info in record.out_info)
    assert first.__ndr_pack__() == second.__ndr_pack__() == data
    setattr(first, changed, 7)
    assert first.__ndr_pack__() != data and second.__ndr_pack__() == data


def drivers_naming_one_file_list(first_names_it=True):
    """Two drivers at level 101 whose lists of files lie at one place. The name in the list counts
    from the start of the driver that reads it, so each driver finds another name."""
    size, entry = 64, 12  # the fixed parts of a driver and of a file
    names = 2 * size + entry
    buffer = bytearray(names + size) + utf16("b.dll")
    buffer[names : names + 12] = utf16("a.dll")
    struct.pack_into("<III", buffer, 2 * size, names, 1, 0)
    if first_names_it:
        struct.pack_into("<II", buffer, 12, 2 * size, 1)
    struct.pack_into("<II", buffer, size + 12, size, 1)
    record = t.make(spoolss.EnumPrinterDrivers, in_level=101)
    record.__ndr_unpack_out__(enumeration_reply(buffer, 2))
    return record.out_info


def test_a_list_that_two_records_name_is_read_from_each_ones_start():
    first, second = drivers_naming_one_file_list()
    alone = drivers_naming_one_file_list(first_names_it=False)[1]
    assert [file.file_name for file in first.file_info] == ["a.dll"]
    assert [file.file_name for file in second.file_info] == ["b.dll"]
    assert [file.file_name for file in alone.file_info] == ["b.dll"]
    first.file_info[0].file_version = 5
    assert first.file_info[0].file_version == 5 and second.file_info[0].file_version == 0


def ports_naming(names, targets):
    """An EnumPorts reply at level 1 whose ports name the texts at `targets`."""
    return flat_reply(4, 0, targets, utf16(*names))


def starts(names):
    return list(itertools.accumulate((2 * len(name) + 2 for name in names[:-1]), initial=0))


@pytest.mark.parametrize("names", [[""] * 3073, ["abc"] * 20_000, ["abc"] * 100_000])
def test_a_repeated_offset_costs_no_more(names):
    own = starts(names)
    repeated = own[:-1] + [own[0]]
    costs = []
    for targets in own, repeated:
        record = t.make(spoolss.EnumPorts, in_level=1)
        costs.append(cost(record.__ndr_unpack_out__, ports_naming(names, targets)))
        assert costs[-1][1] is None and [info.port_name for info in record.out_info] == names
    assert costs[1][0] <= costs[0][0]


@pytest.mark.parametrize(
    "targets, names",
    [
        ([0, 12, 24], ["LPT1:", "COM1:", "FILE:"]),
        ([12, 0, 12, 24, 12], ["COM1:", "LPT1:", "COM1:", "FILE:", "COM1:"]),
        ([24, 24, 0], ["FILE:", "FILE:", "LPT1:"]),
    ],
    ids=["upwards", "shared out of order", "shared, then lower"],
)
def test_data_in_any_order_reads_as_packed_downwards(targets, names):
    record = t.make(spoolss.EnumPorts, in_level=1)
    record.__ndr_unpack_out__(flat_reply(4, 0, targets, utf16("LPT1:", "COM1:", "FILE:")))
    assert [info.port_name for info in record.out_info] == names
    # The same on its own, where the port name lies above the other two.
    alone = struct.pack("<5I", 30, 20, 24, 1, 0) + utf16("a", "bc", "COM1:")
    port = t.unpack(spoolss.PortInfo2, alone)
    assert (port.port_name, port.monitor_name, port.description) == ("COM1:", "a", "bc")


@pytest.mark.parametrize("syntax", t.SYNTAXES, ids=["ndr", "big-endian", "ndr64"])
def test_an_array_is_sized_by_the_bytes_left_not_by_its_count(syntax):
    notify = t.make(spoolss.Notify, type=1, field=22, variable_type=1, data=[7, 0])
    info = t.make(spoolss.NotifyInfo, version=2, flags=1, count=80, notifies=[notify] * 80)
    reply = bytearray(
        t.make(spoolss.RouterRefreshPrinterChangeNotify, out_info=info).__ndr_pack_out__(**syntax)
    )
    # Behind the pointer: the element count, version, flags and the count member.
    word, order = (8, "little") if "ndr64" in syntax else (4, "big" if syntax else "little")
    left = len(reply) - 2 * word - 24
    reply[word : 2 * word] = left.to_bytes(word, order)
    reply[2 * word + 8 : 2 * word + 12] = left.to_bytes(4, order)
    record = spoolss.RouterRefreshPrinterChangeNotify()
    requested, code = cost(record.__ndr_unpack_out__, bytes(reply), **syntax)
    assert code == t.TRUNCATED and requested < len(reply)


def suffixes(unit):
    """Ports whose names start one character further into one long text."""
    return flat_reply(4, 0, range(0, 8192, 2), unit * 30_000 + bytes(2))


def without_pointees(items):
    """Requests whose texts are all there but for their characters."""
    full = t.make(spoolss.RPC_BIDI_REQUEST_CONTAINER, Count=len(items), aData=items)
    empty = [t.make(type(item), data=t.make(spoolss.RPC_BIDI_DATA, dwBidiType=4)) for item in items]
    pointers = t.make(spoolss.RPC_BIDI_REQUEST_CONTAINER, Count=len(items), aData=empty)
    return full.__ndr_pack__()[: len(pointers.__ndr_pack__())]


BIDI = t.make(
    spoolss.RPC_BIDI_REQUEST_DATA,
    pSchema="",
    data=t.make(spoolss.RPC_BIDI_DATA, dwBidiType=4, u=""),
)


def ports(level):
    return lambda: t.make(spoolss.EnumPorts, in_level=level)


@pytest.mark.parametrize(
    "new, data, code",
    [
        (ports(1), suffixes(b"a\0"), t.BUDGET),
        (ports(1), suffixes(b"\xff\xff"), t.BUDGET),
        (ports(7), enumeration_reply(bytes(90_000), 90_000), t.TRUNCATED),
        (ports(1), enumeration_reply(bytes(360_000), 90_000), t.BUDGET),
        (spoolss.RPC_BIDI_REQUEST_CONTAINER, without_pointees([BIDI] * 20_000), t.TRUNCATED),
    ],
    ids=["texts", "texts growing in UTF-8", "unions without arms", "unnamed records", "pointers"],
)
def test_a_decoding_requests_at_most_its_budget(new, data, code):
    record = new()
    unpack = record.__ndr_unpack_out__ if type(record) in t.CALLS else record.__ndr_unpack__
    requested, raised = cost(unpack, data)
    assert raised == code and requested <= budget(len(data))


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
