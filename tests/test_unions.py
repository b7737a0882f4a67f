"""A union is never taken for an arm that it does not hold."""

import pytest
import spoolss as s
from support import BAD_SWITCH, RANGE, make, ndr_error, string_array, strings_of

pytestmark = pytest.mark.usefixtures("no_leak")


def round_trip(union, level, value, read_at=None):
    exported = union.__export__(s.Time(), level, value)
    return union.__import__(mem_ctx=exported, level=read_at or level, **{"in": exported})


@pytest.mark.parametrize(
    "union, level, value, read_at, read",
    [
        (s.UserLevel, 1, None, None, None),
        (s.PrinterInfo, -3, "not looked at", None, None),
        (s.KeyNames, 1, 5, None, None),
        (s.PrinterData, 1, "text", None, "text"),
        (s.PrinterData, -1, b"a\0b", 3, b"a\0b"),
        (s.PrintPropertyValueUnion, 3, 2**64 - 1, None, 2**64 - 1),
        (s.NotifyData, 1, [1, 2], None, [1, 2]),
        (s.RPC_BIDI_DATA_u, s.BIDI_INT, 7, s.BIDI_BOOL, 7),
        (s.Field, 0, 65535, 9, 65535),
    ],
)
def test_export_and_import(union, level, value, read_at, read):
    assert round_trip(union, level, value, read_at) == read


def test_an_exported_union_holds_its_data():
    assert round_trip(s.PrinterInfo, 1, make(s.PrinterInfo1, name="lp")).name == "lp"
    assert round_trip(s.PrinterInfo, 8, s.DeviceModeInfo(), read_at=9).devmode is None
    assert strings_of(round_trip(s.KeyNames, 9, string_array("a"))) == ["a"]


@pytest.mark.parametrize(
    "convert, message",
    [
        (lambda: s.UserLevel.__export__(s.Time(), 4, None), "^invalid union level value$"),
        (lambda: round_trip(s.RPC_BIDI_DATA_u, s.BIDI_FLOAT, 1), "^invalid union level value$"),
        (lambda: round_trip(s.UserLevel, 1, None, read_at=4), "^unknown union level$"),
        (lambda: round_trip(s.PrinterInfo, 0, None), "for 'in' of type 'NoneType'$"),
        (lambda: round_trip(s.PrinterData, 1, None), "got NoneType$"),
        (lambda: round_trip(s.PrinterData, 4, 7, read_at=1), "does not select"),
        (lambda: s.UserLevel.__export__(None, 1, None), r"^mem_ctx is NULL\)!$"),
        (lambda: s.UserLevel.__export__(s.JobInfo1().submitted, 1, None), "no memory context"),
        (lambda: s.UserLevel.__import__(s.Time(), 1, None), "to union spoolss_UserLevel!$"),
        (lambda: s.UserLevel.__import__(s.Time(), 1, s.UserLevel1()), "in needs to be"),
        (lambda: s.Field.__import__(s.Time(), 1, s.JobInfo.__export__(s.Time(), 0, 0)), "in needs"),
    ],
)
def test_refused(convert, message):
    with pytest.raises(TypeError, match=message):
        convert()


def test_switch_changed_after_the_union_was_set():
    container = make(s.SetPrinterInfoCtr, level=1, info=make(s.SetPrinterInfo1, name="lp"))
    container.level = 2
    with pytest.raises(TypeError):
        container.info
    for container.level in 2, 12:
        for marshal in container.__ndr_pack__, container.__ndr_print__:
            with ndr_error(BAD_SWITCH):
                marshal()
    assert container.info is None
    container.level = 1
    assert container.info.name == "lp"
    container.info, container.level = None, 2
    assert container.info is None


def test_a_port_container_reads_empty_until_it_is_filled():
    container = s.SetPortInfoContainer()
    assert container.info is None
    with pytest.raises(TypeError, match="^invalid union level value$"):
        container.info = None
    container.level = 3
    container.info = make(s.SetPortInfo3, severity=2)
    assert container.info.severity == 2
    container.level = 0
    with pytest.raises(TypeError):
        container.info
    with ndr_error(BAD_SWITCH):
        container.__ndr_pack__()


def test_a_union_never_set_is_the_zero_value_of_any_arm():
    notify = s.Notify()
    info = make(s.NotifyInfo, count=1)
    for notify.variable_type, read, zero in [
        (s.NOTIFY_TABLE_STRING, lambda: notify.data.string, None),
        (s.NOTIFY_TABLE_DWORD, lambda: notify.data, [0, 0]),
        (s.NOTIFY_TABLE_TIME, lambda: notify.data.size, 0),
    ]:
        assert read() == zero
        info.notifies = [notify]
        assert info.__ndr_pack__().endswith(bytes(8))
    notify.data.size = 16
    assert notify.data.size == 16


def test_a_wrapper_over_a_replaced_arm_keeps_the_old_one():
    value = make(
        s.PrintPropertyValue, ePropertyType=5, value=make(s.propertyBlob, cbBuf=1, pBuf=[7])
    )
    old = value.value
    value.ePropertyType, value.value = 3, 2**64 - 1
    assert old.pBuf == [7]
    old.pBuf = None
    assert value.value == 2**64 - 1


def test_a_switch_counts_with_all_its_bits():
    value = make(s.PrintPropertyValue, ePropertyType=0x10002)
    assert value.ePropertyType == 2
    with pytest.raises(TypeError, match="unknown union level"):
        value.value
    with ndr_error(RANGE):
        value.__ndr_pack__()
