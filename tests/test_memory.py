"""No sequence of Python statements reads freed memory, or one type's bytes as another's."""

import gc
import random

import gavroc
import pytest
import spoolss as s
from support import case_named, make, request_of

pytestmark = pytest.mark.usefixtures("no_leak")


def test_a_copy_holds_its_pointees():
    container = make(s.DevmodeContainer, devmode=make(s.DeviceMode, formname="A4"))
    call = make(s.OpenPrinter, in_devmode_ctr=container)
    files = [make(s.DriverFileInfo, file_name="a.dll")]
    driver = make(s.DriverInfo101, file_count=1, file_info=files)
    query = make(s.EnumPrinterDrivers, in_level=101, out_count=1, out_info=[driver])
    container.devmode = driver.file_info = files = None
    assert call.in_devmode_ctr.devmode.formname == "A4"
    assert query.out_info[0].file_info[0].file_name == "a.dll"


def test_what_was_decoded_outlives_its_function_record():
    case = case_named("EnumPrinters/level 2")
    call = request_of(case)
    call.__ndr_unpack_out__(bytes.fromhex(case["reply"]))
    printer = call.out_info[0]
    del call
    assert printer.printername == case["out"]["info"][0]["printername"]


def test_a_pointer_to_a_record_inside_another_gets_a_copy():
    job = s.JobInfo1()
    job.submitted.year = 1999
    container = make(s.TimeCtr, time=job.submitted)
    job.submitted, job = container.time, None
    assert container.time.year == 1999


def test_decoding_in_place_leaves_shared_pointees_alone():
    call, handle = s.ClosePrinter(), s.ClosePrinter().in_handle
    call.in_handle = handle
    call.__ndr_unpack_in__(b"\1" * 20)
    assert (handle.handle_type, call.in_handle.handle_type) == (0, 0x01010101)


def test_replaced_values_do_not_pile_up():
    a, b = make(s.JobInfo2, user_name="x"), s.JobInfo2()
    before = gavroc.live_blocks()
    for _ in range(100):
        a.user_name, a.submitted, b.submitted = "y", b.submitted, a.submitted
    assert gavroc.live_blocks() == before


def test_blocks_of_all_sizes_are_reused_without_overlap():
    rng, held = random.Random(4), []
    for _ in range(6):
        for _ in range(30_000):
            data = rng.randbytes(rng.randrange(300))
            held.append((make(s.OEM_DMEXTRA, Data=data), data))
        assert all(record.Data == data for record, data in held)
        rng.shuffle(held)
        del held[rng.choice([0, 100, 15_000]) :]


def test_the_class_of_a_wrapper_is_not_trusted():
    class Both(s.PrinterInfo6, s.DeviceMode):
        pass

    changed = type("One", (s.PrinterInfo6,), {})()
    changed.__class__ = Both
    for impostor in Both(), changed:
        for misuse in [
            lambda: impostor.copies,
            lambda: impostor.formname,
            lambda: setattr(impostor, "panningheight", 1),
            lambda: s.DeviceMode.__ndr_pack__(impostor),
            lambda: s.DeviceMode.__ndr_unpack__(impostor, s.DeviceMode().__ndr_pack__()),
            lambda: make(s.DevmodeContainer, devmode=impostor),
        ]:
            with pytest.raises(TypeError):
                misuse()


@pytest.mark.parametrize("base", [gavroc.BaseObject, gavroc.GenericObject, s.spoolss.__base__])
def test_there_are_no_empty_wrappers(base):
    for new in base, lambda: object.__new__(type("Subclass", (base,), {})):
        with pytest.raises(TypeError):
            new()


def test_a_finaliser_may_replace_the_list_that_is_being_read():
    container = make(s.UNIVERSAL_FONT_ID_ctr, count=50)
    container.fonts = [make(s.UNIVERSAL_FONT_ID, Index=7)] * 50
    armed = []

    def meddle(phase, info):
        if armed:
            container.fonts = []

    spare_lists = [[] for _ in range(200)]  # a list from the free list would start no collection
    threshold = gc.get_threshold()
    gc.callbacks.append(meddle)
    try:
        gc.set_threshold(1)
        armed.append(True)
        read = container.fonts, container.fonts
    finally:
        gc.set_threshold(*threshold)
        gc.callbacks.remove(meddle)
    del spare_lists
    assert container.fonts == [] and [font.Index for font in read[0]] == [7] * 50
