#!/usr/bin/env python3
"""A delaying TCP relay on 127.0.0.1: every connection it accepts is joined to
a new connection to the target, and every chunk of bytes is passed on a fixed
delay after it arrived, in each direction. With a delay of 20 ms one round
trip through the relay costs 40 ms.

The relay forwards bytes as they come: each chunk it reads is written on its
own, in the order read, when its time is due. It never merges, splits or
reorders chunks and never looks inside them, so TLS passes through untouched.
A new connection's first bytes are also held for one round trip, as the TCP
handshake over such a path would hold them, so that a connection costs what
it would cost on a real network.

Use it in a program (Relay(...).start(), .accepted, .stop()) or on its own:
  relay.py --target 127.0.0.1:PORT [--port 0] [--delay-ms 20] [--lifetime 600]
It prints "relay listening on 127.0.0.1:PORT" and stops by itself after the
lifetime.
"""
import argparse
import collections
import socket
import sys
import threading
import time

CHUNK = 65536


class _Pipe:
    """One direction of one connection: read chunks, write each when due."""

    def __init__(self, src, dst, delay, not_before, on_done):
        self.src, self.dst = src, dst
        self.delay = delay
        self.not_before = not_before
        self.queue = collections.deque()
        self.ready = threading.Condition()
        self.on_done = on_done

    def start(self):
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._write, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.src.recv(CHUNK)
            except OSError:
                data = b""
            due = max(time.monotonic(), self.not_before) + self.delay
            with self.ready:
                self.queue.append((due, data))  # b"" marks the end
                self.ready.notify()
            if not data:
                return

    def _write(self):
        try:
            while True:
                with self.ready:
                    while not self.queue:
                        self.ready.wait()
                    due, data = self.queue.popleft()
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                if not data:
                    self.dst.shutdown(socket.SHUT_WR)
                    return
                self.dst.sendall(data)
        except OSError:
            pass
        finally:
            self.on_done()


class Relay:
    def __init__(self, target_port, delay_s, port=0, lifetime_s=600.0):
        self.target = ("127.0.0.1", target_port)
        self.delay = delay_s
        self.lifetime = lifetime_s
        self.accepted = 0  # every TCP connection a client opened through the relay
        self.server = socket.create_server(("127.0.0.1", port), backlog=64)
        self.port = self.server.getsockname()[1]
        self._stop = threading.Event()

    def start(self):
        threading.Thread(target=self._serve, daemon=True).start()
        timer = threading.Timer(self.lifetime, self.stop)
        timer.daemon = True
        timer.start()
        return self

    def stop(self):
        self._stop.set()
        try:
            self.server.close()
        except OSError:
            pass

    def _serve(self):
        while not self._stop.is_set():
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            self.accepted += 1
            threading.Thread(target=self._join, args=(client,), daemon=True).start()

    def _join(self, client):
        # The handshake's round trip: the first bytes may go on only after it.
        opened = time.monotonic() + 2 * self.delay
        try:
            upstream = socket.create_connection(self.target)
        except OSError:
            client.close()
            return
        for s in (client, upstream):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        left = [2]
        lock = threading.Lock()

        def done():
            with lock:
                left[0] -= 1
                if left[0]:
                    return
            client.close()
            upstream.close()

        _Pipe(client, upstream, self.delay, opened, done).start()
        _Pipe(upstream, client, self.delay, 0.0, done).start()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--target", required=True, help="127.0.0.1:PORT to forward to")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--delay-ms", type=float, default=20.0, help="delay in each direction")
    ap.add_argument("--lifetime", type=float, default=600.0, help="seconds before the relay stops by itself")
    a = ap.parse_args()
    relay = Relay(int(a.target.rsplit(":", 1)[1]), a.delay_ms / 1000.0, a.port, a.lifetime).start()
    print("relay listening on 127.0.0.1:%d" % relay.port, flush=True)
    relay._stop.wait(a.lifetime + 1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
