"""Bindings, settings, and servers that misbehave."""

import concurrent.futures
import itertools
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

import morvo
import pytest
import spoolss
from loopback import Server, Spooler, endpoint_mapper
from loopback import dcerpc as d
from morvo.credentials import Credentials
from morvo.dcerpc import misc
from morvo.param import Kelmore
from support import BAD_SWITCH, ROOT, TRUNCATED, UNREAD_BYTES, LateAnswer, echo, make, ndr_error
from support import open_printer, write


@pytest.mark.parametrize(
    "binding",
    [
        *("", "localhost", "ncacn_np:localhost", "ncacn_ip_tcp:", "ncacn_ip_tcp:[1]"),
        *(f"ncacn_ip_tcp:localhost{end}" for end in (":1", "[", "[]", "[0]", "[65536]", "[1]x")),
        *(f"ncacn_ip_tcp:localhost{end}" for end in ("[1,sign]", "[seal]", "[-1]", "\0[1]", " ")),
    ],
)
def test_malformed_bindings(binding):
    with pytest.raises(ValueError, match=r"ncacn_ip_tcp:host or ncacn_ip_tcp:host\[port\]"):
        spoolss.spoolss(binding)


@pytest.mark.parametrize("address, host", [("127.0.0.1", "localhost"), ("::1", "::1")])
def test_the_endpoint_mapper_gives_the_port_but_not_the_host(address, host):
    try:
        server = Server(Spooler(), host=address)
    except OSError:
        pytest.skip(f"{address} is not available")
    with server, Server(endpoint_mapper(server.port), host=address) as mapper:
        assert open_printer(
            spoolss.spoolss(f"ncacn_ip_tcp:{host}", Kelmore(epmapper_port=mapper.port))
        )
        assert mapper.hung_up.wait(10)


def test_the_endpoint_mapper_may_not_know():
    with Server(endpoint_mapper(None)) as mapper:
        with pytest.raises(morvo.RPCError, match="ept_s_not_registered"):
            spoolss.spoolss("ncacn_ip_tcp:127.0.0.1", Kelmore(epmapper_port=mapper.port))


def test_nobody_listens():
    with socket.socket() as reserved:
        reserved.bind(("127.0.0.1", 0))
        port = reserved.getsockname()[1]
        with pytest.raises(ConnectionRefusedError, match=f"127.0.0.1 port {port}"):
            spoolss.spoolss(f"ncacn_ip_tcp:127.0.0.1[{port}]")


def test_settings_from_a_file(tmp_path, server):
    path = tmp_path / "morvo.conf"
    with pytest.raises(FileNotFoundError, match="morvo.conf"):
        spoolss.spoolss(server.binding, str(path))
    for text, complaint in [
        ("[global]\ntimeout = soon", "timeout.*soon"),
        ("[global]\ntimeout = nan", "timeout"),
        ("[global]\nepmapper_port = 65536", "epmapper_port"),
        ("[global]\ncolour = red", "colour"),
        ("[printers]", "printers"),
        ("timeout = 1", "section"),
    ]:
        path.write_text(text)
        with pytest.raises(ValueError, match="morvo.conf.*" + complaint):
            spoolss.spoolss(server.binding, path)
    path.write_text("[global]\nmax_reply = 23")
    with pytest.raises(morvo.RPCError, match="largest reply"):
        open_printer(spoolss.spoolss(server.binding, lp_ctx=path))
    for wrong in {"lp_ctx": 5}, {"credentials": "ada"}:
        with pytest.raises(TypeError):
            spoolss.spoolss(server.binding, **wrong)


def test_settings_only_from_a_regular_file_of_sane_size(tmp_path, server):
    fifo, huge = tmp_path / "fifo", tmp_path / "huge.conf"
    os.mkfifo(fifo)
    with open(huge, "wb") as sparse:
        sparse.truncate(4 << 30)
    for path, complaint in [
        ("/dev/zero", "not a regular file"),
        (fifo, "not a regular file"),
        (tmp_path, "not a regular file"),
        (huge, "larger than 1048576 bytes"),
    ]:
        with pytest.raises(ValueError, match=f"{path}: {complaint}"):
            spoolss.spoolss(server.binding, path)
    assert not server.traffic


def test_a_path_that_names_no_regular_file_is_not_opened(tmp_path, server, monkeypatch):
    fifo, conf = tmp_path / "fifo", tmp_path / "morvo.conf"
    os.mkfifo(fifo)
    conf.write_text("[global]\n")
    opened, real_open, real_stat = [], os.open, os.stat

    def recording_open(path, *rest, **named):
        opened.append(path)
        return real_open(path, *rest, **named)

    monkeypatch.setattr(os, "open", recording_open)
    for path in fifo, "/dev/zero", tmp_path:
        with pytest.raises(ValueError, match=f"{path}: not a regular file"):
            spoolss.spoolss(server.binding, path)
    assert opened == []

    # A FIFO that the look before opening takes for a file is refused all the same.
    monkeypatch.setattr(os, "stat", lambda path: real_stat(conf))
    with pytest.raises(ValueError, match=f"{fifo}: not a regular file"):
        spoolss.spoolss(server.binding, fifo)
    assert opened == [str(fifo)] and not server.traffic


class Liar(str):
    """Hides its length and its characters from len() and iteration."""

    def __len__(self):
        return 1

    def __iter__(self):
        return iter("a")


@pytest.mark.parametrize("text", [Liar("a" * 40_000), Liar("a\0b")], ids=["long", "NUL"])
@pytest.mark.parametrize(
    "take",
    [
        lambda text: Credentials(text, "secret"),
        lambda text: Credentials("ada", text),
        lambda text: Credentials("ada", "secret", text),
        lambda text: Kelmore(domain=text),
        lambda text: Kelmore(workstation=text),
    ],
    ids=["username", "password", "domain", "setting domain", "workstation"],
)
def test_a_str_subclass_cannot_hide_its_length(take, text):
    with pytest.raises(ValueError, match="at most 256 characters, no NUL"):
        take(text)


def test_a_host_name_that_does_not_resolve():
    # An empty label: the resolver refuses it without asking any server.
    with pytest.raises(socket.gaierror) as caught:
        spoolss.spoolss("ncacn_ip_tcp:printhost..invalid[135]")
    with pytest.raises(socket.gaierror) as expected:
        socket.getaddrinfo(b"printhost..invalid", 135)
    code, text = caught.value.args
    assert code == expected.value.errno
    assert text == f"printhost..invalid port 135: {expected.value.strerror}"


def test_settings_that_bypassed_their_check(server):
    for name, value in ("epmapper_port", 65536 + 135), ("max_reply", -1), ("timeout", float("inf")):
        settings = Kelmore()
        object.__setattr__(settings, name, value)
        with pytest.raises(ValueError, match=name):
            spoolss.spoolss(server.binding, settings)
    assert not server.traffic


def test_refused_arguments_send_nothing(connection, server):
    with pytest.raises(TypeError, match=r"spoolss_OpenPrinter\(\) missing .* 'access_mask'"):
        connection.OpenPrinter("lp", None, spoolss.DevmodeContainer())
    with pytest.raises(TypeError, match="for 'py_devmode_ctr' of type 'spoolss.DeviceMode'"):
        connection.OpenPrinter("lp", None, spoolss.DeviceMode(), 0)
    with pytest.raises(TypeError, match="'list' for 'py_data' of type 'bytes'"):
        connection.SetPrinterData(misc.policy_handle(), "name", 3, b"data")
    with pytest.raises(TypeError, match="'list' for 'py_buffer' of type 'NoneType'"):
        connection.RouterReplyPrinter(misc.policy_handle(), 0, None)
    with pytest.raises(OverflowError):
        connection.OpenPrinter("lp", None, spoolss.DevmodeContainer(), 1 << 32)
    document = make(spoolss.DocumentInfoCtr, level=1, info=spoolss.DocumentInfo1())
    document.level = 7
    with ndr_error(BAD_SWITCH):
        connection.StartDocPrinter(misc.policy_handle(), document)
    assert len(server.traffic) == 2
    assert open_printer(connection)


def test_the_connection_survives_a_status_and_a_fault(connection):
    with pytest.raises(morvo.WERRORError) as status:
        open_printer(connection, "missing")
    assert status.value.args == (1801, "ERROR_INVALID_PRINTER_NAME")
    with pytest.raises(morvo.RPCError) as fault:
        connection.ClosePrinter(misc.policy_handle())
    assert fault.value.args == (0x1C00001A, "RPC fault: nca_s_fault_context_mismatch")
    assert connection.ClosePrinter(open_printer(connection)).uuid.time_low == 0


def test_the_loopback_server_answers_a_failure_of_its_own_with_a_fault(connection, server):
    handle = open_printer(connection)
    with pytest.raises(morvo.RPCError) as fault:
        connection.StartDocPrinter(handle, spoolss.DocumentInfoCtr())
    assert fault.value.args == (0x1C000012, "RPC fault: nca_s_fault_unspec")
    assert [type(failure) for failure in server.failures] == [AttributeError]
    connection.ClosePrinter(handle)


def test_errors_whose_class_cannot_be_found_are_still_errors():
    program = """if True:
        import sys; sys.path.insert(0, "tests")
        import morvo, spoolss
        from loopback import Server, Spooler
        from morvo.dcerpc import misc
        with Server(Spooler()) as server:
            connection = spoolss.spoolss(server.binding)
            fault = lambda: connection.ClosePrinter(misc.policy_handle())
            status = lambda: connection.OpenPrinter("", None, spoolss.DevmodeContainer(), 0)
            kept = morvo.RPCError, morvo.WERRORError
            del morvo.RPCError, morvo.WERRORError
            for call in fault, status:
                try:
                    call()
                except AttributeError as error:
                    print(error)
            morvo.RPCError, morvo.WERRORError = kept
            for call, error in (fault, morvo.RPCError), (status, morvo.WERRORError):
                try:
                    call()
                except error:
                    print(error.__name__)
    """
    done = subprocess.run(
        [sys.executable, "-c", program], cwd=ROOT, capture_output=True, timeout=60
    )
    missing = "module 'morvo' has no attribute '{}'"
    assert done.stdout.decode().splitlines() == [
        *(missing.format("RPCError"), missing.format("WERRORError"), "RPCError", "WERRORError")
    ]


def test_the_connection_survives_a_reply_that_does_not_decode():
    replies = iter([bytes(23), bytes(25), bytes(24)])
    with Server(lambda *_: next(replies)) as server:
        connection = spoolss.spoolss(server.binding)
        for code in TRUNCATED, UNREAD_BYTES:
            with ndr_error(code):
                open_printer(connection)
        open_printer(connection)


def test_big_endian_server():
    with Server(Spooler(bigendian=True), order=">") as server:
        connection = spoolss.spoolss(server.binding)
        _, printers, _ = connection.EnumPrinters(0, None, 2, bytes(9000), 9000)
        connection.ClosePrinter(open_printer(connection, printers[1].printername))


def patched(at, replacement):
    return lambda pdu: [pdu[:at] + replacement + pdu[at + len(replacement) :]]


def shortened(pdu):
    return [pdu[:8] + struct.pack("<H", len(pdu) - 4) + pdu[10:]]


def endless(size):
    middle = itertools.repeat(d.response(2, bytes(size), flags=0), 100_000)
    return lambda pdu: itertools.chain([d.response(2, bytes(8), flags=d.FIRST)], middle)


def drip(pdu):
    for byte in pdu:
        time.sleep(0.05)
        yield bytes([byte])


RPC = morvo.RPCError
MISBEHAVIOUR = {
    "closes at once": (d.BIND_ACK, lambda pdu: [None], ConnectionError, "closed"),
    "is no RPC server": (d.BIND_ACK, lambda pdu: [b"HTTP/1.1 400 Bad Request"], RPC, "not DCE/RPC"),
    "refuses the bind": (d.BIND_ACK, lambda pdu: [d.pdu(d.BIND_NAK, 1, b"\4\0")], RPC, "refused"),
    "refuses the interface": (d.BIND_ACK, patched(36, b"\2\0\1\0"), RPC, "refused"),
    "picks another syntax": (d.BIND_ACK, patched(40, b"\x33"), RPC, "transfer syntax"),
    "takes tiny fragments": (d.BIND_ACK, patched(18, b"\x18\0"), RPC, "impossible"),
    "cuts its answer short": (d.BIND_ACK, patched(24, b"\xff"), RPC, "malformed"),
    "ignores the bind": (d.BIND_ACK, lambda pdu: [], TimeoutError, "127.0.0.1 port"),
    "says more than asked": (d.BIND_ACK, lambda pdu: [pdu + pdu], RPC, "more than the answer"),
    "closes in a reply": (d.RESPONSE, lambda pdu: [pdu[:30], None], ConnectionError, "1 port"),
    "sends garbage": (d.RESPONSE, lambda pdu: [b"\xa5" * 64], RPC, "not DCE/RPC"),
    "answers another call": (d.RESPONSE, patched(12, b"\x09"), RPC, "another call"),
    "answers with a request": (d.RESPONSE, patched(2, b"\0"), RPC, "unexpected"),
    "starts in the middle": (d.RESPONSE, patched(3, b"\2"), RPC, "out of order"),
    "has a short fragment": (d.RESPONSE, patched(8, b"\x14\0"), RPC, "impossible"),
    "says less than it sends": (d.RESPONSE, shortened, RPC, "more than the answer"),
    "has a huge fragment": (d.RESPONSE, patched(8, b"\xff\xff"), RPC, "impossible"),
    "has a huge token": (d.RESPONSE, patched(10, b"\xff\0"), RPC, "impossible"),
    "starts a fault": (d.RESPONSE, patched(2, bytes([d.FAULT, d.FIRST])), RPC, "fault"),
    "faults with success": (d.RESPONSE, patched(2, bytes([d.FAULT])), RPC, "no server may send"),
    "never ends": (d.RESPONSE, endless(4000), RPC, "largest reply"),
    "never ends or says anything": (d.RESPONSE, endless(0), RPC, "empty"),
    "stays silent": (d.RESPONSE, lambda pdu: [], TimeoutError, "127.0.0.1 port"),
    "drips": (d.RESPONSE, drip, TimeoutError, "127.0.0.1 port"),
}


@pytest.mark.parametrize("kind, mangle, error, text", MISBEHAVIOUR.values(), ids=MISBEHAVIOUR)
def test_misbehaving_servers(kind, mangle, error, text):
    settings = Kelmore(timeout=0.5 if error is TimeoutError else 30, max_reply=1 << 20)
    with Server(Spooler(), mangle=lambda pdu: mangle(pdu) if pdu[2] == kind else [pdu]) as server:
        connection = None
        with pytest.raises(error, match=text) as caught:
            connection = spoolss.spoolss(server.binding, settings)
            open_printer(connection)
        assert len(caught.value.args) == 2
        if kind == d.RESPONSE:
            if error is TimeoutError:
                # The answer is owed, and takes all of the next call's time too.
                with pytest.raises(TimeoutError, match=text):
                    open_printer(connection)
            with pytest.raises(ConnectionError, match="closed after an earlier failure"):
                open_printer(connection)
        assert server.hung_up.wait(10)
        assert sum(data[2] == d.REQUEST for _, _, data in server.traffic) == (kind == d.RESPONSE)


@pytest.mark.parametrize("error", [TimeoutError, KeyboardInterrupt])
def test_a_server_that_stops_reading(error):
    done = threading.Event()

    def stall(pdu):
        yield pdu
        done.wait(30)

    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        with Server(Spooler(), mangle=stall) as server:
            settings = Kelmore(timeout=0.5 if error is TimeoutError else 30)
            connection = spoolss.spoolss(server.binding, settings)
            if error is KeyboardInterrupt:
                threading.Timer(0.3, os.kill, [os.getpid(), signal.SIGINT]).start()
            with pytest.raises(error):
                connection.WritePrinter(misc.policy_handle(), bytes(32 << 20), 32 << 20)
            # The rest of a request that was cut short cannot be sent with another.
            with pytest.raises(ConnectionError, match="closed after an earlier failure"):
                write(connection, 2)
            done.set()
    finally:
        signal.signal(signal.SIGINT, previous)


@pytest.mark.parametrize("reenter", [False, True])
def test_a_signal_interrupts_the_wait_for_an_answer_which_the_next_call_drops(reenter):
    interrupted = threading.Event()

    def mangle(pdu):
        if pdu[2] == d.RESPONSE and not interrupted.is_set():
            os.kill(os.getpid(), signal.SIGINT)
            interrupted.wait(10)
        return [pdu]

    handler = (lambda *_: open_printer(connection)) if reenter else signal.default_int_handler
    previous = signal.signal(signal.SIGINT, handler)
    try:
        with Server(Spooler(), mangle=mangle) as server:
            connection = spoolss.spoolss(server.binding)
            with pytest.raises(RuntimeError if reenter else KeyboardInterrupt):
                open_printer(connection)
            interrupted.set()
            assert open_printer(connection).uuid.time_low == 2
    finally:
        signal.signal(signal.SIGINT, previous)


def test_a_signal_interrupts_the_drain_of_an_answer_which_stays_owed():
    late, interrupt = LateAnswer(), threading.Timer(0.1, os.kill, [os.getpid(), signal.SIGINT])
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    with Server(echo, mangle=late) as server:
        try:
            connection = spoolss.spoolss(server.binding, Kelmore(timeout=0.3))
            assert write(connection, 1) == 1
            with pytest.raises(TimeoutError):
                write(connection, 2)
            interrupt.start()
            with pytest.raises(KeyboardInterrupt):
                write(connection, 3)
            late.released.set()
            assert write(connection, 4) == 4 and requests(server) == 3
        finally:
            interrupt.cancel()
            late.released.set()
            signal.signal(signal.SIGINT, previous)


def test_threads_that_share_a_connection_take_turns():
    def echo(opnum, stub):
        return stub[-4:] + bytes(4)

    with Server(echo) as server, concurrent.futures.ThreadPoolExecutor(8) as pool:
        connection, handle = spoolss.spoolss(server.binding), misc.policy_handle()
        sizes = pool.map(lambda i: connection.WritePrinter(handle, bytes(9000), i), range(200))
        assert list(sizes) == list(range(200))


def echo_slowly(seconds, entered=None):
    """A handler that answers WritePrinter with its count, after `seconds` or `entered` is set."""

    def echo(opnum, stub):
        if entered is not None:
            entered.set()
        time.sleep(seconds)
        return stub[-4:] + bytes(4)

    return echo


def write_in_thread(connection, count):
    thread = concurrent.futures.ThreadPoolExecutor(1)
    return thread, thread.submit(connection.WritePrinter, misc.policy_handle(), b"", count)


def requests(server):
    return sum(data[2] == d.REQUEST for _, _, data in server.traffic)


def test_the_wait_for_a_turn_counts_toward_the_timeout():
    with Server(echo_slowly(0.3)) as server:
        connection = spoolss.spoolss(server.binding, Kelmore(timeout=0.5))
        thread, first = write_in_thread(connection, 1)
        time.sleep(0.05)
        start = time.monotonic()
        with pytest.raises(TimeoutError, match="127.0.0.1 port"):
            connection.WritePrinter(misc.policy_handle(), b"", 2)
        assert time.monotonic() - start < 0.6 and first.result() == 1
        thread.shutdown()


def test_a_turn_that_comes_too_late_sends_nothing():
    # A signal handler stretches the main thread's wait for its turn past its deadline.
    entered = threading.Event()
    previous = signal.signal(signal.SIGUSR1, lambda *_: time.sleep(0.6))
    try:
        with Server(echo_slowly(0.3, entered)) as server:
            connection = spoolss.spoolss(server.binding, Kelmore(timeout=0.5))
            thread, first = write_in_thread(connection, 1)
            assert entered.wait(10)
            threading.Timer(0.05, os.kill, [os.getpid(), signal.SIGUSR1]).start()
            with pytest.raises(TimeoutError, match="other calls on this connection took all"):
                connection.WritePrinter(misc.policy_handle(), b"", 2)
            assert first.result() == 1 and requests(server) == 1
            assert connection.WritePrinter(misc.policy_handle(), b"", 3) == 3
            thread.shutdown()
    finally:
        signal.signal(signal.SIGUSR1, previous)


MODES = {"plain": None, "sealed": "correct horse"}


def connect(server, password, **settings):
    credentials = password and Credentials("ada", password)
    return spoolss.spoolss(server.binding, Kelmore(**settings), credentials)


@pytest.mark.parametrize("password", MODES.values(), ids=MODES)
def test_a_call_that_times_out_in_a_burst_costs_only_that_call(password):
    with Server(echo_slowly(0.6), password=password) as server:
        connection = connect(server, password, timeout=1)
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            calls = [pool.submit(write, connection, count) for count in (1, 2)]
            outcomes = [call.exception() or call.result() for call in calls]
        # The second turn leaves time to send, but not to wait for the answer.
        assert sorted(type(outcome).__name__ for outcome in outcomes) == ["TimeoutError", "int"]
        assert write(connection, 3) == 3 and requests(server) == 3


def answering_late(second):
    """A handler that answers the second WritePrinter with `second` bytes, or with a fault."""

    def answer(opnum, stub):
        if stub[-4:] != struct.pack("<I", 2):
            return echo(opnum, stub)
        if second is None:
            raise d.Fault(0x1C010002)
        return bytes(second)

    return answer


def call_id(value):
    return lambda pdu, _: pdu[:12] + struct.pack("<I", value) + pdu[16:]


# The reply to the second call, its bytes that come in time, how they are changed, and what the
# next call raises. A first fragment is at most 4272 bytes, sealed; the largest reply is 10,000.
OWED = {
    "comes late": (8, 0, None, None),
    "comes partly in time": (8, 20, None, None),
    "is a fault": (None, 0, None, None),
    "has fragments, the first in time": (9000, 4300, None, None),
    "is larger than the largest reply": (12_000, 4300, None, (RPC, "largest reply")),
    "answers another call": (8, 0, call_id(9), (RPC, "another call")),
}


@pytest.mark.parametrize("password", MODES.values(), ids=MODES)
@pytest.mark.parametrize("second, in_time, tamper, error", OWED.values(), ids=OWED)
def test_the_next_call_drops_the_answer_that_a_call_gave_up_on(
    password, second, in_time, tamper, error
):
    late = LateAnswer(in_time, tamper)
    with Server(answering_late(second), password=password, mangle=late) as server:
        connection = connect(server, password, timeout=0.3, max_reply=10_000)
        late.time_out(connection)
        if not error:
            assert write(connection, 3) == 3 and write(connection, 4) == 4
            assert requests(server) == 4
            return
        with pytest.raises(error[0], match=error[1]):
            write(connection, 3)
        with pytest.raises(ConnectionError, match="closed after an earlier failure"):
            write(connection, 4)
        assert requests(server) == 2


def test_an_owed_answer_may_stop_in_a_fragment_after_a_shorter_one():
    def split(pdu, _):
        (call,) = struct.unpack_from("<I", pdu, 12)
        short = d.response(call, bytes(8), flags=d.FIRST)
        return short + d.response(call, bytes(200), flags=d.LAST)

    # The short fragment and half of the next come in time, in one piece.
    late = LateAnswer(32 + 100, split)
    with Server(echo, mangle=late) as server:
        connection = spoolss.spoolss(server.binding, Kelmore(timeout=0.3))
        late.time_out(connection)
        assert write(connection, 3) == 3


def test_a_connection_works_only_in_the_process_that_opened_it():
    entered, answer = threading.Event(), threading.Event()

    def held(opnum, stub):
        entered.set()
        answer.wait(10)
        return stub[-4:] + bytes(4)

    with Server(held) as server:
        connection = spoolss.spoolss(server.binding)
        thread, first = write_in_thread(connection, 1)
        assert entered.wait(10)
        child = os.fork()
        if child == 0:
            code = 1
            try:
                signal.alarm(5)  # should the call wait for a turn that nobody gives back
                connection.WritePrinter(misc.policy_handle(), b"", 2)
            except RuntimeError as error:
                code = 0 if f"opened by process {os.getppid()} " in str(error) else 2
            finally:
                os._exit(code)
        _, status = os.waitpid(child, 0)
        answer.set()
        assert os.waitstatus_to_exitcode(status) == 0
        assert first.result() == 1 and connection.WritePrinter(misc.policy_handle(), b"", 3) == 3
        assert requests(server) == 2
        thread.shutdown()


def test_threads_with_their_own_connections_run_side_by_side():
    everyone = threading.Barrier(4, timeout=30)

    def meet(opnum, stub):
        return struct.pack("<I20x", everyone.wait())

    with Server(meet) as server, concurrent.futures.ThreadPoolExecutor(4) as pool:
        handles = pool.map(lambda _: open_printer(spoolss.spoolss(server.binding)), range(4))
        assert {handle.handle_type for handle in handles} == {0, 1, 2, 3}


def test_dropping_a_connection_closes_it_but_not_its_results(server):
    handle = open_printer(spoolss.spoolss(server.binding))
    assert server.hung_up.wait(10) and handle.uuid.time_low == 1


def test_the_interpreter_may_exit_while_a_thread_waits():
    program = """if True:
        import socket, spoolss, threading, time
        class Slow:
            def __del__(self, sleep=time.sleep):
                sleep(0.3)
        slow, silent = Slow(), socket.create_server(("127.0.0.1", 0))
        binding = f"ncacn_ip_tcp:127.0.0.1[{silent.getsockname()[1]}]"
        threading.Thread(target=spoolss.spoolss, args=[binding], daemon=True).start()
        peer = silent.accept()
    """
    subprocess.run([sys.executable, "-c", program], check=True, cwd=ROOT, timeout=60)
