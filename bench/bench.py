#!/usr/bin/env python3
"""Measures the module beside the fastest plain-Python way of doing the same, and prints ratios."""

import argparse
import ctypes
import marshal
import multiprocessing
import os
import socket
import statistics
import struct
import sys
import time
import timeit
from pathlib import Path

import spoolss
from morvo.dcerpc import misc

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from loopback import dcerpc  # noqa: E402
from loopback.spooler import make  # noqa: E402

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--scale", type=float, default=1, help="of the number of repetitions")
SCALE = parser.parse_args().scale


def scaled(count):
    return max(1, int(count * SCALE))


def show(seconds):
    return f"{seconds * 1e9:.0f} ns" if seconds < 1e-6 else f"{seconds * 1e6:.1f} us"


def compare(title, goal, ours, theirs, number, names):
    """The two take turns, so that a change in the machine's mood hits both. Medians count."""
    timers = [timeit.Timer(statement, globals=names) for statement in (ours, theirs)]
    number = scaled(number)
    rounds = [[timer.timeit(number) / number for timer in timers] for _ in range(scaled(41))]
    a, b = map(statistics.median, zip(*rounds))
    ratio = statistics.median(a / b for a, b in rounds)
    verdict = "" if ratio <= goal else "  missed"
    print(f"{title:42}{show(a):>12}{show(b):>12}{ratio:8.2f}x{goal:7.2f}x{verdict}", flush=True)


def attributes():
    class Time(ctypes.Structure):
        _fields_ = [(name, ctypes.c_uint16) for name in "year a b c d e f g".split()]

    class Info(ctypes.Structure):
        _fields_ = [("name", ctypes.c_wchar_p)]

    ours, theirs = make(spoolss.Time, year=2026), Time(2026)
    our_info, their_info = make(spoolss.PrinterInfo1, name="Front desk"), Info("Front desk")
    OurTime = spoolss.Time
    compare("get an integer", 1, "ours.year", "theirs.year", 200_000, locals())
    compare("set an integer", 1, "ours.year = 1999", "theirs.year = 1999", 200_000, locals())
    compare("get a text", 1, "our_info.name", "their_info.name", 200_000, locals())
    compare("make and drop a Time", 2.5, "OurTime()", "Time()", 100_000, locals())


def device_mode():
    DeviceMode, layout = spoolss.DeviceMode, struct.Struct("<64s4HI13H64sH13I")
    mode = make(DeviceMode, devicename="Front desk", formname="Letter", specversion=0x401, copies=2)
    data = mode.__ndr_pack__()
    values = layout.unpack(data)
    device, form = mode.devicename, mode.formname
    arguments = list(map(repr, values))
    arguments[0], arguments[19] = "device.encode('utf-16-le')", "form.encode('utf-16-le')"
    pack = f"layout.pack({', '.join(arguments)})"
    unpack = "v = layout.unpack(data); v[0].decode('utf-16-le'); v[19].decode('utf-16-le')"
    assert eval(pack) == data
    compare("pack a DeviceMode", 0.5, "mode.__ndr_pack__()", pack, 20_000, locals())
    ours = "DeviceMode().__ndr_unpack__(data)"
    compare("make and unpack a DeviceMode", 0.5, ours, unpack, 20_000, locals())


def printers(count):
    """An EnumPrinters reply, and the same texts and numbers for marshal."""
    texts = "server printer share port driver".split()
    texts = [name + "name" for name in texts] + ["comment", "location", "sepfile"]
    texts += ["printprocessor", "datatype", "parameters"]
    numbers = "attributes priority defaultpriority starttime untiltime status cjobs averageppm"
    rows = [
        {name: f"{name} {i}" for name in texts} | dict(zip(numbers.split(), range(i, i + 8)))
        for i in range(count)
    ]
    info = [make(spoolss.PrinterInfo2, **row) for row in rows]
    offered = sum(len(record.__ndr_pack__()) for record in info)
    call = make(
        spoolss.EnumPrinters, in_level=2, in_offered=offered, out_count=count, out_info=info
    )
    return call.__ndr_pack_out__(), marshal.dumps([tuple(row.values()) for row in rows])


def enumeration():
    def decode(reply):
        call = spoolss.EnumPrinters()
        call.in_level = 2
        call.__ndr_unpack_out__(reply)
        return call.out_info

    (small, marshalled), (large, _), loads = printers(1000), printers(10_000), marshal.loads
    compare("decode 1,000 printers", 1.5, "decode(small)", "loads(marshalled)", 20, locals())
    compare("decode 10,000, against our 1,000", 13, "decode(large)", "decode(small)", 5, locals())


def serve(listener):
    """As little of a server as will do, so that it hides little of the client."""
    while True:
        peer, _ = listener.accept()
        peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if os.fork():
            peer.close()
            continue
        buffer, at, end = memoryview(bytearray(2 << 20)), 0, 0
        replies = {18: dcerpc.response(0, bytes(4)), 19: dcerpc.response(0, bytes(8))}
        header = struct.Struct("<2xBB4xH2x4s6xH").unpack_from
        while size := peer.recv_into(buffer[end:]):
            end += size
            while end - at >= 24:
                kind, flags, length, call_id, opnum = header(buffer, at)
                if end - at < length:
                    break
                at += length
                if flags & dcerpc.LAST:
                    reply = dcerpc.bind_ack(0) if kind == dcerpc.BIND else replies[opnum]
                    peer.sendall(reply[:12] + call_id + reply[16:])
                    at = end = 0
        os._exit(0)


def fragments(call):
    """The request as our client sends it to this server."""
    stub, room, pdus = call.__ndr_pack_in__(), (dcerpc.FRAGMENT - 24) // 16 * 16, []
    for at in range(0, len(stub), room):
        flags = dcerpc.FIRST * (at == 0) | dcerpc.LAST * (at + room >= len(stub))
        body = struct.pack("<IHH", len(stub) - at, 0, call.opnum()) + stub[at : at + room]
        pdus.append(dcerpc.pdu(dcerpc.REQUEST, 2, body, flags))
    return b"".join(pdus)


def resident_bytes():
    return int(Path("/proc/self/statm").read_text().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def calls(address):
    connection, handle = spoolss.spoolss("ncacn_ip_tcp:%s[%d]" % address), misc.policy_handle()
    with socket.create_connection(address) as bare:
        bare.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        chunk = os.urandom(1 << 20)
        small = fragments(spoolss.StartPagePrinter())
        large = fragments(make(spoolss.WritePrinter, in_data=chunk, in__data_size=len(chunk)))
        ours, theirs = "connection.StartPagePrinter(handle)", "bare.sendall(small); bare.recv(99)"
        compare("a small call", 1.15, ours, theirs, 1000, locals())
        ours = "connection.WritePrinter(handle, chunk, len(chunk))"
        theirs = "bare.sendall(large); bare.recv(99)"
        compare("WritePrinter of 1 MiB", 1.3, ours, theirs, 40, locals())

    batch, before, times = scaled(10_000), resident_bytes(), []
    for _ in range(100):
        start = time.perf_counter()
        for _ in range(batch):
            connection.StartPagePrinter(handle)
        times.append((time.perf_counter() - start) / batch)
    first, last = statistics.median(times[:10]), statistics.median(times[-10:])
    print(f"\n{100 * batch:,} calls grew the process by {(resident_bytes() - before) // 1024} KiB;")
    print(f"one of the first tenth took {show(first)}, one of the last tenth {show(last)}.")


def main():
    with socket.create_server(("127.0.0.1", 0)) as listener:
        server = multiprocessing.Process(target=serve, args=[listener])
        server.start()
        try:
            print(f"{'':42}{'ours':>12}{'against':>12}{'ratio':>9}{'goal':>8}")
            attributes()
            device_mode()
            enumeration()
            calls(listener.getsockname())
        finally:
            server.kill()
            server.join()


if __name__ == "__main__":
    main()
