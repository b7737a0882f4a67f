"""The base of connections."""

from morvo._morvo import ClientConnection
from morvo.credentials import Credentials, _text
from morvo.param import _NUMBERS, Kelmore, _number

__all__ = ["ClientConnection"]


def _options(lp_ctx, credentials):
    """What the constructor of a connection takes from its last two arguments."""
    settings = lp_ctx if isinstance(lp_ctx, Kelmore) else Kelmore(lp_ctx)
    if credentials is None:
        login = None, "", ""
    elif isinstance(credentials, Credentials):
        domain = settings.domain if credentials.domain is None else credentials.domain
        login = credentials.username, domain, credentials._password
        login = tuple(map(_text, ("username", "domain", "password"), login))
    else:
        raise TypeError(
            f"credentials must be a Credentials object or None, not {type(credentials).__name__}"
        )
    # Checked again, since a subclass or object.__setattr__ can pass by the setter.
    numbers = (_number(name, getattr(settings, name)) for name in _NUMBERS)
    return (*numbers, _text("workstation", settings.workstation), *login)
