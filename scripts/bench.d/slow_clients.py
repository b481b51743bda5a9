#!/usr/bin/env python3
"""Other clients' latency while many slow clients hold connections open.

Opens N connections that drip a request head one byte every few seconds,
then times M ordinary requests (each on its own connection) and prints the
counts and percentiles. Usage: slow_clients.py HOST PORT PATH TOKEN [N] [M]
"""
import socket
import sys
import threading
import time

host, port, path, token = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
slow_count = int(sys.argv[5]) if len(sys.argv) > 5 else 300
requests = int(sys.argv[6]) if len(sys.argv) > 6 else 100
drip_every = 5.0
# A request not answered within this counts as failed (and at this time),
# which keeps a run bounded when the service is starved.
give_up = 2.0

stop = threading.Event()
slow = []
for _ in range(slow_count):
    s = socket.create_connection((host, port))
    s.sendall(b"GET /api/auth/profile HTTP/1.1\r\nHost: x\r\n")
    slow.append(s)
opened = len(slow)


def drip():
    while not stop.wait(drip_every):
        for s in list(slow):
            try:
                s.sendall(b"X")
            except OSError:
                slow.remove(s)


threading.Thread(target=drip, daemon=True).start()

request = ("GET %s HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\nConnection: close\r\n\r\n"
           % (path, token)).encode()
times, failures = [], 0
for _ in range(requests):
    start = time.monotonic()
    try:
        c = socket.create_connection((host, port), timeout=give_up)
        c.sendall(request)
        data = b""
        while time.monotonic() - start < give_up:
            chunk = c.recv(65536)
            if not chunk:
                break
            data += chunk
        c.close()
        if not data.startswith(b"HTTP/1.1 200") or time.monotonic() - start >= give_up:
            failures += 1
    except OSError:
        failures += 1
    times.append((time.monotonic() - start) * 1000)
stop.set()
still_open = len(slow)
for s in slow:
    s.close()

times.sort()
pct = lambda p: times[min(len(times) - 1, int(len(times) * p / 100))]
print("slow clients: %d opened, %d still open at the end; %d other requests, %d failed or over %.0f s" %
      (opened, still_open, requests, failures, give_up))
print("  other requests: p50 %.1f ms  p90 %.1f ms  p99 %.1f ms  max %.1f ms (goal: p99 under 100 ms) %s" %
      (pct(50), pct(90), pct(99), times[-1], "met" if pct(99) < 100 else "NOT MET"))
