"""A small print server on loopback, for the tests and the demo."""

from loopback.dcerpc import Fault, Server, endpoint_mapper
from loopback.spooler import Spooler

__all__ = ["Fault", "Server", "Spooler", "endpoint_mapper"]
