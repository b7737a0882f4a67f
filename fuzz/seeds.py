"""Writes valid inputs for decoders.cpp to start from, into the folder named."""

import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
import support  # noqa: E402
from loopback import dcerpc, ntlm  # noqa: E402
from morvo.dcerpc import security  # noqa: E402

DESCRIPTOR, BIND_ACK, CHALLENGE, MAP_REPLY, REPLY = range(250, 255)
SEALED = 4


def seeds():
    for new, suffix, syntax, data in support.messages():
        record, options = new(), support.SYNTAXES.index(syntax)
        if suffix == "_out":
            request = record.__ndr_pack_in__(**syntax)
            data = struct.pack("<H", len(request)) + request + data
        if type(record) is security.descriptor:
            yield DESCRIPTOR, 0, data
        elif type(record) in support.TYPES and suffix != "_in":
            yield support.TYPES.index(type(record)), options, data

    challenge = ntlm.Login(b"", ntlm.ALL_FLAGS).challenge
    yield CHALLENGE, 0, challenge
    tower = struct.pack("<HHBHHHBHI", 2, 1, 7, 2, 0, 1, 9, 4, 0)
    yield MAP_REPLY, 0, dcerpc.endpoint_mapper(135)(3, bytes(24) + b"\x12" + bytes(7) + tower)
    for order in "<>":
        yield BIND_ACK, 0, dcerpc.bind_ack(1, challenge, order)
        yield REPLY, 0, dcerpc.pdu(dcerpc.FAULT, 2, bytes(16), order=order)
        for stream in None, ntlm.Stream(bytes(16), "server-to-client"):
            pdus = [dcerpc.response(2, b"stub", flags, order, stream) for flags in (1, 0, 2)]
            yield REPLY, SEALED if stream else 0, b"".join(pdus)


folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
for number, (target, options, data) in enumerate(seeds()):
    (folder / str(number)).write_bytes(bytes([target, options]) + data)
