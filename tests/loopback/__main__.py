"""Serves the print server of the tests on loopback until Ctrl-C.

    PYTHONPATH=build/python:tests python3 -m loopback [port]
"""

import sys
import threading

from loopback import Server, Spooler

port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
with Server(Spooler(), port=port) as server:
    print(f"Serving {', '.join(map(repr, server.handler.printers))} at {server.binding}", flush=True)
    print("Ctrl-C stops it.", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
