#!/usr/bin/python3
"""Stand-in llama.cpp servers for bench/bounds, on 127.0.0.1, in one process.

Usage: bounds_servers.py FIXTURES CAP_BYTES BIG_BYTES KIND:COUNT...

Starts COUNT servers of each KIND, each on a free port of its own, and prints
one line per KIND: the ports, separated by blanks. Runs until it is stopped.

Every kind answers /props with a small props object and /models with a
router's list of the models a, m00 .. m63 (all loaded), and /requests with
the number of requests that all of them answered before, apart from
/requests. Otherwise:

  endless   every other path: HTTP/1.1 200 without Content-Length, "[" and
            then blanks, as fast as it can, until the client goes or
            CAP_BYTES are sent (so a run that keeps everything stays finite);
  big       /metrics...: BIG_BYTES of exposition text; every other path a
            JSON array ("[", blanks, "]") of BIG_BYTES, each with its
            Content-Length;
  router    /slots...: as endless; /metrics...: as big;
  idle      /slots: FIXTURES/slots-idle.json; /metrics: a few counters.
"""
import http.server
import json
import socketserver
import sys
import threading

MIB = 1024 * 1024
fixtures, cap, big = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

with open(fixtures + "/slots-idle.json", "rb") as f:
    IDLE_SLOTS = f.read()
PROPS = json.dumps({"build_info": "b1-stand-in", "is_sleeping": False, "total_slots": 4,
                    "endpoint_metrics": False}).encode()
MODELS = json.dumps({"data": [{"id": m, "object": "model", "status": {"value": "loaded"}}
                              for m in ["a"] + ["m%02d" % i for i in range(64)]]}).encode()
IDLE_METRICS = b"llamacpp:requests_processing 0\nllamacpp:requests_deferred 0\n"
BIG_JSON = b"[" + b" " * (big - 2) + b"]"
_line = b"# " + b"x" * 97 + b"\n"
BIG_METRICS = (_line * (big // len(_line) + 1))[:big - 1] + b"\n"
BLANKS = memoryview(b" " * MIB)
requests = 0
counting = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    kind = "idle"

    def answer(self, body, kind="application/json"):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def endless(self):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        sent = 0
        try:
            self.connection.sendall(b"[")
            while sent < cap:
                self.connection.sendall(BLANKS[:min(MIB, cap - sent)])
                sent += MIB
        except OSError:
            pass

    def do_GET(self):
        global requests
        path = self.path.split("?", 1)[0]
        if path == "/requests":
            self.answer(str(requests).encode(), "text/plain")
            return
        with counting:
            requests += 1
        if path == "/props":
            self.answer(PROPS)
        elif path == "/models":
            self.answer(MODELS)
        elif self.kind == "idle":
            self.answer(IDLE_METRICS if path == "/metrics" else IDLE_SLOTS,
                        "text/plain" if path == "/metrics" else "application/json")
        elif path == "/metrics" and self.kind in ("big", "router"):
            self.answer(BIG_METRICS, "text/plain")
        elif self.kind == "big":
            self.answer(BIG_JSON)
        else:
            self.endless()

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    # A router source opens up to 256 connections to one port at once.
    request_queue_size = 1024

    def handle_error(self, request, client_address):
        pass  # a client that hangs up early (at its time limit) is expected


lines = []
for entry in sys.argv[4:]:
    kind, count = entry.split(":")
    handler = type("Handler_" + kind, (Handler,), {"kind": kind})
    ports = []
    for _ in range(int(count)):
        server = Server(("127.0.0.1", 0), handler)
        ports.append(str(server.server_address[1]))
        threading.Thread(target=server.serve_forever, daemon=True).start()
    lines.append(" ".join(ports))
print("\n".join(lines), flush=True)
threading.Event().wait()
