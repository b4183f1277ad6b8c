"""Self-test of the loopback content service stand-in: run with python3 -m unittest."""

import base64
import http.client
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_content_service.py")
BASE = "/api/v4/venuesimulacrum"


class Service:
    """Runs the service as a child process and talks to it over its standard streams."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen([sys.executable, SCRIPT, *arguments], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().split()
        assert ready[0] == "READY", ready
        self.http_port, self.probe_port = int(ready[1]), int(ready[2])

    def command(self, **request):
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        return reply

    def ok(self, **request):
        reply = self.command(**request)
        assert reply["ok"], reply
        return reply

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(10)
        self.process.stdout.close()


class PlainServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.service.ok(cmd="reset")

    def request(self, method, path, body=None, headers=None, timeout=10):
        connection = http.client.HTTPConnection("127.0.0.1", self.service.http_port, timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.reason, response.getheader("Content-Type"), response.read()
        finally:
            connection.close()

    def test_every_route_has_a_default_answer_and_wrong_methods_and_paths_are_told_apart(self):
        cases = [("GET", "/rooms", b"[]"), ("POST", "/rooms", b"{}"), ("PUT", "/rooms", b"{}"), ("GET", "/rooms/id/7", b"{}"), ("GET", "/rooms/id/-7/download", b"{}"),
                 ("GET", "/headphoneEmulations", b"[]"), ("GET", "/headphoneEmulations/id/3", b"{}"),
                 ("GET", "/headphoneEmulations/id/3/download", b"{}"), ("GET", "/binauralprofiles", b"[]"),
                 ("GET", "/compensationsbundle", b"[]"), ("GET", "/compensations", b"[]"),
                 ("POST", "/user/login", b"{}"), ("POST", "/user/logout", b"{}"), ("GET", "/user/loginstatus", b"{}"),
                 ("POST", "/user/refresh", b"{}"), ("GET", "/update/software", b"{}"), ("GET", "/news", b"{}"),
                 ("GET", "/status", b"{}"), ("POST", "/track", b"{}")]
        for method, route, body in cases:
            with self.subTest(route=route):
                self.assertEqual(self.request(method, BASE + route), (200, "OK", "application/json", body))
        self.assertEqual(self.request("DELETE", BASE + "/rooms")[0], 405)
        self.assertEqual(self.request("POST", BASE + "/rooms/id/7")[0], 405)
        self.assertEqual(self.request("GET", BASE + "/rooms/id/x")[0], 404)
        self.assertEqual(self.request("GET", "/elsewhere")[0], 404)

    def test_the_route_list_of_the_description_is_the_one_served(self):
        import fake_content_service as service
        block = service.__doc__.split("default answer (status")[1].split("A known route")[0]
        listed = []
        for line in block.splitlines()[2:]:
            method, path, _operation, default = line.split(None, 3)
            listed.append((method, path, json.loads(default)))
        served = [(method, pattern.replace(service.ID, "{id}"), default)
                  for method, pattern, default in service.ROUTES]
        self.assertEqual(listed, served)

    def test_records_method_target_headers_and_body(self):
        self.request("POST", BASE + "/user/login?x=1", body=b'{"username":"a"}',
                     headers={"Authorization": "Bearer t", "Content-Type": "application/json"})
        (entry,) = self.service.ok(cmd="requests")["requests"]
        self.assertEqual(entry["method"], "POST")
        self.assertEqual(entry["target"], BASE + "/user/login?x=1")
        self.assertEqual(entry["path"], BASE + "/user/login")
        self.assertIn(["Authorization", "Bearer t"], entry["headers"])
        self.assertEqual(base64.b64decode(entry["body_base64"]), b'{"username":"a"}')

    def test_answers_faults_and_their_count(self):
        self.service.ok(cmd="answer", route="/news", json={"id": 3, "link": "{origin}/files/a.jpg"})
        self.service.ok(cmd="fault", route="/news", method="GET", status=503, reason="Down For Repair",
                        content_type="text/html", body="<html/>", times=1)
        self.assertEqual(self.request("GET", BASE + "/news"), (503, "Down For Repair", "text/html", b"<html/>"))
        status, _, _, body = self.request("GET", BASE + "/news")
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)["link"], "http://127.0.0.1:%d/files/a.jpg" % self.service.http_port)

        self.service.ok(cmd="answer", route="/status", content_type=None, body="{}")
        self.assertEqual(self.request("GET", BASE + "/status")[2], None)
        self.assertFalse(self.service.command(cmd="answer", route="/status", bogus=1)["ok"])

    def test_files_are_served_and_a_scenario_folder_is_loaded(self):
        reply = self.service.ok(cmd="file", name="rooms/a.zip", body_base64=base64.b64encode(b"PK\x03\x04").decode())
        self.assertTrue(reply["url"].endswith("/files/rooms/a.zip"))
        self.assertEqual(self.request("GET", "/files/rooms/a.zip")[::3], (200, b"PK\x03\x04"))

        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "rooms.json"), "w") as handle:
                handle.write('[{"id": 1, "link": "{origin}/files/a.zip"}]')
            with open(os.path.join(folder, "routes.json"), "w") as handle:
                json.dump({"routes": [{"method": "GET", "route": "/rooms", "file": "rooms.json"}]}, handle)
            self.service.ok(cmd="scenario", path=folder)
        self.assertEqual(self.request("GET", BASE + "/rooms")[3],
                         b'[{"id": 1, "link": "http://127.0.0.1:%d/files/a.zip"}]' % self.service.http_port)
        self.assertEqual(self.request("GET", "/files/rooms.json")[0], 200)

    def test_sessions_rotate_their_tokens_and_refuse_ended_ones(self):
        def call(method, route, token=None):
            headers = {"Authorization": "Bearer " + token} if token else {}
            status, _, _, body = self.request(method, BASE + route, headers=headers)
            return status, json.loads(body)

        self.service.ok(cmd="answer", route="/user/loginstatus", json={"status": 0})
        self.assertEqual(self.service.ok(cmd="sessions")["live"], None)
        self.assertEqual(call("GET", "/user/loginstatus", "tok-0"), (200, {"status": 0}))

        self.assertEqual(self.service.ok(cmd="sessions", live=["tok-0"])["live"], ["tok-0"])
        self.assertEqual(call("GET", "/user/loginstatus", "tok-0"), (200, {"status": 1}))
        self.assertEqual(call("POST", "/user/refresh", "tok-0"), (200, {"token": "live-1"}))
        for method, route in (("GET", "/user/loginstatus"), ("POST", "/user/refresh"), ("POST", "/user/logout")):
            with self.subTest(route=route):
                self.assertEqual(call(method, route, "tok-0")[0], 401)
                self.assertEqual(call(method, route)[0], 401)

        self.assertEqual(call("POST", "/user/login"), (200, {"token": "live-2", "current_user": {"uid": 42}}))
        self.assertEqual(call("POST", "/user/logout", "live-1"), (200, {}))
        self.assertEqual(self.service.ok(cmd="sessions")["live"], ["live-2"])

        # Faults still come first; a reset ends the sessions.
        self.service.ok(cmd="fault", route="/user/loginstatus", status=503, json={}, times=1)
        self.assertEqual(call("GET", "/user/loginstatus", "live-2")[0], 503)
        self.service.ok(cmd="reset")
        self.assertEqual(self.service.ok(cmd="sessions")["live"], None)
        self.assertEqual(call("GET", "/user/loginstatus", "live-2"), (200, {}))

    def test_hang_waits_for_release(self):
        self.service.ok(cmd="fault", route="/status", action="hang")
        results = []
        thread = threading.Thread(target=lambda: results.append(self.request("GET", BASE + "/status")))
        thread.start()
        self.assertEqual(self.service.ok(cmd="wait_requests", count=1, timeout=10)["count"], 1)
        self.assertEqual(results, [])
        self.service.ok(cmd="release")
        thread.join(10)
        self.assertEqual(results[0][0], 200)

    def test_closed_connection_and_truncated_body(self):
        self.service.ok(cmd="fault", route="/status", action="close")
        with self.assertRaises(http.client.RemoteDisconnected):
            self.request("GET", BASE + "/status")
        self.service.ok(cmd="fault", route="/status", action="truncate", body='{"message": "a long enough text"}')
        with self.assertRaises(http.client.IncompleteRead):
            self.request("GET", BASE + "/status")

    def test_endless_and_dripping_bodies(self):
        def read_some(limit):
            connection = http.client.HTTPConnection("127.0.0.1", self.service.http_port, timeout=10)
            try:
                connection.request("GET", BASE + "/status")
                response = connection.getresponse()
                data = b""
                while len(data) < limit:
                    piece = response.read1(limit - len(data)) if hasattr(response, "read1") else response.read(1)
                    if not piece:
                        break
                    data += piece
                return response.getheader("Content-Length"), data
            finally:
                connection.close()

        self.service.ok(cmd="fault", route="/status", action="endless", body="[")
        length, data = read_some(1 << 20)
        self.assertIsNone(length)
        self.assertEqual(len(data), 1 << 20)
        self.assertTrue(data.startswith(b"[ "))

        self.service.ok(cmd="fault", route="/status", action="drip", body="{}", drip_bytes=1, drip_interval=0.01)
        self.assertEqual(self.request("GET", BASE + "/status")[3], b"{}")

        self.service.ok(cmd="fault", route="/status", action="drip", body="[1,", drip_bytes=2, drip_interval=0,
                        endless=True)
        length, data = read_some(100)
        self.assertEqual(int(length), 1 << 40)
        self.assertEqual(data[:9], b"[1,[1,[1,")

    def test_probe_accepts_refuses_and_hangs(self):
        def connect():
            with socket.create_connection(("127.0.0.1", self.service.probe_port), timeout=0.5):
                pass

        connect()
        self.service.ok(cmd="probe", mode="refuse")
        with self.assertRaises(ConnectionRefusedError):
            connect()
        self.service.ok(cmd="probe", mode="hang")
        with self.assertRaises(socket.timeout):
            connect()
        self.service.ok(cmd="probe", mode="accept")
        connect()


class TlsServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service("--tls")
        cls.info = cls.service.ok(cmd="info")

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def get(self, context, host="127.0.0.1"):
        connection = http.client.HTTPSConnection(host, self.service.http_port, context=context, timeout=10)
        try:
            connection.request("GET", BASE + "/rooms")
            return connection.getresponse().status
        finally:
            connection.close()

    def test_the_run_ca_is_trusted_and_nothing_else(self):
        self.assertTrue(self.info["tls"])
        self.assertTrue(self.info["origin"].startswith("https://127.0.0.1:"))
        self.assertEqual(self.get(ssl.create_default_context(cafile=self.info["ca_file"])), 200)
        self.assertEqual(self.get(ssl.create_default_context(cafile=self.info["ca_file"]), "localhost"), 200)
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.get(ssl.create_default_context())

    def test_a_certificate_of_another_name_is_refused(self):
        self.service.ok(cmd="certificate", name="other-name")
        try:
            with self.assertRaises(ssl.SSLCertVerificationError):
                self.get(ssl.create_default_context(cafile=self.info["ca_file"]))
        finally:
            self.service.ok(cmd="certificate", name="default")


class LifetimeTest(unittest.TestCase):
    def test_exits_when_its_input_ends(self):
        service = Service()
        service.process.stdin.close()
        self.assertEqual(service.process.wait(10), 0)
        service.process.stdout.close()

    def test_exits_on_terminate_and_removes_its_files(self):
        service = Service("--tls")
        folder = os.path.dirname(service.ok(cmd="info")["ca_file"])
        service.process.send_signal(signal.SIGTERM)
        self.assertEqual(service.process.wait(10), 0)
        self.assertFalse(os.path.exists(folder))
        service.process.stdin.close()
        service.process.stdout.close()

    def test_exits_when_its_parent_goes(self):
        # A middle process starts the service with an input pipe that the middle process does
        # not hold, prints the service's process id and exits.
        launcher = ("import subprocess, sys\n"
                    "p = subprocess.Popen([sys.executable, %r], stdin=subprocess.PIPE, stdout=subprocess.PIPE)\n"
                    "p.stdout.readline()\n"
                    "print(p.pid, flush=True)\n"
                    "import os; os._exit(0)\n") % SCRIPT
        middle = subprocess.run([sys.executable, "-c", launcher], stdout=subprocess.PIPE, text=True,
                                stdin=subprocess.DEVNULL, timeout=30, check=True)
        pid = int(middle.stdout.strip())
        for _ in range(100):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
            threading.Event().wait(0.1)
        os.kill(pid, signal.SIGKILL)
        self.fail("the service outlived its parent")


if __name__ == "__main__":
    unittest.main()
