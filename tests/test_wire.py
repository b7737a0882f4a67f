"""The bytes: recorded exchanges first, then what they do not show."""

import struct

import loopback
import morvo
import pytest
import spoolss as s
import support as t
from support import CASES, EXCHANGES, SYNTAXES, case_named, make, ndr_error, request_of, unpack


def each(cases):
    return pytest.mark.parametrize("case", cases, ids=[case["name"] for case in cases])


def unnumbered(data):
    """The order in which pointers are numbered is the encoder's choice."""
    words = [data[at : at + 4] for at in range(0, len(data), 4)]
    return ["pointer" if word[2:] == b"\2\0" and word[0] % 4 == 0 else word for word in words]


@each([case for case in CASES if "op" not in case])
def test_recorded_structure(case):
    data, record = bytes.fromhex(case["bytes"]), t.build(case["value"])
    assert unnumbered(record.__ndr_pack__()) == unnumbered(data)
    assert t.notation(unpack(type(record), data), case["value"]) == case["value"]


@each(EXCHANGES)
def test_recorded_exchange(case):
    def check_decoding(request, reply, syntax):
        call = getattr(s, case["op"])()
        call.__ndr_unpack_in__(request, **syntax)
        call.__ndr_unpack_out__(reply, **syntax)
        assert t.members_of(call, case["in"], "in_") == case["in"]
        assert t.members_of(call, case["out"], "out_") == case["out"]
        assert call.result[0] & 0xFFFFFFFF == case["result"]
        assert call.__ndr_print_in__() and call.__ndr_print_out__()

    request, reply = bytes.fromhex(case["request"]), bytes.fromhex(case["reply"])
    recorded, call = case.get("syntax", {}), t.exchange_of(case)
    check_decoding(request, reply, recorded)
    assert unnumbered(call.__ndr_pack_in__(**recorded)) == unnumbered(request)
    if not case.get("decode_only"):
        assert unnumbered(call.__ndr_pack_out__(**recorded)) == unnumbered(reply)
    for syntax in SYNTAXES:
        check_decoding(call.__ndr_pack_in__(**syntax), call.__ndr_pack_out__(**syntax), syntax)


@each(t.CALLABLE)
def test_recorded_call(case):
    seen = []

    def answer(opnum, stub):
        seen.append((opnum, unnumbered(stub)))
        return bytes.fromhex(case["reply"])

    names, wanted = t.signature(case["op"])[1], case["out"] | {"result": case["result"]}
    with loopback.Server(answer) as server:
        method = getattr(s.spoolss(server.binding), case["op"])
        if case["result"] and "result" not in names:
            with pytest.raises(morvo.WERRORError) as caught:
                method(**t.arguments_of(case))
            assert caught.value.args == t.exchange_of(case).result
        else:
            got = method(*t.arguments_of(case).values())
            for name, value in zip(names, got if len(names) > 1 else [got]):
                assert t.notation(value, wanted[name]) == wanted[name]
    assert seen == [(getattr(s, case["op"]).opnum(), unnumbered(bytes.fromhex(case["request"])))]


def words(*numbers):
    return struct.pack(f"<{len(numbers)}I", *numbers)


def utf16(text):
    return text.encode("utf-16-le", "surrogatepass")


def enum_reply(buffer, count, status=0):
    return words(1, len(buffer)) + buffer + bytes(-len(buffer) % 4) + words(0, count, status)


def decode_reply(call_type, data, **request):
    call = make(call_type, **request)
    call.__ndr_unpack_out__(data)
    return call


FORM_2 = {"level": 2, "info": {"$type": "AddFormInfo2", "lang_id": 0x10000}}
PORT_1 = {"in_port_ctr": {"$type": "SetPortInfoContainer", "level": 1}}
ONE_PRINTER = {"in_level": 1, "out_info": [{"$type": "PrinterInfo1", "name": "lp"}]}
KEYS = {"out__ndr_size": 3, "out_key_buffer": {"$strings": ["ab"]}}


@pytest.mark.parametrize(
    "name, suffix, members, code",
    [
        ("UserLevelCtr", "", {"level": 4}, t.BAD_SWITCH),
        ("PortVarContainer", "", {"monitor_data_size": 2, "monitor_data": [1]}, t.ARRAY_SIZE),
        ("PortVarContainer", "", {"monitor_data_size": 2}, t.ARRAY_SIZE),
        ("DriverInfo101", "", {"file_count": 1}, t.ARRAY_SIZE),
        ("EnumPrinters", "_out", ONE_PRINTER | {"out_count": 2, "in_offered": 99}, t.ARRAY_SIZE),
        ("EnumPrinters", "_out", ONE_PRINTER | {"out_count": 1, "in_offered": 21}, t.NO_ROOM),
        ("EnumPorts", "_out", {"out_info": [None] * 2, "out_count": 2, "in_offered": 1}, t.NO_ROOM),
        ("EnumPrinterKey", "_out", KEYS, t.NO_ROOM),
        ("EnumPrinterData", "_out", {"out_value_name": "abc", "in_value_offered": 4}, t.NO_ROOM),
        ("PortData1", "", {"queue": "q" * 33}, t.NO_ROOM),
        ("DeleteForm", "_in", {}, t.NULL_POINTER),
        ("AddPortEx", "_in", PORT_1, t.NULL_POINTER),
        ("RPC_BIDI_REQUEST_CONTAINER", "", {"Count": 1, "aData": [None]}, t.NULL_POINTER),
        ("AddFormInfoCtr", "", FORM_2, t.RANGE),
        ("DeviceMode", "", {"driverextra_data": bytes(65536)}, t.LENGTH),
        ("OpenPrinter", "_in", {"in_printername": b"\xed\xa0\x80"}, t.CHARSET),
    ],
)
def test_what_cannot_be_encoded(name, suffix, members, code):
    record = t.fill(getattr(s, name)(), members)
    with ndr_error(code):
        getattr(record, f"__ndr_pack{suffix}__")()
    if code == t.ARRAY_SIZE:
        with ndr_error(code):
            getattr(record, f"__ndr_print{suffix}__")()


@pytest.mark.parametrize(
    "level, buffer, count, code",
    [
        (4, bytes(24), 3, t.TRUNCATED),
        (4, bytes(24), 2**32 - 1, t.TRUNCATED),
        (77, bytes(24), 25, t.TRUNCATED),
        (4, words(13, 0, 0), 1, t.BAD_OFFSET),
        (4, words(0, 0, 0, 2**32 - 4, 0, 0), 2, t.BAD_OFFSET),
        (4, words(12, 0, 0) + utf16("open") + b"\0", 1, t.TERMINATOR),
        (8, words(4) + bytes(220), 1, t.LENGTH),
    ],
)
def test_lying_flat_buffers(level, buffer, count, code):
    with ndr_error(code):
        decode_reply(s.EnumPrinters, enum_reply(buffer, count), in_level=level)
    # A failed call's buffer and count mean nothing.
    call = decode_reply(s.EnumPrinters, enum_reply(buffer, count, 122), in_level=level)
    assert call.out_info is None and "INSUFFICIENT_BUFFER" in call.__ndr_print_out__()


HANDLE, NAME = bytes(20), words(2, 0, 2) + utf16("a\0")


@pytest.mark.parametrize(
    "name, data, code",
    [
        ("DeletePrinter", HANDLE + b"\0", t.UNREAD_BYTES),
        ("DeleteForm", HANDLE + words(2, 0, 2) + utf16("ab"), t.TERMINATOR),
        ("DeleteForm", HANDLE + words(1, 0, 2) + utf16("a\0"), t.ARRAY_SIZE),
        ("AddForm", HANDLE + words(1, 2, 0), t.BAD_SWITCH),
        ("SetPrinterData", HANDLE + NAME + words(3, 4, 0, 5), t.ARRAY_SIZE),
        ("RouterReplyPrinter", HANDLE + words(0, 513, 1, 513) + bytes(513), t.RANGE),
        ("RouterReplyPrinter", HANDLE + words(0, 4, 0), t.ARRAY_SIZE),
        ("AddPrinterDriver", words(0, 3, 3, 1, *[0] * 9, 2, 1, 1) + bytes(2), t.ARRAY_SIZE),
        ("CreatePrinterIC", HANDLE + words(224, 1, 220) + bytes(220), t.ARRAY_SIZE),
    ],
)
def test_lying_requests(name, data, code):
    with ndr_error(code):
        getattr(s, name)().__ndr_unpack_in__(data)


@pytest.mark.parametrize("name_length, data_length", [(5, 0), (4, 5)])
def test_lying_lengths_of_a_value(name_length, data_length):
    with ndr_error(t.TRUNCATED):
        unpack(s.PrinterEnumValues, words(20, name_length, 3, 20, data_length) + utf16("a\0"))


def test_bytes_left_over():
    data = make(s.PrinterInfo1, name="lp").__ndr_pack__() + b"\0"
    with ndr_error(t.UNREAD_BYTES):
        unpack(s.PrinterInfo1, data)
    assert s.PrinterInfo1().__ndr_unpack__(data_blob=data, allow_remaining=True) is None


@pytest.mark.parametrize("name", ["", "a", "abcd", "abcdefghi", "abcd\u0100", "é€🖨", "\u0100" * 5])
def test_texts_of_every_length_and_width(name):
    data = make(s.PortInfo1, port_name=name).__ndr_pack__()
    assert data == words(4) + utf16(name + "\0")
    assert unpack(s.PortInfo1, data).port_name == name


def test_texts_that_are_not_quite_unicode_stay_readable():
    assert unpack(s.MonitorUi, utf16("a\ud83db\udda8\0")).dll_name == "a\ufffdb\ufffd"
    data = make(s.FormInfo2, keyword=b"A\xe4").__ndr_pack__()
    assert unpack(s.FormInfo2, data).keyword == "A\ufffd"
    assert unpack(s.FormInfo2, data).__ndr_pack__() == data


def test_device_mode_names_are_cut_between_characters():
    mode = make(s.DeviceMode, devicename="x" * 30 + "🖨", formname="y" * 40)
    mode = unpack(s.DeviceMode, mode.__ndr_pack__())
    assert (mode.devicename, mode.formname) == ("x" * 30, "y" * 31)


def test_a_short_device_mode_stays_short_unless_that_loses_something():
    data = make(s.DeviceMode, size=188, driverextra_data=b"own").__ndr_pack__()
    mode = unpack(s.DeviceMode, data)
    assert (len(data), mode.driverextra_data, mode.__ndr_pack__()) == (191, b"own", data)
    mode.mediatype = 1
    assert unpack(s.DeviceMode, mode.__ndr_pack__()).size == 220


def test_derived_sizes_leave_the_attributes_alone():
    array = make(s.StringArray, _ndr_size=99, string=t.string_array("ab"))
    assert (array.__ndr_pack__()[:4], array._ndr_size) == (words(4), 99)
    value = make(s.PrinterEnumValues, value_name="n", data=b"abc", data_length=99)
    value = unpack(s.PrinterEnumValues, value.__ndr_pack__())
    assert (value.value_name_len, value.data_length) == (4, 3)


def test_a_lenient_container_without_an_arm_sends_its_level_twice():
    assert make(s.JobInfoContainer, level=9).__ndr_pack__() == words(9, 9)


def test_a_float_from_a_printer_spoils_only_its_own_item():
    items = words(0, 1, 0, 2, 2) + struct.pack("<f", 1.5) + words(0, 2, 0, 1, 1, 7)
    data = words(0x20000, 2, 1, 0, 2) + items + words(0)
    call = decode_reply(s.SendRecvBidiData, data)
    first, second = call.out_ppRespData.aData
    with pytest.raises(TypeError, match="unknown union level"):
        first.data.u
    assert (second.data.u, call.__ndr_pack_out__()) == (7, data)


def test_only_the_low_half_of_a_notifications_type_counts():
    info = unpack(s.NotifyInfo, words(1, 2, 0, 1, 0, 0x70001, 0, 1, 5, 6))
    assert (info.notifies[0].variable_type, info.notifies[0].data) == (1, [5, 6])


def test_monitor_data_travels_only_outside_a_request():
    port = make(s.SetPortInfoFF, monitor_data=b"abc")
    assert unpack(s.SetPortInfoFF, port.__ndr_pack__()).monitor_data == b"abc"
    call = make(s.SetPort, in_port_ctr=make(s.SetPortInfoContainer, level=255, info=port))
    head = words(0, 0, 0xFFFFFFFF, 0xFFFFFF, 0x20000, 0)
    assert call.__ndr_pack_in__() == head + words(0, 0)
    call.__ndr_unpack_in__(head + words(3, 1) + b"a")
    assert call.in_port_ctr.info.monitor_data == b""


@pytest.mark.parametrize("padding", [b"", b"junk"])
def test_no_core_drivers_with_or_without_padding(padding):
    call = decode_reply(s.GetCorePrinterDrivers, words(0) + padding + words(1))
    assert (call.out_core_printer_drivers, call.result) == ([], (1, "S_FALSE"))


@pytest.mark.parametrize("cab, size", [(None, 0), ("", 1), ("🖨\0ab", 6), ("é🖨".encode(), 4)])
def test_the_package_path_argument_sets_the_room(cab, size):
    request = s.GetPrinterDriverPackagePath()

    def answer(opnum, stub):
        request.__ndr_unpack_in__(stub)
        return request.__ndr_pack_out__()

    with loopback.Server(answer) as server:
        s.spoolss(server.binding).GetPrinterDriverPackagePath(None, "x64", None, "id", cab)
    assert request.in_driver_package_cab_size == size


def test_printed_text():
    mode = make(s.DeviceMode, duplex=2, driverextra_data=b"ab" + bytes(64))
    call = request_of(case_named("OpenPrinterEx/user level 2"))
    call.in_printername, call.in_access_mask = "Büro\n\x9b", 12
    assert call.__ndr_print_in__() == (
        "spoolss_OpenPrinterEx_in: struct spoolss_OpenPrinterEx\n"
        "    printername: 'Büro\\x0a\\x9b'\n"
        "    datatype: NULL\n"
        "    devmode_ctr: struct spoolss_DevmodeContainer\n"
        "        _ndr_size: 0x00000000 (0)\n"
        "        devmode: NULL\n"
        "    access_mask: 0x0000000c (12) PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE\n"
        "    userlevel_ctr: struct spoolss_UserLevelCtr\n"
        "        level: 0x00000002 (2)\n"
        "        user_info: union spoolss_UserLevel (level 2)\n"
        "            level2: struct spoolss_UserLevel2\n"
        "                not_used: 0x21222324 (555885348)\n"
    )
    text = mode.__ndr_print__()
    assert "duplex: 0x00000002 (2) DMDUP_VERTICAL\n" in text
    assert (
        "66 bytes\n        0000  61 62 00" in text and "\n        *\n        0040  00 00 " in text
    )
    array = make(s.StringArray, string=t.string_array("a", "b"))
    assert array.__ndr_print__().endswith("ARRAY(2)\n        [0]: 'a'\n        [1]: 'b'\n")
