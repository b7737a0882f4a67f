"""Identifiers and context handles."""

from morvo._morvo import GUID, ndr_syntax_id, policy_handle

__all__ = ["GUID", "ndr_syntax_id", "policy_handle"]
