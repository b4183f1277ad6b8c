#!/usr/bin/env python3
"""A loopback stand-in for the content web service, for tests and demos.

Listens on 127.0.0.1 (port 0: the system picks the ports) and prints one line

    READY <http_port> <probe_port>

then reads commands from standard input, one JSON object per line, and answers each with one
JSON line on standard output. The service exits when standard input ends (its parent went away),
when the parent process changes, on SIGTERM, or on the command {"cmd": "quit"}.

What it does:
  * answers every route of the service under /api/v4/venuesimulacrum with scenario answers
    (a small valid default for each route until a test sets one, see Routes);
  * serves files (archives, images) under /files/<name>;
  * records every request: method, target, headers and body;
  * injects faults per route: status with reason phrase, wrong content type, raw body, delay,
    hang until released, closed connection, truncated body, extra headers (e.g. a redirect);
  * with --tls, speaks HTTPS with a CA and certificates made for this run by the openssl command;
  * runs a TCP probe listener that accepts, refuses or hangs connections.

Routes below the base path, with the operation that calls each and its default answer (status
200, "application/json"); {id} is a decimal identifier, negative ones too:
  GET  /rooms                                   findAllRooms                    []
  POST /rooms                                   addRoom                         {}
  PUT  /rooms                                   updateRoom                      {}
  GET  /rooms/id/{id}                           getRoomById                     {}
  GET  /rooms/id/{id}/download                  downloadRoomData                {}
  GET  /headphoneEmulations                     findAllHeadphoneEmulations      []
  GET  /headphoneEmulations/id/{id}             getHeadphoneEmulationById       {}
  GET  /headphoneEmulations/id/{id}/download    downloadHeadphoneEmulationData  {}
  GET  /binauralprofiles                        findAllBinauralProfiles         []
  GET  /compensationsbundle                     findCompensationsBundle         []
  GET  /compensations                           findAllCompensations            []
  POST /user/login                              userLogin                       {}
  POST /user/logout                             userLogout                      {}
  GET  /user/loginstatus                        userLoginstatus                 {}
  POST /user/refresh                            userRefresh                     {}
  GET  /update/software                         getUpdate                       {}
  GET  /news                                    getNews                         {}
  GET  /status                                  statusMessage                   {}
  POST /track                                   trackEvent                      {}
A known route asked with another method answers 405, any other path 404 (both with a JSON
"message").

Commands (every reply carries "ok"; failures carry "error"):
  {"cmd": "info"}                      ports, origin, base path, TLS flag, CA file
  {"cmd": "reset"}                     answers, faults, runtime files and records back to the start
  {"cmd": "answer", <answer>}          the route's answer from now on
  {"cmd": "fault", <answer>, "times": n}  an answer that takes precedence n times (default: always)
  {"cmd": "clear_faults"}
  {"cmd": "file", "name": n, "path": p | "body": text | "body_base64": b64}
                                       serves bytes under /files/<n>; replies with the "url"
  {"cmd": "scenario", "path": folder}  loads a scenario folder (see load_scenario)
  {"cmd": "requests"}                  every request recorded so far
  {"cmd": "clear_requests"}
  {"cmd": "wait_requests", "count": n, "timeout": seconds}
                                       waits until n requests were recorded (or the time passed)
  {"cmd": "release"}                   lets every hanging request go on
  {"cmd": "probe", "mode": "accept" | "refuse" | "hang"}
  {"cmd": "certificate", "name": "default" | "other-name"}   (TLS only) certificate for new connections
  {"cmd": "sessions", "live": [token, ...]}
                                       answers the account routes as a service that keeps sessions
                                       and rotates their tokens, starting with these live tokens;
                                       without "live" it changes nothing; replies with the "live"
                                       tokens (null while the account routes answer as usual)
  {"cmd": "quit"}

Sessions (after "sessions", until "reset"): the account routes answer by the request's bearer
token ("Authorization: Bearer <token>"), ahead of set answers but after faults:
  POST /user/login        a new live token "live-<n>" (n counts from 1), user id 42
  POST /user/logout       the bearer's session ends
  GET  /user/loginstatus  {"status": 1} for a live bearer
  POST /user/refresh      a live bearer's session gets a new token "live-<n>" and the old one
                          ends, so that a second renewal with it is refused
A log-out, status check or renewal with any other bearer (none, or a token that ended) gets 401
with a JSON "message".

An <answer> names its route with "route" (relative to the base path, e.g. "/rooms") or "path"
(the full path, e.g. "/files/a.zip"), and "method" ("GET", "POST" or "*"; default "*"). Its other
keys, all optional:
  "status" (200), "reason" (the standard phrase), "content_type" ("application/json"; null or ""
  sends no Content-Type), "headers" ({name: value}), one body source of "json" (any JSON value),
  "body" (text), "body_base64" or "file" (a served file's name), "delay" (seconds before answering),
  "action": "hang" (wait for "release", then answer), "close" (close the connection without an
  answer), "truncate" (announce the whole body, send half of it, close), "endless" (no length:
  the body, then spaces for as long as the client reads) or "drip" (announce the whole body,
  send "drip_bytes" bytes (1) every "drip_interval" seconds (0.1); the body repeats for ever
  when "endless" is true).
Text bodies (and ".json" files) have "{origin}" replaced by this service's origin, so that links
can point back here.
"""

import argparse
import base64
import http.server
import json
import mimetypes
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

BASE_PATH = "/api/v4/venuesimulacrum"
ID = r"-?[0-9]+"

# Every route of the service: method, path pattern below the base path, default answer.
ROUTES = [
    ("GET", r"/rooms", []),
    ("POST", r"/rooms", {}),
    ("PUT", r"/rooms", {}),
    ("GET", r"/rooms/id/" + ID, {}),
    ("GET", r"/rooms/id/" + ID + r"/download", {}),
    ("GET", r"/headphoneEmulations", []),
    ("GET", r"/headphoneEmulations/id/" + ID, {}),
    ("GET", r"/headphoneEmulations/id/" + ID + r"/download", {}),
    ("GET", r"/binauralprofiles", []),
    ("GET", r"/compensationsbundle", []),
    ("GET", r"/compensations", []),
    ("POST", r"/user/login", {}),
    ("POST", r"/user/logout", {}),
    ("GET", r"/user/loginstatus", {}),
    ("POST", r"/user/refresh", {}),
    ("GET", r"/update/software", {}),
    ("GET", r"/news", {}),
    ("GET", r"/status", {}),
    ("POST", r"/track", {}),
]
COMPILED_ROUTES = [(method, re.compile(re.escape(BASE_PATH) + pattern + r"\Z"), default)
                   for method, pattern, default in ROUTES]

ANSWER_KEYS = {"cmd", "route", "path", "method", "status", "reason", "content_type", "headers", "json",
               "body", "body_base64", "file", "delay", "action", "times", "drip_bytes", "drip_interval",
               "endless"}


class CommandError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# TLS material

def make_tls_material(folder):
    """Makes a CA and two server certificates signed by it: "default" for 127.0.0.1 and localhost,
    "other-name" for a host name that is not this one. Returns {name: (certificate, key)} and the
    CA file."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Fake Content Service Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")

    certificates = {}
    for name, common_name, alt_names in (("default", "127.0.0.1", "IP:127.0.0.1,DNS:localhost"),
                                         ("other-name", "other-host.invalid", "DNS:other-host.invalid")):
        with open(os.path.join(folder, name + ".ext"), "w") as ext:
            ext.write("basicConstraints=CA:FALSE\n"
                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n"
                      "subjectAltName=" + alt_names + "\n")
        run("req", *curve, "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + common_name)
        run("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext")
        certificates[name] = (os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))

    return certificates, os.path.join(folder, "ca.pem")


# ---------------------------------------------------------------------------------------------
# Probe listener

class ProbeListener:
    """A TCP port that accepts, refuses (nothing listens) or hangs (the accept queue is full, so
    the system drops new connection attempts and the caller waits)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.listener = None
        self.fillers = []
        self.port = 0
        self.mode = None
        self.set_mode("accept")

    def _open(self, backlog):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.port))
        listener.listen(backlog)
        self.port = listener.getsockname()[1]
        return listener

    def _close(self):
        for filler in self.fillers:
            filler.close()
        self.fillers = []
        if self.listener is not None:
            try:
                self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept loop
            except OSError:
                pass
            self.listener.close()
            self.listener = None

    def _accept_loop(self, listener):
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return  # closed by a mode change
            connection.close()

    def set_mode(self, mode):
        if mode not in ("accept", "refuse", "hang"):
            raise CommandError("unknown probe mode: " + str(mode))
        with self.lock:
            if mode == self.mode:
                return
            self._close()
            if mode == "accept":
                self.listener = self._open(16)
                threading.Thread(target=self._accept_loop, args=(self.listener,), daemon=True).start()
            elif mode == "hang":
                self.listener = self._open(0)
                for _ in range(4):
                    filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                    filler.settimeout(0.2)
                    try:
                        filler.connect(("127.0.0.1", self.port))
                    except OSError:
                        filler.close()
                        break  # the queue is full: attempts are dropped from here on
                    self.fillers.append(filler)
            elif self.port == 0:
                # Refusing from the start still needs a port number that nothing listens on.
                self._open(1).close()
            self.mode = mode

    def close(self):
        with self.lock:
            self._close()


# ---------------------------------------------------------------------------------------------
# The service

class Answer:
    def __init__(self, spec, service):
        unknown = set(spec) - ANSWER_KEYS
        if unknown:
            raise CommandError("unknown answer keys: " + ", ".join(sorted(unknown)))
        self.status = int(spec.get("status", 200))
        self.reason = spec.get("reason")
        self.content_type = spec.get("content_type", "application/json")
        self.headers = dict(spec.get("headers", {}))
        self.delay = float(spec.get("delay", 0))
        self.action = spec.get("action")
        if self.action not in (None, "hang", "close", "truncate", "endless", "drip"):
            raise CommandError("unknown action: " + str(self.action))
        self.drip_bytes = max(1, int(spec.get("drip_bytes", 1)))
        self.drip_interval = max(0.0, float(spec.get("drip_interval", 0.1)))
        self.endless = bool(spec.get("endless", False))
        sources = [key for key in ("json", "body", "body_base64", "file") if key in spec]
        if len(sources) > 1:
            raise CommandError("more than one body: " + ", ".join(sources))
        self.text = None
        self.data = b""
        if "json" in spec:
            self.text = json.dumps(spec["json"])
        elif "body" in spec:
            self.text = str(spec["body"])
        elif "body_base64" in spec:
            self.data = base64.b64decode(spec["body_base64"])
        elif "file" in spec:
            self.data = service.get_file(spec["file"])
            if spec["file"].endswith(".json"):
                self.text = self.data.decode("utf-8")

    def body(self, origin):
        if self.text is not None:
            return self.text.replace("{origin}", origin).encode("utf-8")
        return self.data


class FakeContentService:
    def __init__(self, tls):
        self.lock = threading.Condition()
        self.requests = []
        self.answers = {}
        self.faults = {}
        self.files = {}
        self.scenario_folder = None
        self.release_generation = 0
        self.sessions = None  # the live tokens while the account routes keep sessions
        self.issued_tokens = 0
        self.stopping = False
        self.folder = tempfile.mkdtemp(prefix="fake-content-service-")
        self.tls_contexts = {}
        self.tls_name = "default"
        self.ca_file = None
        if tls:
            certificates, self.ca_file = make_tls_material(self.folder)
            for name, (certificate, key) in certificates.items():
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.load_cert_chain(certificate, key)
                self.tls_contexts[name] = context
        self.server = ServiceHttpServer(self)
        self.http_port = self.server.server_address[1]
        self.origin = ("https" if tls else "http") + "://127.0.0.1:" + str(self.http_port)
        self.probe = ProbeListener()
        self.serving = False

    def start(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.serving = True

    # -- state -----------------------------------------------------------------------------

    def get_file(self, name):
        with self.lock:
            if name not in self.files:
                raise CommandError("no such file: " + name)
            return self.files[name]

    def tls_context(self):
        with self.lock:
            return self.tls_contexts.get(self.tls_name)

    @staticmethod
    def route_key(spec):
        method = str(spec.get("method", "*")).upper()
        if "path" in spec:
            path = spec["path"]
        elif "route" in spec:
            path = BASE_PATH + spec["route"]
        else:
            raise CommandError("an answer needs a route or a path")
        return method, path

    def load_scenario(self, folder):
        """A scenario folder holds files to serve (every file, by its path relative to the folder,
        under /files/) and an optional "routes.json": {"routes": [<answer>, ...]}, whose "file"
        keys name files of the folder."""
        folder = os.path.abspath(folder)
        if not os.path.isdir(folder):
            raise CommandError("no such scenario folder: " + folder)
        files = {}
        for root, _, names in os.walk(folder):
            for name in sorted(names):
                full = os.path.join(root, name)
                relative = os.path.relpath(full, folder).replace(os.sep, "/")
                if relative != "routes.json" and not os.path.islink(full):
                    with open(full, "rb") as handle:
                        files[relative] = handle.read()
        with self.lock:
            self.files.update(files)
        routes_file = os.path.join(folder, "routes.json")
        if os.path.isfile(routes_file):
            with open(routes_file, encoding="utf-8") as handle:
                routes = json.load(handle).get("routes", [])
            for spec in routes:
                answer = Answer(spec, self)
                with self.lock:
                    self.answers[self.route_key(spec)] = answer

    def session_answer(self, method, path, authorization):
        """The answer of the account routes while they keep sessions, else None. The caller
        holds the lock."""
        if self.sessions is None or not path.startswith(BASE_PATH + "/user/"):
            return None
        route = (method, path[len(BASE_PATH):])
        if route not in (("POST", "/user/login"), ("POST", "/user/logout"),
                         ("GET", "/user/loginstatus"), ("POST", "/user/refresh")):
            return None

        def new_token():
            self.issued_tokens += 1
            token = "live-%d" % self.issued_tokens
            self.sessions.add(token)
            return token

        if route == ("POST", "/user/login"):
            return Answer({"json": {"token": new_token(), "current_user": {"uid": 42}}}, self)
        scheme, _, bearer = (authorization or "").partition(" ")
        if scheme != "Bearer" or bearer not in self.sessions:
            return Answer({"status": 401, "json": {"message": "no such session"}}, self)
        if route == ("POST", "/user/logout"):
            self.sessions.discard(bearer)
            return Answer({"json": {}}, self)
        if route == ("GET", "/user/loginstatus"):
            return Answer({"json": {"status": 1}}, self)
        self.sessions.discard(bearer)
        return Answer({"json": {"token": new_token()}}, self)

    def find_answer(self, method, path, authorization=None):
        """The answer for a request: a fault first, then a session's answer, then a set answer,
        then the route's default."""
        with self.lock:
            for table in (self.faults, self.answers):
                if table is self.answers:
                    answer = self.session_answer(method, path, authorization)
                    if answer is not None:
                        return answer
                for key in ((method, path), ("*", path)):
                    entry = table.get(key)
                    if entry is None:
                        continue
                    if table is self.faults:
                        answer, remaining = entry
                        if remaining is not None:
                            if remaining <= 1:
                                del table[key]
                            else:
                                table[key] = (answer, remaining - 1)
                        return answer
                    return entry
            if path.startswith("/files/") and path[len("/files/"):] in self.files:
                name = path[len("/files/"):]
                answer = Answer({"content_type": mimetypes.guess_type(name)[0] or "application/octet-stream"}, self)
                answer.data = self.files[name]
                return answer

        matching = [(route_method, default) for route_method, pattern, default in COMPILED_ROUTES
                    if pattern.match(path)]
        for route_method, default in matching:
            if route_method == method:
                return Answer({"json": default}, self)
        if matching:
            return Answer({"status": 405, "json": {"message": "method not allowed"}}, self)
        return Answer({"status": 404, "json": {"message": "no such route"}}, self)

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)
            self.lock.notify_all()

    def wait_for_release(self):
        with self.lock:
            generation = self.release_generation
            while self.release_generation == generation and not self.stopping:
                self.lock.wait()

    # -- commands ----------------------------------------------------------------------------

    def command(self, request):
        name = request.get("cmd")
        if name == "info":
            return {"http_port": self.http_port, "probe_port": self.probe.port, "origin": self.origin,
                    "base_path": BASE_PATH, "tls": bool(self.tls_contexts), "ca_file": self.ca_file}
        if name == "reset":
            with self.lock:
                self.requests = []
                self.answers = {}
                self.faults = {}
                self.files = {}
                self.sessions = None
                self.issued_tokens = 0
                self.tls_name = "default"
                self.release_generation += 1
                self.lock.notify_all()
            self.probe.set_mode("accept")
            if self.scenario_folder:
                self.load_scenario(self.scenario_folder)
            return {}
        if name == "answer":
            answer = Answer(request, self)
            with self.lock:
                self.answers[self.route_key(request)] = answer
            return {}
        if name == "fault":
            answer = Answer(request, self)
            times = request.get("times")
            with self.lock:
                self.faults[self.route_key(request)] = (answer, None if times is None else int(times))
            return {}
        if name == "clear_faults":
            with self.lock:
                self.faults = {}
            return {}
        if name == "file":
            file_name = request.get("name", "")
            if not file_name or file_name.startswith("/") or ".." in file_name.split("/"):
                raise CommandError("bad file name: " + str(file_name))
            if "path" in request:
                with open(request["path"], "rb") as handle:
                    data = handle.read()
            elif "body_base64" in request:
                data = base64.b64decode(request["body_base64"])
            else:
                data = str(request.get("body", "")).encode("utf-8")
            with self.lock:
                self.files[file_name] = data
            return {"url": self.origin + "/files/" + file_name}
        if name == "scenario":
            self.load_scenario(request["path"])
            return {}
        if name == "requests":
            with self.lock:
                return {"requests": list(self.requests)}
        if name == "clear_requests":
            with self.lock:
                self.requests = []
            return {}
        if name == "wait_requests":
            deadline = time.monotonic() + float(request.get("timeout", 10))
            with self.lock:
                while len(self.requests) < int(request.get("count", 1)):
                    remaining = deadline - time.monotonic()
                    if remaining <= 0:
                        break
                    self.lock.wait(remaining)
                return {"count": len(self.requests)}
        if name == "release":
            with self.lock:
                self.release_generation += 1
                self.lock.notify_all()
            return {}
        if name == "probe":
            self.probe.set_mode(request.get("mode"))
            return {"probe_port": self.probe.port}
        if name == "sessions":
            with self.lock:
                if "live" in request:
                    self.sessions = set(str(token) for token in request["live"])
                return {"live": None if self.sessions is None else sorted(self.sessions)}
        if name == "certificate":
            certificate = request.get("name")
            with self.lock:
                if certificate not in self.tls_contexts:
                    raise CommandError("no such certificate: " + str(certificate))
                self.tls_name = certificate
            return {}
        raise CommandError("unknown command: " + str(name))

    def stop(self):
        with self.lock:
            self.stopping = True
            self.lock.notify_all()
        self.probe.close()
        if self.serving:
            self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)


class ServiceHttpServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128  # bursts of concurrent clients (usage events) must not be refused
    block_on_close = False

    def __init__(self, service):
        self.service = service
        super().__init__(("127.0.0.1", 0), RequestHandler)

    def get_request(self):
        connection, address = super().get_request()
        context = self.service.tls_context()
        if context is not None:
            # The handshake runs on the connection's own thread (RequestHandler.setup), so a
            # client that never completes it cannot stall the accept loop.
            connection = context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped connections are part of the tests


class RequestHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeContentService/1"

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(10)
            self.request.do_handshake()
            self.request.settimeout(None)
        super().setup()

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        service = self.server.service
        body = self.read_body()
        path = self.path.split("?", 1)[0]
        service.record({"method": self.command, "target": self.path, "path": path,
                        "headers": [[name, value] for name, value in self.headers.items()],
                        "body_base64": base64.b64encode(body).decode("ascii")})
        try:
            answer = service.find_answer(self.command, path, self.headers.get("Authorization"))
        except CommandError as error:
            answer = Answer({"status": 500, "json": {"message": str(error)}}, service)

        if answer.delay > 0:
            time.sleep(answer.delay)
        if answer.action == "hang":
            service.wait_for_release()
        if answer.action == "close":
            self.close_connection = True
            return

        data = answer.body(service.origin)
        self.send_response(answer.status, answer.reason)
        if answer.content_type:
            self.send_header("Content-Type", answer.content_type)
        for name, value in answer.headers.items():
            self.send_header(name, str(value).replace("{origin}", service.origin))
        if answer.action == "truncate":
            self.send_header("Content-Length", str(max(len(data), 64)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if answer.action == "endless":
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.send_until_closed(data, b" " * 65536, 0.0, len(data) + 65536)
            return
        if answer.action == "drip":
            self.send_header("Content-Length", str(1 << 40 if answer.endless else len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.send_until_closed(b"", data or b" ", answer.drip_interval, answer.drip_bytes,
                                   repeat=answer.endless)
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def send_until_closed(self, head, tail, interval, step, repeat=True):
        """Sends the head, then the tail in pieces of `step` bytes with `interval` seconds between
        them (once, or for ever while `repeat`), until the client goes or the service stops."""
        service = self.server.service
        try:
            self.wfile.write(head)
            self.wfile.flush()
            while not service.stopping:
                for start in range(0, len(tail), step):
                    if service.stopping:
                        return
                    self.wfile.write(tail[start:start + step])
                    self.wfile.flush()
                    if interval > 0:
                        time.sleep(interval)
                if not repeat:
                    return
        except (OSError, ValueError):
            pass  # the client closed the connection

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = handle_any


# ---------------------------------------------------------------------------------------------

def watch_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.5)
    os.kill(os.getpid(), signal.SIGTERM)


def main():
    parser = argparse.ArgumentParser(description="Loopback stand-in for the content web service.")
    parser.add_argument("--tls", action="store_true", help="speak HTTPS with a CA made for this run")
    parser.add_argument("--scenario", help="scenario folder to load at start and after each reset")
    arguments = parser.parse_args()

    def on_terminate(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, on_terminate)
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()

    service = FakeContentService(arguments.tls)
    try:
        if arguments.scenario:
            service.scenario_folder = os.path.abspath(arguments.scenario)
            service.load_scenario(service.scenario_folder)
        service.start()
        print("READY %d %d" % (service.http_port, service.probe.port), flush=True)

        for line in sys.stdin:
            line = line.strip()
            if not line:
                continue
            try:
                request = json.loads(line)
                if not isinstance(request, dict):
                    raise CommandError("a command is a JSON object")
                if request.get("cmd") == "quit":
                    print(json.dumps({"ok": True}), flush=True)
                    break
                reply = service.command(request)
                reply["ok"] = True
            except (CommandError, OSError, ValueError, KeyError, TypeError) as error:
                reply = {"ok": False, "error": str(error)}
            print(json.dumps(reply), flush=True)
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        service.stop()


if __name__ == "__main__":
    main()
