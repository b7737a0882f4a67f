"""Logging in with NTLMv2, and sealed calls."""

import pickle
import random
import struct
import subprocess

import morvo
import pytest
import spoolss
from loopback import Server, Spooler, endpoint_mapper, ntlm, witness
from loopback import dcerpc as d
from morvo.credentials import Credentials
from morvo.dcerpc import misc
from morvo.param import Kelmore
from support import ROOT, LateAnswer, echo, make, open_printer, write

PASSWORD = "correct horse"
ADA = Credentials("ada", PASSWORD, "OFFICE")


@pytest.mark.release_only
def test_the_published_values():
    """MS-NLMP 4.2.4"""
    lines = subprocess.check_output([ROOT / "build/release/ntlm_values"], text=True).splitlines()
    assert dict(line.split() for line in lines) == {
        "lm": "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa",
        "proof": "68cd0ab851e51c96aabc927bebef6a1c",
        "key": "c5dad2544fc9799094ce1ce90bc9d03e",
        "sealed": "54e50165bf1936dc996020c1811b0f06fb5f",
        "signature": "010000007fb38ec5c55d497600000000",
    }


def test_tshark_follows_the_lookup_and_decrypts_a_call_of_several_fragments():
    container = make(spoolss.DevmodeContainer, devmode=spoolss.DeviceMode())
    container.devmode.driverextra_data = bytes(12000)
    client = make(spoolss.UserLevelCtr, level=1, user_info=make(spoolss.UserLevel1, user="ada"))
    with Server(Spooler(), password=PASSWORD) as server:
        with Server(endpoint_mapper(server.port)) as mapper:
            settings = Kelmore(epmapper_port=mapper.port)
            connection = spoolss.spoolss("ncacn_ip_tcp:127.0.0.1", settings, ADA)
        connection.ClosePrinter(connection.OpenPrinterEx("Front desk", None, container, 8, client))

    seen = witness.dissect(mapper, server, password=PASSWORD)
    for text in [
        *("Operation: Map (3)", "UUID: SPOOLSS", f"TCP Port: {server.port}"),
        *("Packet type: AUTH3", "User name: ada", "Auth level: Packet privacy", "MIC: "),
        *("3 Reassembled DCE/RPC Fragments", "Printer name: Front desk", "ClosePrinter"),
    ]:
        assert text in seen
    assert "Malformed" not in seen
    assert "Front desk" not in witness.dissect(server)


def test_names_beyond_ascii_and_the_defaults_of_the_settings():
    with Server(Spooler(), password="pä🔑") as server:
        settings = Kelmore(domain="Büro", workstation="DESK7")
        connection = spoolss.spoolss(server.binding, settings, Credentials("Zoë Groß", "pä🔑"))
        with pytest.raises(morvo.RPCError, match="context_mismatch"):
            connection.ClosePrinter(misc.policy_handle())
        assert open_printer(connection)
    assert server.logins == [("Zoë Groß", "Büro", "DESK7")]


@pytest.mark.parametrize("credentials", [Credentials("ada", "wrong"), None])
def test_a_wrong_password_or_none(credentials):
    with Server(Spooler(), password=PASSWORD) as server:
        with pytest.raises(morvo.RPCError, match="ACCESS_DENIED"):
            open_printer(spoolss.spoolss(server.binding, credentials=credentials))


def unnamed(av_id):
    """Turns the challenge's pair of that id into one that names the DNS domain instead."""
    name = "LOOPBACK".encode("utf-16-le")
    pair = struct.pack("<HH", av_id, len(name)) + name
    return lambda pdu: [pdu.replace(pair, struct.pack("<HH", 4, len(name)) + name)]


OFFERING_LESS = {
    **{
        f"without flag {flag:#x}": {"ntlm_flags": ntlm.ALL_FLAGS & ~flag}
        for flag in (ntlm.SEAL, ntlm.EXTENDED_SESSION_SECURITY, ntlm.KEYS_128, ntlm.KEY_EXCHANGE)
    },
    "without the server's name": {"mangle": unnamed(1)},
    "without the domain's name": {"mangle": unnamed(2)},
}


@pytest.mark.parametrize("options", [*OFFERING_LESS.values(), None], ids=[*OFFERING_LESS, "none"])
def test_a_server_that_offers_less_gets_no_login(options):
    with Server(Spooler(), **({"password": PASSWORD} | options if options else {})) as server:
        with pytest.raises(morvo.RPCError, match="NTLM"):
            spoolss.spoolss(server.binding, credentials=ADA)
    assert server.logins == []


def flip(at, bits=1):
    return lambda pdu, _: pdu[:at] + bytes([pdu[at] ^ bits]) + pdu[at:][1:]


TAMPERING = {
    "header": flip(16),
    "stub": flip(30),
    "level": flip(-23, 3),
    "padding": flip(-22, 4),
    "checksum": flip(-10),
    "sequence": flip(-4),
    "unsealed": lambda pdu, _: d.response(3, bytes(24)),
    "replayed": lambda pdu, earlier: pdu[:16] + earlier[16:],
}


@pytest.mark.parametrize("tamper", TAMPERING.values(), ids=TAMPERING)
def test_a_tampered_reply(tamper):
    sent = []

    def mangle(pdu):
        sent.append(pdu)
        return [tamper(pdu, sent[1]) if len(sent) == 3 else pdu]

    with Server(Spooler(), password=PASSWORD, mangle=mangle) as server:
        connection = spoolss.spoolss(server.binding, credentials=ADA)
        open_printer(connection)
        with pytest.raises(morvo.RPCError, match="signature|not sealed"):
            open_printer(connection)
        with pytest.raises(ConnectionError):
            open_printer(connection)


@pytest.mark.parametrize("tamper", TAMPERING.values(), ids=TAMPERING)
def test_a_tampered_answer_that_a_call_gave_up_on(tamper):
    late = LateAnswer(tamper=tamper)
    with Server(echo, password=PASSWORD, mangle=late) as server:
        connection = spoolss.spoolss(server.binding, Kelmore(timeout=0.3), ADA)
        late.time_out(connection)
        with pytest.raises(morvo.RPCError, match="signature|not sealed"):
            write(connection, 3)
        with pytest.raises(ConnectionError, match="closed after an earlier failure"):
            write(connection, 4)


@pytest.mark.parametrize("password, order", [(None, "<"), (PASSWORD, "<"), (PASSWORD, ">")])
def test_several_megabytes_each_way(password, order):
    data = random.Random(1).randbytes(3_000_001)

    def mirror(opnum, stub):
        call = spoolss.XcvData()
        call.__ndr_unpack_in__(stub)
        call.out_out_data = list(call.in_in_data[::-1])
        return call.__ndr_pack_out__(bigendian=order == ">")

    with Server(mirror, password=password, order=order) as server:
        connection = spoolss.spoolss(server.binding, credentials=password and ADA)
        out, _, _ = connection.XcvData(misc.policy_handle(), "", data, len(data), len(data), 0)
    assert bytes(out) == data[::-1]


def test_the_password_is_never_shown():
    assert repr(ADA) == "Credentials(username='ada', domain='OFFICE')"
    for show in [
        lambda: pickle.dumps(ADA),
        lambda: vars(ADA),
        lambda: Credentials("ada", PASSWORD + "\ud800"),
        lambda: Credentials("ada", PASSWORD.encode()),
    ]:
        with pytest.raises((TypeError, ValueError)) as caught:
            show()
        assert PASSWORD not in repr(caught.value)
