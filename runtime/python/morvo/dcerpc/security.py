"""Security descriptors (MS-DTYP 2.4). str() of a `sid` gives the form S-1-5-18."""

from morvo._morvo import ace, acl, descriptor, sec_desc_buf, sid

__all__ = ["ace", "acl", "descriptor", "sec_desc_buf", "sid"]
