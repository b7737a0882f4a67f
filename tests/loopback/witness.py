"""Asks tshark what it sees in the traffic that servers have recorded."""

import collections
import os
import struct
import subprocess


def capture(servers):
    """The traffic as a pcap file of bare IP packets, one for each PDU."""
    packets = [struct.pack("<IHH8xII", 0xA1B2C3D4, 2, 4, 65535, 101)]
    sent = collections.Counter()
    for server in servers:
        for port, from_client, data in server.traffic:
            ends = (port, server.port) if from_client else (server.port, port)
            tcp = struct.pack(">HHIIBBH4x", *ends, sent[ends], sent[ends[::-1]], 0x50, 0x18, 65535)
            ip = struct.pack(">BxH4xBB2xII", 0x45, 40 + len(data), 64, 6, *[0x7F000001] * 2)
            sent[ends] += len(data)
            packet = ip + tcp + data
            packets.append(struct.pack("<4I", len(packets), 0, len(packet), len(packet)) + packet)
    return b"".join(packets)


def dissect(*servers, password=None):
    """Every field of every packet, as text."""
    command = ["tshark", "-n", "-V", "-r", "-"]
    command += [f"-dtcp.port=={server.port},dcerpc" for server in servers]
    if password:
        command.append(f"-ontlmssp.nt_password:{password}")
    environment = {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8"}
    done = subprocess.run(
        command, input=capture(servers), capture_output=True, check=True, env=environment
    )
    return done.stdout.decode()
