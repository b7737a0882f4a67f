"""What the module publishes, and how it starts."""

import ctypes
import subprocess
import sys
import types

import gavroc
import morvo
import pytest
import spoolss
from morvo.dcerpc import base, misc, security, winreg
from support import CALLS, ROOT, SHARED, STRUCTURES, TYPES, UNIONS, attributes


def test_constants_come_first_and_then_the_types():
    names = [name for name in vars(spoolss) if not name.startswith("__")]
    kinds = [type(getattr(spoolss, name)) for name in names]
    assert (kinds[:659].count(int), kinds[:659].count(str), kinds[659:]) == (558, 101, [type] * 231)
    assert [names[i] for i in (0, 127, 658, 659, 808, 809)] == [
        *("PRINTER_STATUS_OK", "PROCESSOR_ARCHITECTURE_INTEL", "kLogOfflineFileFull"),
        *("Time", "BranchOfficeJobDataContainer", "EnumPrinters"),
    ]
    assert names[-3:] == ["spoolss", "spoolss_abstract_syntax", "abstract_syntax"]
    assert spoolss.DSPRINT_PENDING == 2**31
    assert spoolss.SPOOLSS_DEFAULT_SERVER_PATH == r"C:\WINDOWS\system32\spool"
    assert (winreg.REG_SZ, winreg.REG_MULTI_SZ, winreg.REG_QWORD) == (1, 7, 11)


def test_types():
    assert (len(STRUCTURES), len(UNIONS), len(CALLS)) == (122, 28, 78)
    assert sum(hasattr(t, "__ndr_pack__") for t in STRUCTURES) == 67
    assert {t.__base__ for t in TYPES} == {gavroc.BaseObject}
    assert spoolss.spoolss.__base__ is base.ClientConnection
    for record_type in STRUCTURES + CALLS:
        subclass = type("Subclass", (record_type,), {})
        assert type(subclass(1, ignored=2)) is subclass
    with pytest.raises(TypeError, match="^New spoolss.PrinterInfo Objects are not supported$"):
        spoolss.PrinterInfo()


def test_abstract_syntax():
    syntax = spoolss.abstract_syntax()
    assert isinstance(syntax, misc.ndr_syntax_id)
    assert (str(syntax.uuid), syntax.if_version) == ("12345678-1234-abcd-ef00-0123456789ab", 1)


def test_attributes_of_an_operation_follow_its_parameters():
    assert attributes(spoolss.XcvData) == [
        *("in_handle", "in_function_name", "in_in_data", "in__in_data_length", "out_out_data"),
        *("in_out_data_size", "out_needed", "in_status_code", "out_status_code", "result"),
    ]


@pytest.mark.parametrize(
    "path, doc",
    [
        ("DeviceMode.duplex", "Tamsic-generated element of base type spoolss_DeviceModeDuplex"),
        ("JobInfo4.secdesc", "Tamsic-generated element of base type spoolss_security_descriptor"),
        ("SetPortInfoContainer.info", "Tamsic-generated element of base type spoolss_SetPortInfo"),
        ("PrinterInfo0.last_error", "Tamsic-generated element of base type WERROR"),
        ("GetCorePrinterDrivers.result", "Tamsic-generated element of type HRESULT"),
        ("OpenPrinterEx.opnum", "spoolss.OpenPrinterEx.opnum() -> 69 (0x45) "),
        ("DeviceMode.__ndr_pack__", "S.ndr_pack(object) -> blob\nNDR pack"),
        ("spoolss.DeletePrinter", "S.DeletePrinter(handle) -> None"),
        ("spoolss.ClosePrinter", "S.ClosePrinter(handle) -> handle"),
        ("spoolss.AddJob", "S.AddJob(handle, level, buffer) -> (buffer, needed)"),
    ],
)
def test_doc_strings(path, doc):
    owner, name = path.split(".")
    assert getattr(getattr(spoolss, owner), name).__doc__ == doc


def test_ndr_methods_are_plain_method_descriptors():
    names = [
        *("__ndr_pack__", "__ndr_unpack__", "__ndr_print__", "__ndr_pack_in__", "__ndr_pack_out__"),
        *("__ndr_unpack_in__", "__ndr_unpack_out__", "__ndr_print_in__", "__ndr_print_out__"),
    ]
    found = [vars(t)[name] for t in TYPES + SHARED for name in names if name in vars(t)]
    assert len(found) == 3 * (67 + 8) + 6 * 78
    assert {type(method) for method in found} == {types.MethodDescriptorType}


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda: spoolss.DeviceMode().__ndr_pack__(1),
            "DeviceMode.__ndr_pack__() takes no arguments (1 given)",
        ),
        (
            lambda: security.sid().__ndr_print__(x=1),
            "sid.__ndr_print__() takes no keyword arguments",
        ),
        (
            lambda: spoolss.EnumJobs().__ndr_print_out__(0),
            "EnumJobs.__ndr_print_out__() takes no arguments (1 given)",
        ),
        (
            lambda: spoolss.DeviceMode().__ndr_unpack__(),
            "__ndr_unpack__() missing required argument 'data_blob' (pos 1)",
        ),
        (
            lambda: spoolss.DeviceMode().__ndr_unpack__(b"", strict=1),
            "'strict' is an invalid keyword argument for __ndr_unpack__()",
        ),
        (
            lambda: spoolss.EnumJobs().__ndr_pack_in__(0, 0, 0),
            "__ndr_pack_in__() takes at most 2 arguments (3 given)",
        ),
        (
            lambda: spoolss.EnumJobs().__ndr_unpack_out__(data=b""),
            "__ndr_unpack_out__() missing required argument 'data_blob' (pos 1)",
        ),
    ],
)
def test_a_wrong_call_of_an_ndr_method_is_refused_as_python_refuses_it(call, message):
    with pytest.raises(TypeError) as refused:
        call()
    assert str(refused.value) == message


# The functions of a row, called as C would: with the interpreter's lock held.
STUB = ctypes.PYFUNCTYPE(ctypes.c_bool, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
PACKER = ctypes.PYFUNCTYPE(ctypes.c_bool, ctypes.py_object, ctypes.py_object, ctypes.c_void_p)
UNPACKER = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)


class Row(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("doc", ctypes.c_char_p),
        ("stub", STUB),
        ("pack_in", PACKER),
        ("unpack_out", UNPACKER),
        ("opnum", ctypes.c_uint32),
        ("table", ctypes.c_void_p),
    ]


def method_table():
    return (Row * 79).in_dll(ctypes.CDLL(spoolss.__file__), "py_ndr_spoolss_methods")


def first_field(wrapper):
    """What a wrapper or a connection holds right after the object's header: its block, its channel."""
    return ctypes.c_void_p.from_address(id(wrapper) + object.__basicsize__).value


def test_method_table():
    *rows, end = method_table()
    assert not any(bytes(end))
    assert [(row.opnum, row.name.decode()) for row in rows] == sorted(
        (call.opnum(), call.__name__) for call in CALLS
    )
    methods = [name for name in vars(spoolss.spoolss) if not name.startswith("__")]
    assert methods == [row.name.decode() for row in rows]


def test_a_row_is_called_from_c_as_the_glue_calls_it(connection, no_leak):
    row = next(row for row in method_table() if row.name == b"OpenPrinter")
    call = spoolss.OpenPrinter()
    record, no_keywords = first_field(call), ctypes.py_object()
    with pytest.raises(TypeError, match="for 'py_devmode_ctr' of type 'spoolss.DeviceMode'"):
        row.pack_in(("Front desk", None, spoolss.DeviceMode(), 0), no_keywords, record)
    assert call.in_printername == "Front desk"
    with pytest.raises(TypeError, match="missing required argument 'access_mask'"):
        row.pack_in(("Front desk", None, spoolss.DevmodeContainer()), no_keywords, record)
    other = spoolss.ClosePrinter()
    for wrong in first_field(other), None:
        with pytest.raises(TypeError, match="expected a request record of spoolss_OpenPrinter"):
            row.pack_in(("Front desk", None, spoolss.DevmodeContainer(), 0), no_keywords, wrong)

    arguments = {"devmode_ctr": spoolss.DevmodeContainer(), "access_mask": 8}
    assert row.pack_in(("Front desk", None), arguments, record)
    assert (call.in_printername, call.in_access_mask) == ("Front desk", 8)
    with pytest.raises(TypeError, match="not a connection to the interface of spoolss_OpenPrinter"):
        row.stub(None, None, record)
    assert row.stub(first_field(connection), None, record)
    assert row.unpack_out(record).uuid.time_low == 1
    call.result = 5
    with pytest.raises(morvo.WERRORError) as status:
        row.unpack_out(record)
    assert status.value.args == (5, "ERROR_ACCESS_DENIED")


def test_a_row_packs_bytes_into_a_record_that_python_can_read():
    row = next(row for row in method_table() if row.name == b"WritePrinter")
    page = bytes(range(256)) * 40
    packed, assigned = spoolss.WritePrinter(), spoolss.WritePrinter()
    assert row.pack_in((misc.policy_handle(), page, len(page)), ctypes.py_object(), first_field(packed))
    assigned.in_data, assigned.in__data_size = page, len(page)
    assert packed.in_data == page
    assert packed.__ndr_pack_in__() == assigned.__ndr_pack_in__()


def test_only_two_symbols_are_exported():
    symbols = subprocess.check_output(["nm", "-Dj", "--defined-only", spoolss.__file__], text=True)
    assert symbols.split() == ["PyInit_spoolss", "py_ndr_spoolss_methods"]


@pytest.mark.parametrize(
    "sabotage, error",
    [
        ("import sys; sys.modules['morvo.dcerpc.winreg'] = None", "ModuleNotFoundError"),
        ("from morvo.dcerpc import misc; del misc.GUID", "AttributeError"),
        ("import gavroc; gavroc.BaseObject = int", "ImportError"),
    ],
)
def test_import_fails_cleanly(sabotage, error):
    command = [sys.executable, "-c", sabotage + "; import spoolss"]
    done = subprocess.run(command, capture_output=True, text=True)
    assert done.returncode == 1 and done.stderr.splitlines()[-1].startswith(error)


@pytest.mark.release_only
def test_a_cxx_exception_of_an_unknown_kind_is_a_system_error():
    program = ROOT / "build/release/unknown_exceptions"
    shown = subprocess.run([program], capture_output=True, text=True, timeout=60, check=True)
    assert shown.stdout.splitlines() == [
        *("int SystemError", "logic_error SystemError", "bad_alloc MemoryError"),
        "pthread_exit stays",
    ]


def run_with_extra_types(code):
    """What `code` prints in an interpreter with the module of tests/extra_types.cpp."""
    program = ROOT / "build/release/extra_types"
    return subprocess.run(
        [program, "-c", code], capture_output=True, text=True, timeout=60, check=True
    ).stdout.splitlines()


@pytest.mark.release_only
def test_no_count_of_types_limits_their_methods():
    shown = run_with_extra_types(
        """if True:
        from extra_types import pairs
        for number, pair in enumerate(pairs):
            record, copy = pair(), pair()
            record.number = number
            copy.__ndr_unpack__(record.__ndr_pack__())
            assert copy.number == number
        print(len(pairs), pairs[-1]().__ndr_print__().splitlines()[0])
        try:
            pairs[0].__ndr_pack__(pairs[-1]())
        except TypeError as refused:
            print(refused)
        """
    )
    assert shown == [
        "1000 Pair: struct Pair",
        "descriptor '__ndr_pack__' for 'extra_types.Pair0' objects"
        " doesn't apply to a 'extra_types.Pair999' object",
    ]


@pytest.mark.release_only
def test_a_public_union_has_its_ndr_methods_beside_its_class_methods():
    shown = run_with_extra_types(
        """if True:
        import types
        from extra_types import Choice
        kinds = types.MethodDescriptorType, types.ClassMethodDescriptorType
        print(*(name for name, value in vars(Choice).items() if isinstance(value, kinds)))
        """
    )
    assert shown == ["__ndr_pack__ __ndr_unpack__ __ndr_print__ __import__ __export__"]
