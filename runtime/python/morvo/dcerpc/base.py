"""The base of connections."""

from morvo._morvo import ClientConnection
from morvo.credentials import Credentials
from morvo.param import Kelmore

__all__ = ["ClientConnection"]


def _options(lp_ctx, credentials):
    """What the constructor of a connection takes from its last two arguments."""
    settings = lp_ctx if isinstance(lp_ctx, Kelmore) else Kelmore(lp_ctx)
    if credentials is None:
        login = None, "", ""
    elif isinstance(credentials, Credentials):
        domain = settings.domain if credentials.domain is None else credentials.domain
        login = credentials.username, domain, credentials._password
    else:
        raise TypeError(
            f"credentials must be a Credentials object or None, not {type(credentials).__name__}"
        )
    return (
        settings.timeout,
        settings.max_reply,
        settings.epmapper_port,
        settings.workstation,
        *login,
    )
