#!/usr/bin/env python3
"""A relay between Wayland clients and a compositor that goes quiet on cue.

Usage: mute_proxy.py LISTEN TARGET (--after-seconds S | --after-bytes N)

Listens on the Unix socket LISTEN and relays each client that connects to the socket TARGET,
both ways, descriptors included (shared memory, keymaps). Once the trigger has passed -- S
seconds after the client connected, or N bytes of the compositor's messages relayed to it --
the compositor's messages to that client are read and dropped: the compositor still sees a
client that reads, while the client hears nothing more. The client's requests still reach the
compositor. Prints "ready" once it listens; SIGTERM ends it and removes LISTEN.
"""
import argparse
import array
import os
import selectors
import signal
import socket
import sys
import time

CHUNK = 4096
MOST_FDS = 28  # what libwayland sends at the most with one message


def receive(sock):
    fds = array.array("i")
    data, ancillary, _, _ = sock.recvmsg(CHUNK, socket.CMSG_SPACE(MOST_FDS * fds.itemsize))
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
            fds.frombytes(payload[: len(payload) - len(payload) % fds.itemsize])
    return data, list(fds)


def send(sock, data, fds):
    ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", fds))] if fds else []
    sock.setblocking(True)
    try:
        sent = sock.sendmsg([data], ancillary)
        if sent < len(data):
            sock.sendall(data[sent:])
    finally:
        sock.setblocking(False)
        for fd in fds:
            os.close(fd)


class Pair:
    def __init__(self, client, server, args):
        self.client, self.server = client, server
        self.started = time.monotonic()
        self.after_seconds, self.after_bytes = args.after_seconds, args.after_bytes
        self.relayed = 0  # bytes of the compositor's messages passed on
        self.closed = False

    def muted(self):
        return self.after_seconds is not None and time.monotonic() - self.started >= self.after_seconds

    def from_server(self, data, fds):
        if self.after_bytes is not None:
            data = data[: max(self.after_bytes - self.relayed, 0)]
            if not data:
                fds, dropped = [], fds
                for fd in dropped:
                    os.close(fd)
        elif self.muted():
            for fd in fds:
                os.close(fd)
            return
        if data:
            self.relayed += len(data)
            send(self.client, data, fds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("listen")
    parser.add_argument("target")
    parser.add_argument("--after-seconds", type=float)
    parser.add_argument("--after-bytes", type=int)
    args = parser.parse_args()
    if (args.after_seconds is None) == (args.after_bytes is None):
        parser.error("give one trigger")

    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(args.listen)
    listener.listen()
    listener.setblocking(False)

    def end(*_):
        os.unlink(args.listen)
        sys.exit(0)

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ, None)
    print("ready", flush=True)
    while True:
        for key, _ in selector.select():
            if key.data is None:
                client, _ = listener.accept()
                server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                server.connect(args.target)
                client.setblocking(False)
                server.setblocking(False)
                pair = Pair(client, server, args)
                selector.register(client, selectors.EVENT_READ, (pair, "client"))
                selector.register(server, selectors.EVENT_READ, (pair, "server"))
                continue
            pair, side = key.data
            if pair.closed:
                continue
            try:
                data, fds = receive(key.fileobj)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data, fds = b"", []
            if not data:
                # One side hung up: so does the relay, to the other.
                pair.closed = True
                for sock in (pair.client, pair.server):
                    selector.unregister(sock)
                    sock.close()
                continue
            try:
                if side == "client":
                    send(pair.server, data, fds)
                else:
                    pair.from_server(data, fds)
            except OSError:
                pass


if __name__ == "__main__":
    main()
