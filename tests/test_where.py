"""Every NDR error keeps its (code, text) and adds a note that says where it arose."""

import re
import struct

import loopback
import pytest
import spoolss as s
import support as t
from morvo.dcerpc import security
from test_wire import HANDLE, enum_reply, utf16, words

BAD_UTF8 = b"\xed\xa0\x80"


def bidi_requests(second_schema="b", second_text=None):
    """A container of two requests; the second's data is a text if one is given."""
    items = []
    for number, schema in enumerate(["a", second_schema]):
        item = t.make(s.RPC_BIDI_REQUEST_DATA, dwReqNumber=number, pSchema=schema)
        item.data.dwBidiType = 1 if number == 0 or second_text is None else 4
        if item.data.dwBidiType == 4:
            item.data.u = second_text
        items.append(item)
    return t.make(s.RPC_BIDI_REQUEST_CONTAINER, Count=2, aData=items)


BIDI = bidi_requests(second_text="text").__ndr_pack__()
PRINTER_4 = {"in_level": 4, "in_offered": 12}
# An ACL whose one object ACE is too short for the GUID it announces.
ACE = struct.pack("<BBHII", 5, 0, 16, 1, 1) + bytes(4)
DESCRIPTOR = struct.pack("<BBHIIIIBBHHH", 1, 0, 4, 0, 0, 0, 20, 4, 0, 24, 1, 0) + ACE


def unpack_out(call_type, data, **request):
    return lambda: t.make(call_type, **request).__ndr_unpack_out__(data)


def unpack_in(call_type, data):
    return lambda: call_type().__ndr_unpack_in__(data)


@pytest.mark.parametrize(
    "decode, code, note",
    [
        # Through a flat buffer, which begins at offset 8: the item, then its member.
        (
            unpack_out(s.EnumPrinters, enum_reply(words(0, 0, 0, 2**32 - 4, 0, 0), 2), in_level=4),
            t.BAD_OFFSET,
            "spoolss_EnumPrinters.out.info[1].printername at offset 20",
        ),
        (
            unpack_out(s.EnumPrinters, enum_reply(words(4) + bytes(220), 1), in_level=8),
            t.LENGTH,
            "spoolss_EnumPrinters.out.info[0].devmode at offset 8",
        ),
        (
            unpack_out(s.EnumPrinters, enum_reply(bytes(24), 3), in_level=4),
            t.TRUNCATED,
            "spoolss_EnumPrinters.out.info at offset 8",
        ),
        # A single answer has no index.
        (
            unpack_out(s.GetPrinter, words(1, 12, 13, 0, 0, 0, 0), **PRINTER_4),
            t.BAD_OFFSET,
            "spoolss_GetPrinter.out.info.printername at offset 8",
        ),
        (
            lambda: t.unpack(s.PrinterInfo1, words(0, 0, 99, 0)),
            t.BAD_OFFSET,
            "spoolss_PrinterInfo1.name at offset 8",
        ),
        # A union is read as its arm, so the arm adds no step.
        (
            unpack_in(s.AddForm, HANDLE + words(1, 2, 0)),
            t.BAD_SWITCH,
            "spoolss_AddForm.in.info_ctr.info at offset 28",
        ),
        # Pointees travel after the whole list, and still name their item.
        (
            lambda: t.unpack(s.RPC_BIDI_REQUEST_CONTAINER, BIDI[:80]),
            t.TRUNCATED,
            "RPC_BIDI_REQUEST_CONTAINER.aData[1].pSchema at offset 80",
        ),
        (
            lambda: t.unpack(s.RPC_BIDI_REQUEST_CONTAINER, BIDI[:100]),
            t.TRUNCATED,
            "RPC_BIDI_REQUEST_CONTAINER.aData[1].data.u at offset 100",
        ),
        (
            lambda: t.unpack(s.RPC_BIDI_REQUEST_CONTAINER, BIDI[:48]),
            t.TRUNCATED,
            "RPC_BIDI_REQUEST_CONTAINER.aData[1].data.u at offset 48",
        ),
        # A list that the bytes left cannot hold is refused where it starts.
        (
            lambda: t.unpack(s.RPC_BIDI_REQUEST_CONTAINER, BIDI[:40]),
            t.TRUNCATED,
            "RPC_BIDI_REQUEST_CONTAINER.aData at offset 16",
        ),
        # What a record's own codec reads has no member path, but has its place.
        (
            lambda: t.unpack(security.descriptor, DESCRIPTOR),
            t.TRUNCATED,
            "security_descriptor at offset 44",
        ),
        (
            unpack_in(s.DeletePrinter, HANDLE + b"\0"),
            t.UNREAD_BYTES,
            "spoolss_DeletePrinter.in at offset 20",
        ),
    ],
)
def test_where_a_message_does_not_decode(decode, code, note):
    with t.ndr_error(code) as caught:
        decode()
    assert caught.value.__notes__ == ["while decoding " + note]


def test_an_item_of_a_flat_list_is_placed_where_it_starts():
    # Ports without names take four bytes of the buffer but more of the budget, which runs out
    # in mid-list, in the item itself rather than in any of its members.
    with t.ndr_error(t.BUDGET) as caught:
        t.make(s.EnumPorts, in_level=1).__ndr_unpack_out__(enum_reply(bytes(360_000), 90_000))
    [note] = caught.value.__notes__
    found = re.fullmatch(r"while decoding spoolss_EnumPorts.out.info\[(\d+)\] at offset (\d+)", note)
    index, offset = map(int, found.groups())
    assert index > 0 and offset == 8 + 4 * index


def enum_printers_1(*names, count=None):
    infos = [{"$type": "PrinterInfo1", "name": name} for name in names]
    members = {"in_level": 1, "in_offered": 200, "out_info": infos}
    counted = {"out_count": len(names) if count is None else count}
    return t.fill(s.EnumPrinters(), members | counted)


def add_driver_3(driver_path):
    info = {"$type": "AddDriverInfo3", "driver_path": driver_path}
    container = t.build({"$type": "AddDriverInfoCtr", "level": 3, "info": info})
    return t.make(s.AddPrinterDriver, in_info_ctr=container)


BIDI_TEXT = "RPC_BIDI_REQUEST_CONTAINER.aData[1]"
ENUM_INFO = "spoolss_EnumPrinters.out.info"
FORM_2 = {"level": 2, "info": {"$type": "AddFormInfo2", "lang_id": 0x10000}}
FORM_2_LANGUAGE = "spoolss_AddFormInfoCtr.info.lang_id"


@pytest.mark.parametrize(
    "record, method, code, note",
    [
        (bidi_requests(BAD_UTF8), "__ndr_pack__", t.CHARSET, BIDI_TEXT + ".pSchema"),
        (bidi_requests(second_text=BAD_UTF8), "__ndr_pack__", t.CHARSET, BIDI_TEXT + ".data.u"),
        (
            add_driver_3(BAD_UTF8),
            "__ndr_pack_in__",
            t.CHARSET,
            "spoolss_AddPrinterDriver.in.info_ctr.info.driver_path",
        ),
        (
            enum_printers_1("lp", BAD_UTF8),
            "__ndr_pack_out__",
            t.CHARSET,
            "spoolss_EnumPrinters.out.info[1].name",
        ),
        (enum_printers_1("lp", count=2), "__ndr_pack_out__", t.ARRAY_SIZE, ENUM_INFO),
        (enum_printers_1("lp", count=2), "__ndr_print_out__", t.ARRAY_SIZE, ENUM_INFO),
        (t.fill(s.AddFormInfoCtr(), FORM_2), "__ndr_pack__", t.RANGE, FORM_2_LANGUAGE),
        (t.make(s.PortData1, queue="q" * 33), "__ndr_pack__", t.NO_ROOM, "spoolss_PortData1.queue"),
    ],
)
def test_where_a_record_cannot_be_encoded(record, method, code, note):
    with t.ndr_error(code) as caught:
        getattr(record, method)()
    doing = "printing" if "print" in method else "encoding"
    assert caught.value.__notes__ == [f"while {doing} {note}"]


def test_a_connection_names_what_its_reply_lacks():
    replies = iter([bytes(23), bytes(25)])
    with loopback.Server(lambda *_: next(replies)) as server:
        connection = s.spoolss(server.binding)
        for code, note in [
            (t.TRUNCATED, "spoolss_OpenPrinter.out.result at offset 20"),
            (t.UNREAD_BYTES, "spoolss_OpenPrinter.out at offset 24"),
        ]:
            with t.ndr_error(code) as caught:
                t.open_printer(connection)
            assert caught.value.__notes__ == ["while decoding " + note]


def test_conversion_errors_have_no_note():
    with pytest.raises(TypeError) as caught:
        s.PrinterInfo1().name = 1
    assert not hasattr(caught.value, "__notes__")
