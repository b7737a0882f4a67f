"""The types of registry values, REG_NONE to REG_QWORD, which printer data shares."""

from morvo import _morvo

__all__ = [name for name in vars(_morvo) if name.startswith("REG_")]
globals().update({name: getattr(_morvo, name) for name in __all__})
