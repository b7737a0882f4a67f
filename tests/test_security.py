"""Security descriptors can be inspected, changed and written back."""

import struct

import pytest
import spoolss
from morvo.dcerpc import misc, security
from support import NULL_POINTER, make, ndr_error, unpack

EVERYONE = bytes.fromhex("010100000000000100000000")
ADMINISTRATORS = bytes.fromhex("01020000000000052000000020020000")


def ace(kind, body):
    return struct.pack("<BBH", kind, 3, 4 + len(body)) + body


ACES = [
    ace(0, struct.pack("<I", 0x20008) + EVERYONE),
    ace(5, struct.pack("<II", 8, 2) + bytes(range(16)) + ADMINISTRATORS),
    ace(9, struct.pack("<I", 4) + EVERYONE + b"artx"),
    ace(0x77, b"unknown!"),
]
ACL = struct.pack("<BBHHH", 4, 1, 12 + len(b"".join(ACES)), 4, 2) + b"".join(ACES) + b"room"
DESCRIPTOR = struct.pack("<BBH4I", 1, 7, 0xC004, 20, 0, 0, 36) + ADMINISTRATORS + ACL


def test_nothing_is_lost_on_the_way_back():
    descriptor = unpack(security.descriptor, DESCRIPTOR)
    assert descriptor.__ndr_pack__() == DESCRIPTOR
    assert (str(descriptor.owner_sid), descriptor.group_sid) == ("S-1-5-32-544", None)
    allow, by_object, conditional, unknown = descriptor.dacl.aces
    assert (allow.access_mask, str(allow.trustee)) == (0x20008, "S-1-1-0")
    assert str(by_object.inherited_object_type) == "03020100-0504-0706-0809-0a0b0c0d0e0f"
    assert (conditional.data, unknown.data, unknown.trustee) == (b"artx", b"unknown!", None)
    assert "trustee: S-1-5-32-544\n" in descriptor.__ndr_print__()


def test_sizes_and_offsets_follow_a_change():
    descriptor = unpack(security.descriptor, DESCRIPTOR)
    descriptor.group_sid = descriptor.dacl.aces[0].trustee
    descriptor.dacl.aces[0].trustee = descriptor.owner_sid
    data = make(security.sec_desc_buf, sd=descriptor).__ndr_pack__()
    container = unpack(security.sec_desc_buf, data)
    assert container.sd_size == len(DESCRIPTOR) + len(EVERYONE) + 4
    assert str(container.sd.dacl.aces[0].trustee) == "S-1-5-32-544"
    descriptor.dacl.aces[0].trustee = None
    with ndr_error(NULL_POINTER):
        descriptor.__ndr_pack__()


def test_the_print_interface_shows_a_descriptor_under_its_own_name():
    for record_type in spoolss.JobInfo4, spoolss.PrinterInfo2, spoolss.PrinterInfo3:
        text = make(record_type, secdesc=unpack(security.descriptor, DESCRIPTOR)).__ndr_print__()
        assert "\n    secdesc: struct spoolss_security_descriptor\n" in text
        assert record_type.secdesc.__doc__.endswith(" base type spoolss_security_descriptor")


def test_a_constructor_does_not_drop_its_arguments_silently():
    with pytest.raises(TypeError):
        misc.GUID("03020100-0504-0706-0809-0a0b0c0d0e0f")
