"""A UDP relay on loopback that loses and delays datagrams, for network
matches through a worse link than loopback's (no netem here).

    with Relay(host_port, loss=0.1, delay_ms=100, seed=1) as relay:
        ... join 127.0.0.1:relay.port ...

Each client address gets a socket of its own towards 127.0.0.1:target_port,
so the host sees one peer per client, as it would without the relay. Loss
and delay apply to each datagram, each way; they may be changed while it
runs. bytes_to_host and bytes_from_host count what the clients and the host
sent (before any loss); delivered_* and dropped_* what became of it.
lose(to_host, n), when given, decides instead of the chance whether the
n-th datagram (from 0) that way is lost, to lose exactly the ones a test
means. Python standard library only."""

import heapq
import random
import selectors
import socket
import threading
import time

LOOPBACK = "127.0.0.1"


class Relay:
    def __init__(self, target_port, loss=0.0, delay_ms=0, seed=None, lose=None):
        self.target = (LOOPBACK, target_port)
        self.loss, self.delay_ms, self.lose = loss, delay_ms, lose
        self.count = {True: 0, False: 0}  # datagrams so far, to the host and from it
        self.random = random.Random(seed)
        self.bytes_to_host = self.bytes_from_host = 0
        self.delivered_to_host = self.delivered_from_host = 0
        self.dropped_to_host = self.dropped_from_host = 0
        self.clients = {}  # client address -> its socket towards the host
        self._listen = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._listen.bind((LOOPBACK, 0))
        self._listen.setblocking(False)
        self.port = self._listen.getsockname()[1]
        self._selector = selectors.DefaultSelector()
        self._selector.register(self._listen, selectors.EVENT_READ, None)
        self._due = []  # (time, order, socket, datagram, address)
        self._order = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name=f"relay:{self.port}", daemon=True)

    def start(self):
        self._thread.start()
        return self

    def close(self):
        self._stop.set()
        if self._thread.is_alive():
            self._thread.join(5)
        self._selector.close()
        for sock in [self._listen, *self.clients.values()]:
            sock.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.close()

    def _later(self, sock, datagram, address):
        """Queues the datagram, or loses it; True when it will go."""
        to_host = address == self.target
        n = self.count[to_host]
        self.count[to_host] += 1
        if (self.lose(to_host, n) if self.lose else self.loss and self.random.random() < self.loss):
            return False
        self._order += 1
        heapq.heappush(self._due, (time.monotonic() + self.delay_ms / 1000, self._order, sock, datagram, address))
        return True

    def _client_socket(self, address):
        sock = self.clients.get(address)
        if sock is None:
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((LOOPBACK, 0))
            sock.setblocking(False)
            self.clients[address] = sock
            self._selector.register(sock, selectors.EVENT_READ, address)
        return sock

    def _receive(self, sock, client):
        while True:
            try:
                datagram, sender = sock.recvfrom(65536)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:  # an ICMP error for an earlier send: nobody listens there now
                continue
            if client is None:  # from a client, to the host
                self.bytes_to_host += len(datagram)
                if self._later(self._client_socket(sender), datagram, self.target):
                    self.delivered_to_host += len(datagram)
                else:
                    self.dropped_to_host += len(datagram)
            elif sender == self.target:  # from the host, back to its client
                self.bytes_from_host += len(datagram)
                if self._later(self._listen, datagram, client):
                    self.delivered_from_host += len(datagram)
                else:
                    self.dropped_from_host += len(datagram)

    def _run(self):
        while not self._stop.is_set():
            now = time.monotonic()
            while self._due and self._due[0][0] <= now:
                _, _, sock, datagram, address = heapq.heappop(self._due)
                try:
                    sock.sendto(datagram, address)
                except OSError:
                    pass  # the other side is gone; UDP loses it
            wait = 0.05 if not self._due else min(0.05, max(0.0, self._due[0][0] - now))
            for key, _ in self._selector.select(wait):
                self._receive(key.fileobj, key.data)
