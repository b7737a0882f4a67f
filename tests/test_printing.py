"""The main job, from end to end."""

import random
import subprocess
import sys

import print_document
from loopback import witness
from support import ROOT, open_printer


def test_the_example_prints_and_tshark_agrees(server, spooler):
    command = [sys.executable, ROOT / "examples/print_document.py", server.binding]
    shown = subprocess.check_output(command, encoding="utf-8")
    assert "'Büro 2' on 'LPT1:'" in shown and "job 2: 'Quarterly report', 3 pages" in shown
    assert (spooler.jobs[0].data, spooler.opened) == (b"".join(print_document.PAGES), {})

    seen = witness.dissect(server)
    packets = seen.split("\nFrame ")
    for operation, text in [
        ("EnumPrinters", "Printer name: Front desk"),
        ("OpenPrinterEx", "Printer name: Front desk"),
        ("StartDocPrinter", "Document name: Quarterly report"),
        ("EnumJobs", "Document name: Quarterly report"),
        ("EnumJobs", "Job ID: 2"),
    ]:
        assert any(f"Operation: {operation} (" in packet and text in packet for packet in packets)


def test_a_large_document_arrives_intact(connection, spooler):
    data = random.Random(2).randbytes(5_000_003)
    chunks = [data[at : at + 700_001] for at in range(0, len(data), 700_001)]
    print_document.print_pages(connection, open_printer(connection), "Atlas", chunks)
    assert spooler.jobs[0].data == data
