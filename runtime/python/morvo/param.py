"""The settings of a connection."""

import configparser
import os
import socket
import stat

from morvo.credentials import _text

# name: (type, least, most)
_NUMBERS = {
    "timeout": (float, 0.001, 1_000_000),
    "max_reply": (int, 1, 1 << 30),
    "epmapper_port": (int, 1, 65535),
}
# A configuration has a few lines. A larger file, or one that is not a file, is a mistake.
_LARGEST_FILE = 1 << 20


class Kelmore:
    """The defaults, overridden by the [global] section of the file at `path`, then by keywords.

    timeout        seconds for all of one call, and for all of connecting (60)
    max_reply      bytes of the largest reply (64 MiB)
    epmapper_port  where a binding without a port asks for it (135)
    domain         for credentials that name none ("")
    workstation    the name of this machine in a login (its host name)
    """

    __slots__ = (*_NUMBERS, "domain", "workstation")

    def __init__(self, path=None, **settings):
        self.timeout = 60
        self.max_reply = 64 << 20
        self.epmapper_port = 135
        self.domain = ""
        self.workstation = socket.gethostname().partition(".")[0].upper()
        if path is not None:
            self.load(path)
        for name, value in settings.items():
            setattr(self, name, value)

    def load(self, path):
        """Takes over the settings of a morvo.conf."""
        path = os.fsdecode(path)
        parser = configparser.ConfigParser(interpolation=None, default_section="global")
        try:
            parser.read_string(_read(path), source=path)
            if parser.sections():
                raise ValueError(
                    f"unknown section [{parser.sections()[0]}]; there is only [global]"
                )
            for name, value in parser.defaults().items():
                setattr(self, name, value)
        except (configparser.Error, ValueError) as error:
            raise ValueError(f"{path}: {error}") from None

    def __setattr__(self, name, value):
        if name not in Kelmore.__slots__:
            raise ValueError(f"unknown setting {name!r}; known are {', '.join(Kelmore.__slots__)}")
        super().__setattr__(name, _number(name, value) if name in _NUMBERS else _text(name, value))

    def __repr__(self):
        settings = (f"{name}={getattr(self, name)!r}" for name in Kelmore.__slots__)
        return f"Kelmore({', '.join(settings)})"


def _read(path):
    # Opening a device or a FIFO can have effects of its own, so such a path is never opened.
    _require_regular(os.stat(path))
    # Not blocking, and looked at again once open, as the path may name something else by now.
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    try:
        status = os.fstat(fd)
        _require_regular(status)
        data = b""
        if status.st_size <= _LARGEST_FILE:
            with open(fd, "rb", closefd=False) as file:
                data = file.read(_LARGEST_FILE + 1)  # a file may grow, or not know its size
        if status.st_size > _LARGEST_FILE or len(data) > _LARGEST_FILE:
            raise ValueError(f"larger than {_LARGEST_FILE} bytes")
    finally:
        os.close(fd)
    return data.decode("utf-8")


def _require_regular(status):
    if not stat.S_ISREG(status.st_mode):
        raise ValueError("not a regular file")


def _number(name, value):
    kind, least, most = _NUMBERS[name]
    try:
        number = kind(str(value))
        if least <= number <= most:
            return number
    except ValueError:
        pass
    raise ValueError(f"{name} must be a number from {least} to {most}, not {value!r}")
