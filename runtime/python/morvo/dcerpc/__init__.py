"""The records and the connection base that DCE/RPC interfaces share."""
