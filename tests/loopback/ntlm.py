"""The server side of NTLMv2 (MS-NLMP). MD4 and RC4 are Nettle's, through ctypes."""

import ctypes
import ctypes.util
import hashlib
import hmac
import os
import struct

nettle = ctypes.CDLL(ctypes.util.find_library("nettle"))

SEAL, EXTENDED_SESSION_SECURITY, KEYS_128, KEY_EXCHANGE = 0x20, 0x80000, 1 << 29, 1 << 30
ALL_FLAGS = 0xE28A8235


def md4(data):
    context, digest = ctypes.create_string_buffer(256), ctypes.create_string_buffer(16)
    nettle.nettle_md4_init(context)
    nettle.nettle_md4_update(context, ctypes.c_size_t(len(data)), data)
    nettle.nettle_md4_digest(context, ctypes.c_size_t(16), digest)
    return digest.raw


def rc4(key):
    context = ctypes.create_string_buffer(512)
    nettle.nettle_arcfour_set_key(context, ctypes.c_size_t(len(key)), key)

    def crypt(data):
        out = ctypes.create_string_buffer(len(data))
        nettle.nettle_arcfour_crypt(context, ctypes.c_size_t(len(data)), out, data)
        return out.raw

    return crypt


def mac(key, data):
    return hmac.digest(key, data, "md5")


class Stream:
    """One direction of a sealed connection."""

    def __init__(self, key, direction):
        def derive(purpose):
            label = f"session key to {direction} {purpose} key magic constant\0"
            return hashlib.md5(key + label.encode()).digest()

        self.signing_key, self.crypt, self.sequence = derive("signing"), rc4(derive("sealing")), 0

    def sign(self, message):
        number = struct.pack("<I", self.sequence)
        self.sequence += 1
        return b"\1\0\0\0" + self.crypt(mac(self.signing_key, number + message)[:8]) + number


class Login:
    def __init__(self, negotiate, flags):
        name = "LOOPBACK".encode("utf-16-le")
        pairs = [(2, name), (1, name), (7, struct.pack("<Q", 133_000_000_000_000_000)), (0, b"")]
        info = b"".join(struct.pack("<HH", id_, len(value)) + value for id_, value in pairs)
        self.negotiate, self.nonce = negotiate, os.urandom(8)
        self.challenge = struct.pack(
            "<8sIHHII8s8xHHI7xB",
            *(b"NTLMSSP", 2, len(name), len(name), 56, flags, self.nonce),
            *(len(info), len(info), 56 + len(name), 15),
        )
        self.challenge += name + info
        self.incoming = self.outgoing = None

    def authenticate(self, message, password):
        """Returns (user, domain, workstation); sets up the streams if proof and MIC are right."""
        fields = struct.iter_unpack("<H2xI", message[12:60])
        _, response, *names, key = (message[at : at + size] for size, at in fields)
        domain, user, workstation = (name.decode("utf-16-le") for name in names)

        upper = "".join(c.upper() if len(c.upper()) == 1 else c for c in user)
        secret = mac(md4(password.encode("utf-16-le")), (upper + domain).encode("utf-16-le"))
        proof = mac(secret, self.nonce + response[16:])
        key = rc4(mac(secret, proof))(key)
        mic = mac(key, self.negotiate + self.challenge + message[:72] + bytes(16) + message[88:])
        promises_mic = struct.pack("<HHI", 6, 4, 2) in response
        if proof == response[:16] and promises_mic and mic == message[72:88]:
            self.incoming = Stream(key, "client-to-server")
            self.outgoing = Stream(key, "server-to-client")
        return user, domain, workstation
