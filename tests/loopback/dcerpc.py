"""The server side of DCE/RPC over TCP, with a thread for each connection."""

import contextlib
import socket
import struct
import threading
import uuid

from loopback import ntlm

REQUEST, RESPONSE, FAULT, BIND, BIND_ACK, BIND_NAK, AUTH3 = 0, 2, 3, 11, 12, 13, 16
FIRST, LAST = 1, 2
NDR = uuid.UUID("8a885d04-1ceb-11c9-9fe8-08002b104860")
FRAGMENT = 4280
UNSPECIFIED = 0x1C000012  # nca_s_fault_unspec: what a server answers when its code fails


class Fault(Exception):
    """Raised by a handler, with the status to send."""


def pdu(kind, call_id, body, flags=FIRST | LAST, token_size=0, order="<"):
    representation = 0x10 if order == "<" else 0
    fields = 5, 0, kind, flags, representation, 16 + len(body), token_size, call_id
    return struct.pack(order + "5B3xHHI", *fields) + body


def trailer(padding=0):
    return bytes([10, 6, padding, 0, 0, 0, 0, 0])


def bind_ack(call_id, token=b"", order="<"):
    body = struct.pack(order + "HHIH4s2xB3xHH", FRAGMENT, FRAGMENT, 1, 4, b"135", 1, 0, 0)
    body += (NDR.bytes_le if order == "<" else NDR.bytes) + struct.pack(order + "I", 2)
    return pdu(BIND_ACK, call_id, body + (token and trailer() + token), 3, len(token), order)


def response(call_id, stub, flags=FIRST | LAST, order="<", stream=None):
    head = struct.pack(order + "I4x", len(stub))
    if not stream:
        return pdu(RESPONSE, call_id, head + stub, flags, 0, order)
    padding = -len(stub) % 16
    stub += bytes(padding)
    clear = pdu(RESPONSE, call_id, head + stub + trailer(padding) + bytes(16), flags, 16, order)
    return clear[:24] + stream.crypt(stub) + trailer(padding) + stream.sign(clear[:-16])


class Server:
    """Answers each call with handler(opnum, stub). A context manager.

    With a password it takes only sealed calls. `mangle(pdu)` gives the pieces to send in place of
    a PDU; it may be slow or endless, and a piece that is None hangs up. A handler that fails gets
    the call a fault, and its exception is kept in `failures`.
    """

    def __init__(
        self,
        handler,
        *,
        password=None,
        ntlm_flags=ntlm.ALL_FLAGS,
        order="<",
        mangle=lambda pdu: [pdu],
        host="127.0.0.1",
        port=0,
    ):
        self.handler, self.password, self.ntlm_flags = handler, password, ntlm_flags
        self.order, self.mangle = order, mangle
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        self.listener = socket.create_server((host, port), family=family)
        self.port = self.listener.getsockname()[1]
        self.binding = f"ncacn_ip_tcp:{host}[{self.port}]"
        self.traffic = []  # (the client's port, whether from the client, PDU)
        self.logins = []
        self.failures = []
        self.hung_up = threading.Event()
        self.peers = []
        self.threads = [threading.Thread(target=self.accept, daemon=True)]

    def __enter__(self):
        self.threads[0].start()
        return self

    def __exit__(self, *_):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.threads[0].join()
        self.listener.close()
        for peer in self.peers:
            with contextlib.suppress(OSError):
                peer.shutdown(socket.SHUT_RDWR)
        for thread in self.threads:
            thread.join()

    def accept(self):
        with contextlib.suppress(OSError):
            while True:
                peer, address = self.listener.accept()
                self.peers.append(peer)
                serve = Association(self, peer, address[1]).serve
                self.threads.append(threading.Thread(target=serve, daemon=True))
                self.threads[-1].start()


class Association:
    def __init__(self, server, peer, port):
        self.server, self.peer, self.port = server, peer, port
        self.login = None
        self.stub = bytearray()

    def serve(self):
        with self.peer, self.peer.makefile("rb") as incoming, contextlib.suppress(OSError):
            self.peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            while len(header := incoming.read(16)) == 16:
                size, token_size, call_id = struct.unpack_from("<HHI", header, 8)
                data = header + incoming.read(size - 16)
                if len(data) < size:
                    break
                self.server.traffic.append((self.port, True, data))
                step = {BIND: self.bind, AUTH3: self.auth3, REQUEST: self.request}[data[2]]
                step(data, call_id, data[size - token_size :])
        self.server.hung_up.set()

    def send(self, data):
        self.server.traffic.append((self.port, False, data))
        for piece in self.server.mangle(data):
            if piece is None:
                raise ConnectionAbortedError
            self.peer.sendall(piece)

    def bind(self, data, call_id, token):
        if token and self.server.password is not None:
            self.login = ntlm.Login(token, self.server.ntlm_flags)
        self.send(bind_ack(call_id, self.login.challenge if self.login else b"", self.server.order))

    def auth3(self, data, call_id, token):
        self.server.logins.append(self.login.authenticate(token, self.server.password))

    def request(self, data, call_id, token):
        assert len(data) <= FRAGMENT
        incoming = self.login and self.login.incoming
        if incoming:
            padded = incoming.crypt(data[24:-24])
            assert token == incoming.sign(data[:24] + padded + data[-24:-16])
            self.stub += padded[: len(padded) - data[-22]]
        else:
            self.stub += data[24:]
        if not data[3] & LAST:
            return

        stub, self.stub, order = bytes(self.stub), bytearray(), self.server.order
        try:
            if self.server.password is not None and not incoming:
                raise Fault(5)
            reply = self.server.handler(struct.unpack_from("<H", data, 22)[0], stub)
        except Exception as error:
            if not isinstance(error, Fault):
                self.server.failures.append(error)
            status = error.args[0] if isinstance(error, Fault) else UNSPECIFIED
            self.send(pdu(FAULT, call_id, struct.pack(order + "8xI4x", status), order=order))
            return
        room = (FRAGMENT - 48) // 16 * 16
        for at in range(0, len(reply), room):
            flags = FIRST * (at == 0) | LAST * (at + room >= len(reply))
            stream = self.login and self.login.outgoing
            self.send(response(call_id, reply[at : at + room], flags, order, stream))


def endpoint_mapper(port):
    """A handler that names `port`, at an address where nobody listens; or nothing, for None."""

    def ept_map(opnum, stub):
        assert opnum == 3
        if port is None:
            return bytes(20) + struct.pack("<5I", 0, 4, 0, 0, 0x16C9A0D6)
        (size,) = struct.unpack_from("<I", stub, 24)
        tower = bytearray(stub[32 : 32 + size])
        tower[-11:-9], tower[-4:] = port.to_bytes(2, "big"), [127, 0, 0, 9]
        head = bytes(20) + struct.pack("<7I", 1, 4, 0, 1, 3, size, size)
        return head + tower + bytes(-size % 4 + 4)

    return ept_map
