#!/usr/bin/env python3
"""Slow clients against a running server (not part of CI): N sockets that send a request one byte
a second and reconnect whenever the server closes them, held for S seconds, while the liveness
endpoint is asked every 100 ms on a connection of its own. Prints the liveness latencies and how
the server treated the slow sockets.

  tools/slow-clients.py --port HTTP_PORT [--clients 1000] [--seconds 60] [--live-port PORT]

The slow sockets go to --port (the server's plain HTTP listener) from --from (127.0.0.2: another
client address than the check's, as an attacker's would be); /live is asked on --live-port
(default the same port) over plain HTTP from 127.0.0.1.
"""
import argparse
import selectors
import socket
import statistics
import time

ap = argparse.ArgumentParser()
ap.add_argument("--port", type=int, required=True)
ap.add_argument("--live-port", type=int)
ap.add_argument("--clients", type=int, default=1000)
ap.add_argument("--seconds", type=float, default=60)
ap.add_argument("--from", dest="source", default="127.0.0.2")
args = ap.parse_args()
live_port = args.live_port or args.port
request = b"POST /rank_list HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"

sel = selectors.DefaultSelector()
state = {}  # socket -> bytes sent
connects = closed_by_server = 0


def open_one():
    global connects
    s = socket.socket()
    s.bind((args.source, 0))
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", args.port))
    except BlockingIOError:
        pass
    except OSError:
        s.close()
        return
    connects += 1
    state[s] = 0
    sel.register(s, selectors.EVENT_READ)


for _ in range(args.clients):
    open_one()

live_ms = []
failures = 0
start = time.monotonic()
next_byte = start
next_live = start
while time.monotonic() - start < args.seconds:
    now = time.monotonic()
    if now >= next_byte:  # one byte on every slow socket, once a second
        for s in list(state):
            try:
                s.send(request[state[s] % len(request):][:1])
                state[s] += 1
            except OSError:
                pass
        next_byte += 1.0
    if now >= next_live:
        t0 = time.monotonic()
        try:
            with socket.create_connection(("127.0.0.1", live_port), timeout=2) as c:
                c.sendall(b"GET /live HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                data = b""
                while b"\r\n\r\n" not in data or not data.endswith(b"}"):
                    chunk = c.recv(4096)
                    if not chunk:
                        break
                    data += chunk
            if data.startswith(b"HTTP/1.1 200"):
                live_ms.append((time.monotonic() - t0) * 1000)
            else:
                failures += 1
        except OSError:
            failures += 1
        next_live += 0.1
    for key, _ in sel.select(timeout=0.02):
        s = key.fileobj
        try:
            data = s.recv(4096)
        except OSError:
            data = b""
        if not data:  # the server let it go: the attacker comes straight back
            sel.unregister(s)
            state.pop(s, None)
            s.close()
            closed_by_server += 1
            open_one()

live_ms.sort()
q = lambda p: live_ms[min(len(live_ms) - 1, int(p / 100 * len(live_ms)))] if live_ms else None
print(f"slow sockets: {args.clients} kept open for {args.seconds:.0f} s ({connects} connects, "
      f"{closed_by_server} closed by the server)")
print(f"/live: {len(live_ms)} answers, {failures} failures; p50 {q(50):.2f} ms, p99 {q(99):.2f} ms, "
      f"max {live_ms[-1]:.2f} ms" if live_ms else f"/live: no answer, {failures} failures")
