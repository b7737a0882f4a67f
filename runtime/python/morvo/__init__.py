"""What the modules of DCE/RPC interfaces have in common."""


class WERRORError(RuntimeError):
    """The server performed the call and reports a failure. The arguments are (code, text)."""


class RPCError(RuntimeError):
    """A refused bind or login, a fault, or a breach of protocol. The arguments are (code, text)."""
