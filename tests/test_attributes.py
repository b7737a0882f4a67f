"""The rules by which members are written and read."""

import re

import pytest
import spoolss as s
from morvo.dcerpc import misc
from support import CALLS, STRUCTURES, attributes, make, string_array, strings_of

pytestmark = pytest.mark.usefixtures("no_leak")


class Index:
    def __index__(self):
        return 5


@pytest.mark.parametrize(
    "record_type, name, written, read",
    [
        (s.Time, "year", 65535, 65535),
        (s.Time, "year", True, 1),
        (s.DeviceMode, "duplex", 0x10001, 1),
        (s.UserLevel3, "reserved", 2**64 - 1, 2**64 - 1),
        (s.AddFormInfo2, "lang_id", 2**32 - 1, 2**32 - 1),
        (s.BranchOfficeJobDataRendered, "Color", -32768, -32768),
        (s.ClosePrinter, "result", Index(), (5, "ERROR_ACCESS_DENIED")),
        (s.PrinterInfo0, "last_error", -2, (-2, "0xFFFFFFFE")),
        (
            s.GetCorePrinterDrivers,
            "result",
            0x8007007A - 2**32,
            (0x8007007A - 2**32, "HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)"),
        ),
        (s.UserLevel1, "user", "Zoë 🖨\0cut", "Zoë 🖨"),
        (s.UserLevel1, "user", "a\ud800b", "ab"),
        (s.UserLevel1, "user", b"\xffab\0cut", "ab"),
        (s.PrinterInfo1, "name", b"\xffab", "\ufffdab"),
        (s.PrinterInfo1, "name", None, None),
        (s.DeviceMode, "driverextra_data", b"a\0b", b"a\0b"),
        (s.PrinterEnumValues, "data", None, None),
        (s.GetPrinter, "in_buffer", b"", b""),
        (s.PSDRVEXTRA500, "dwReserved3", [1, 2, 3, 2**32 - 1], [1, 2, 3, 2**32 - 1]),
    ],
)
def test_written_and_read_back(record_type, name, written, read):
    assert getattr(make(record_type, **{name: written}), name) == read


NO_INT = TypeError, "Expected type int$"
NO_TEXT = TypeError, "Expected string or unicode object, got (NoneType|bytearray)$"
NO_BYTES = TypeError, "^Expected bytes object, got str$"


def too_large(least, most, got):
    return OverflowError, f"Expected type int within range {least} - {most}, got {got}$"


def located(expected, label, got):
    text = f"Expected type '{expected}' for '{label}' of type '{got}'"
    return TypeError, rf"^runtime/python/\w+\.cpp:\d+: {re.escape(text)}$"


@pytest.mark.parametrize(
    "record_type, name, before, refused, error, after",
    [
        # What is embedded keeps its value.
        (s.Time, "year", 7, 1.0, NO_INT, 7),
        (s.Time, "year", 7, Index(), NO_INT, 7),
        (s.Time, "year", 7, 65536, too_large(0, 65535, 65536), 7),
        (s.Time, "year", 7, -1, (OverflowError, "negative"), 7),
        (s.DeviceMode, "duplex", 7, 2**32, too_large(0, 2**32 - 1, 2**32), 7),
        (s.UserLevel3, "reserved", 7, 2**64, (OverflowError, "too big"), 7),
        (s.BranchOfficeJobDataRendered, "Copies", 7, 32768, too_large(-32768, 32767, 32768), 7),
        (s.ClosePrinter, "result", 0, 2**31, (OverflowError, ""), (0, "ERROR_SUCCESS")),
        (s.DeviceMode, "formname", "A4", None, NO_TEXT, "A4"),
        (s.WritePrinter, "in_data", b"x", "x", NO_BYTES, b"x"),
        (s.UNIVERSAL_FONT_ID_ctr, "fonts", [], None, located("list", "value", "NoneType"), []),
        (s.PSDRVEXTRA, "dwReserved3", [1] * 4, [2], (TypeError, "list, length 4, got 1"), [1] * 4),
        (s.PSDRVEXTRA, "dwReserved3", [1] * 4, [2, 2, None, 2], NO_INT, [2, 2, 1, 1]),
        # A pointer is left NULL.
        (s.UserLevel1, "user", "x", bytearray(), NO_TEXT, None),
        (s.EnumPerMachineConnections, "in_buffer", b"x", "x", NO_BYTES, None),
        (s.propertyBlob, "pBuf", [1], b"x", located("list", "value", "bytes"), None),
        (s.EnumPrinters, "out_info", [], (), located("list", "value", "tuple"), None),
        (s.TimeCtr, "time", None, 5, located("spoolss.Time", "value", "int"), None),
        # ...but the data of a printer value keeps its blob.
        (s.PrinterEnumValues, "data", b"x", "x", NO_BYTES, b"x"),
        # A reference is left on its zero value.
        (s.GetPrinter, "out_needed", 7, None, NO_INT, 0),
        (s.DeletePort, "in_port_name", "x", None, NO_TEXT, ""),
    ],
)
def test_refused(record_type, name, before, refused, error, after):
    record = make(record_type, **{name: before})
    with pytest.raises(error[0], match=error[1]):
        setattr(record, name, refused)
    assert getattr(record, name) == after


def test_nothing_can_be_deleted():
    for record_type in STRUCTURES + CALLS:
        for name in attributes(record_type):
            member = name
            if record_type in CALLS:
                member = "out.result" if name == "result" else name.replace("_", ".", 1)
            with pytest.raises(AttributeError) as caught:
                delattr(record_type(), name)
            assert str(caught.value) == "Cannot delete NDR object: struct object->" + member


def test_references_of_a_new_operation_have_targets():
    call = s.ClosePrinter()
    call.in_handle.handle_type = 1
    assert call.out_handle.handle_type == 0
    with pytest.raises(TypeError):
        call.in_handle = None
    assert call.in_handle.handle_type == 0
    assert make(s.ReadPrinter, in_data_size=9).out_data == [0]
    assert s.DeletePort().in_port_name is s.EnumJobs().out_info is None


def test_pointers_share_and_embedded_records_copy():
    mode = s.DeviceMode()
    container = make(s.DevmodeContainer, _ndr_size=1, devmode=mode)
    call = make(s.OpenPrinter, in_devmode_ctr=container)
    container._ndr_size, mode.copies = 2, 3
    assert (call.in_devmode_ctr._ndr_size, call.in_devmode_ctr.devmode.copies) == (1, 3)
    call.in_devmode_ctr._ndr_size = 4
    assert (call.in_devmode_ctr._ndr_size, container._ndr_size) == (4, 2)


def test_lists_follow_their_count_but_not_beyond_the_array():
    fonts = [make(s.UNIVERSAL_FONT_ID, Index=i) for i in (1, 2)]
    container = make(s.UNIVERSAL_FONT_ID_ctr, fonts=fonts)
    assert (container.count, container.fonts) == (0, [])
    container.count = 9
    container.fonts[1].Index, fonts[0].Index = 5, 6
    assert [font.Index for font in container.fonts] == [1, 5]


@pytest.mark.parametrize(
    "record_type, count, name, item_type, depth",
    [
        (s.NotifyInfo, "count", "notifies", s.Notify, "notifies_cntr_0"),
        (s.NotifyOption, "count", "types", s.NotifyOptionType, "types_cntr_1"),
        (s.EnumPrinterDataEx, "out_count", "out_info", s.PrinterEnumValues, "info_cntr_2"),
    ],
)
def test_a_refused_item_leaves_the_rest_zero(record_type, count, name, item_type, depth):
    record, item = make(record_type, **{count: 3}), make(item_type, type=1)
    error = located(f"spoolss.{item_type.__name__}", f"PyList_GET_ITEM(value, {depth})", "int")
    with pytest.raises(error[0], match=error[1]):
        setattr(record, name, [item, 5, item])
    assert [element.type for element in getattr(record, name)] == [1, 0, 0]


def test_items_of_a_reference_list_are_shared():
    item = s.RPC_BIDI_REQUEST_DATA()
    container = make(s.RPC_BIDI_REQUEST_CONTAINER, Count=2, aData=[None, item])
    item.dwReqNumber = 7
    assert (container.aData[0], container.aData[1].dwReqNumber) == (None, 7)


def test_string_arrays():
    driver = make(s.DriverInfo3, dependent_files=string_array("a.dll", "é.dll"))
    assert strings_of(driver.dependent_files) == ["a.dll", "é.dll"]
    union = s.PrinterData.__export__(driver, 4, 7)
    for refused in ["a"], "a", s.StringArray(), misc.GUID(), union:
        with pytest.raises(TypeError, match="string array"):
            driver.dependent_files = refused
    driver.dependent_files = s.StringArray().string
    assert driver.dependent_files is None
    with pytest.raises(TypeError):
        s.StringArray().string = None
