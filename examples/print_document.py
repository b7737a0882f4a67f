#!/usr/bin/env python3
"""Lists a server's printers, prints a document of three pages, and shows the queue.

    print_document.py 'ncacn_ip_tcp:printhost' --user ada --domain OFFICE --printer 'Front desk'

Without a binding it starts the print server of the tests on loopback, and talks to that.
"""

import argparse
import getpass
import socket
import sys
from pathlib import Path

import morvo
import spoolss
from morvo.credentials import Credentials

ERROR_INSUFFICIENT_BUFFER = 122
PAGES = [f"Page {number} of 3\r\n\f".encode() for number in (1, 2, 3)]


def enumerate_all(method, *arguments):
    """A failing status raises and so drops `needed`: the buffer is doubled until it is enough."""
    size = 128
    while True:
        try:
            _, info, _ = method(*arguments, bytes(size), size)
            return info or []
        except morvo.WERRORError as error:
            if error.args[0] != ERROR_INSUFFICIENT_BUFFER or size >= 16 << 20:
                raise
            size *= 2


def open_printer(connection, name):
    client = spoolss.UserLevel1()
    client.size = 28
    client.client = socket.gethostname()
    client.major = spoolss.SPOOLSS_MAJOR_VERSION_2008_VISTA
    client.processor = spoolss.PROCESSOR_ARCHITECTURE_AMD64

    # A call needs no function record; this one is made to be shown.
    request = spoolss.OpenPrinterEx()
    request.in_printername = name
    request.in_datatype = "RAW"
    request.in_access_mask = spoolss.PRINTER_ACCESS_USE
    request.in_userlevel_ctr.level = 1  # the switch comes before its union
    request.in_userlevel_ctr.user_info = client
    print(request.__ndr_print_in__())
    return connection.OpenPrinterEx(
        request.in_printername,
        request.in_datatype,
        request.in_devmode_ctr,
        request.in_access_mask,
        request.in_userlevel_ctr,
    )


def print_pages(connection, handle, title, pages):
    document = spoolss.DocumentInfoCtr()
    document.level = 1
    document.info = spoolss.DocumentInfo1()
    document.info.document_name = title
    document.info.datatype = "RAW"

    job_id = connection.StartDocPrinter(handle, document)
    try:
        for page in pages:
            connection.StartPagePrinter(handle)
            while page:
                written = connection.WritePrinter(handle, page, len(page))
                if not written:
                    raise RuntimeError("the printer takes no more data")
                page = page[written:]
            connection.EndPagePrinter(handle)
    except RuntimeError:
        connection.AbortPrinter(handle)
        raise
    connection.EndDocPrinter(handle)
    return job_id


def run(binding, credentials=None, printer=None):
    connection = spoolss.spoolss(binding, credentials=credentials)
    printers = enumerate_all(connection.EnumPrinters, spoolss.PRINTER_ENUM_LOCAL, None, 2)
    print("Printers:")
    for info in printers:
        print(f"    {info.printername!r} on {info.portname!r}, {info.cjobs} jobs")
    print()
    if not printer and not printers:
        sys.exit("There is no printer to print on.")

    handle = open_printer(connection, printer or printers[0].printername)
    try:
        print("Printed job", print_pages(connection, handle, "Quarterly report", PAGES))
        print("Queue:")
        for job in enumerate_all(connection.EnumJobs, handle, 0, 100, 1):
            print(f"    job {job.job_id}: {job.document_name!r}, {job.total_pages} pages")
    finally:
        connection.ClosePrinter(handle)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("binding", nargs="?")
    parser.add_argument("--printer", help="the first one, unless given")
    parser.add_argument("--user", help="log in, asking for the password")
    parser.add_argument("--domain")
    options = parser.parse_args()

    if options.binding:
        credentials = options.user and Credentials(options.user, getpass.getpass(), options.domain)
        run(options.binding, credentials, options.printer)
        return

    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
    import loopback

    with loopback.Server(loopback.Spooler()) as server:
        run(server.binding, printer=options.printer)


if __name__ == "__main__":
    main()
