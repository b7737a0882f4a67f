"""A print server that keeps its jobs in memory, built on the module's own function records."""

import dataclasses
import itertools

import spoolss
from morvo.dcerpc import misc

from loopback.dcerpc import Fault

CALLS = {call.opnum(): call for call in vars(spoolss).values() if hasattr(call, "opnum")}

INSUFFICIENT_BUFFER, INVALID_LEVEL, INVALID_PRINTER_NAME, BAD_STUB_DATA = 122, 124, 1801, 1783
NO_STARTDOC = 3003
UNKNOWN_OPERATION, UNKNOWN_HANDLE = 0x1C010002, 0x1C00001A


class Refusal(Exception):
    """Carries the status of a call that fails."""


@dataclasses.dataclass
class Job:
    id: int
    printer: str
    name: str
    pages: int = 0
    data: bytearray = dataclasses.field(default_factory=bytearray)


@dataclasses.dataclass
class Opened:
    printer: str
    job: Job | None = None


def make(record_type, **members):
    record = record_type()
    for name, value in members.items():
        setattr(record, name, value)
    return record


class Spooler:
    """A handler for Server. Each method fills in the reply of the operation of its name."""

    def __init__(self, printers=("Front desk", "Büro 2"), bigendian=False):
        self.printers, self.bigendian = printers, bigendian
        self.jobs, self.opened, self.numbers = [], {}, itertools.count(1)

    def __call__(self, opnum, stub):
        call = CALLS[opnum]()
        operation = getattr(self, type(call).__name__, None)
        if not operation:
            raise Fault(UNKNOWN_OPERATION)
        try:
            call.__ndr_unpack_in__(stub)
        except RuntimeError:
            raise Fault(BAD_STUB_DATA) from None
        try:
            operation(call)
        except Refusal as refusal:
            (call.result,) = refusal.args
        return call.__ndr_pack_out__(bigendian=self.bigendian)

    def handle(self, call):
        if call.in_handle.uuid.time_low not in self.opened:
            raise Fault(UNKNOWN_HANDLE)
        return self.opened[call.in_handle.uuid.time_low]

    def job(self, call):
        if not self.handle(call).job:
            raise Refusal(NO_STARTDOC)
        return self.handle(call).job

    def answer(self, call, level, records):
        if call.in_level != level:
            raise Refusal(INVALID_LEVEL)
        call.out_needed = sum(len(record.__ndr_pack__()) for record in records)
        if call.out_needed > call.in_offered:
            raise Refusal(INSUFFICIENT_BUFFER)
        if call.in_buffer is not None:
            call.out_count, call.out_info = len(records), records

    def EnumPrinters(self, call):
        printers = [
            make(
                spoolss.PrinterInfo2,
                printername=name,
                portname="LPT1:",
                drivername="Generic / Text Only",
                cjobs=sum(job.printer == name for job in self.jobs),
            )
            for name in self.printers
        ]
        self.answer(call, 2, printers)

    def OpenPrinter(self, call):
        name = (call.in_printername or "").rpartition("\\")[2]
        if name not in self.printers:
            raise Refusal(INVALID_PRINTER_NAME)
        number = next(self.numbers)
        self.opened[number] = Opened(name)
        call.out_handle.uuid = make(misc.GUID, time_low=number)

    OpenPrinterEx = OpenPrinter

    def ClosePrinter(self, call):
        self.handle(call)
        del self.opened[call.in_handle.uuid.time_low]

    def StartDocPrinter(self, call):
        opened = self.handle(call)
        opened.job = Job(next(self.numbers), opened.printer, call.in_info_ctr.info.document_name)
        self.jobs.append(opened.job)
        call.out_job_id = opened.job.id

    def StartPagePrinter(self, call):
        self.job(call)

    def WritePrinter(self, call):
        self.job(call).data += call.in_data
        call.out_num_written = len(call.in_data)

    def EndPagePrinter(self, call):
        self.job(call).pages += 1

    def EndDocPrinter(self, call):
        self.job(call)
        self.handle(call).job = None

    def AbortPrinter(self, call):
        self.jobs.remove(self.job(call))
        self.handle(call).job = None

    def EnumJobs(self, call):
        queue = [job for job in self.jobs if job.printer == self.handle(call).printer]
        jobs = [
            make(
                spoolss.JobInfo1,
                job_id=job.id,
                printer_name=job.printer,
                document_name=job.name,
                position=position,
                total_pages=job.pages,
            )
            for position, job in enumerate(queue, 1)
        ]
        self.answer(call, 1, jobs[call.in_firstjob :][: call.in_numjobs])
