"""Who a connection logs in as."""

_LONGEST = 256  # no server takes a longer name or password


def _text(name, value):
    # The value may be the password, so no message quotes it.
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    # A subclass may lie in __len__ or __iter__, and even in __str__; this copy cannot.
    value = str.__str__(value)
    if len(value) > _LONGEST or any(c == "\0" or "\ud800" <= c <= "\udfff" for c in value):
        raise ValueError(f"{name} must have at most {_LONGEST} characters, no NUL and no surrogate")
    return value


class Credentials:
    """A user name, a password and a domain; without a domain, that of the configuration is used.

    The object cannot be changed, and does not show or pickle its password.
    """

    __slots__ = ("_username", "_password", "_domain")

    def __init__(self, username, password, domain=None):
        self._username = _text("username", username)
        self._password = _text("password", password)
        self._domain = None if domain is None else _text("domain", domain)
        if not username:
            raise ValueError("username is empty; a connection without credentials is anonymous")

    @property
    def username(self):
        return self._username

    @property
    def domain(self):
        return self._domain

    def __repr__(self):
        return f"Credentials(username={self.username!r}, domain={self.domain!r})"

    def __getstate__(self):
        raise TypeError("credentials cannot be pickled or copied")
