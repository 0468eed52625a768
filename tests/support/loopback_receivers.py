"""The receiving end of glowgrid's three network outputs on the loopback, for the tests'
and benchmarks' scripts: the protocols' ports bound on 127.0.0.1, and which datagram
opens or closes a frame."""
import socket

PORTS = {"ddp": 4048, "e131": 5568, "artnet": 6454}


def bind_receivers():
    """A UDP socket bound to 127.0.0.1 for each protocol, with room for a burst: {socket: protocol}."""
    sockets = {}
    for protocol, port in PORTS.items():
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
        s.bind(("127.0.0.1", port))
        sockets[s] = protocol
    return sockets


def opens_frame(protocol, data):
    """True for the datagram that opens a frame: E1.31's universe 1, Art-Net's universe 0."""
    if protocol == "e131":
        return len(data) > 114 and data[113] * 256 + data[114] == 1
    if protocol == "artnet":
        return len(data) > 15 and data[14] == 0 and data[15] == 0
    return False


def closes_frame(protocol, data):
    """True for the datagram that closes a frame: DDP's with the push flag."""
    return protocol == "ddp" and len(data) >= 10 and data[0] & 0x01
