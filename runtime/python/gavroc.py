"""The allocator in which every record lives, and the base of the objects that show its blocks."""

from morvo._morvo import BaseObject, GenericObject, bytes_requested, live_blocks

__all__ = ["BaseObject", "GenericObject", "bytes_requested", "live_blocks"]
