#!/usr/bin/env python3
"""A crash collector for Tolvane's tests, on 127.0.0.1 only.

    collector.py STATE_DIR [LIFETIME_SECONDS]

It takes the multipart/form-data POST of Breakpad-style clients, parses the form with a
real MIME parser (the email package) and keeps every request it saw below STATE_DIR. How
it answers is chosen by the first part of the request's path:

    /ok/...            reads the request, answers 200 with "crash-<n>\\r\\n", n the
                       request's number
    /answer/...?body=  reads the request, answers 200 with the percent-encoded body
    /status/<code>/... reads the request, answers with that status
    /silent/...        reads the request and never answers
    /halfway/...       reads half the body, then closes the connection
    /slowfirst/...     the first request to the path is read slowly; later ones as /ok/
    /redirect/...      reads the request, answers 302 to the same path below /ok/ over http
    /refusegzip/<code>/... reads the request, answers with that status when the form's
                       upload_file_minidump is a .gz file, as /ok/ otherwise
    /huge/...          reads the request, answers 200 with 64 MB ("huge-id\r\n", then 'x's)
    /cutoff/...        reads the request, announces a 1000-byte answer, sends the first
                       bytes of {"_rxid":"crash-<n>"} and closes the connection
    /trickle/...       reads the request, answers 200 with a 4096-byte body whose first
                       line is "crash-<n>", one byte every TRICKLE_PAUSE seconds
    /trickleheaders/... reads the request, sends its status line and headers one byte
                       every TRICKLE_PAUSE seconds
    /failfirst/...     the first request to the path is read and answered 503; later
                       ones as /ok/
    /hold/...          reads the first 64 KB of the request, writes STATE_DIR/holding,
                       waits until STATE_DIR/release appears, then goes on as /ok/
    /refusemarked/<code>/... reads the request, answers with that status when its
                       upload_file_errorlog holds "refuse-me", as /ok/ otherwise

STATE_DIR gets:
    ports              "http N", "https N", "refused N": the https listener has a
                       self-signed certificate made at start; nothing listens on the
                       refused port (it is bound and never listened on, so no one else
                       takes it)
    connections        the number of connections accepted so far, on either listener
    requests/<n>/      one folder per request once it has ended, made whole at once:
                       request.txt ("key=value" lines) and part.<i>.data for each part
                       of a complete form
The collector ends when STATE_DIR/stop appears, or after LIFETIME_SECONDS (default 600),
and removes STATE_DIR as it goes.
"""

import http.server
import os
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from email import policy
from email.parser import BytesParser

SLOW_PIECE = 32 * 1024
SLOW_PAUSE = 0.05
TRICKLE_PAUSE = 2.0


class Collector:
    def __init__(self, state_dir):
        self.state_dir = state_dir
        self.lock = threading.Lock()
        self.connections = 0
        self.requests = 0
        self.slow_paths_seen = set()
        self.http_port = 0
        os.makedirs(os.path.join(state_dir, "requests"), exist_ok=True)

    def write_atomically(self, name, text):
        path = os.path.join(self.state_dir, name)
        with open(path + ".tmp", "w") as f:
            f.write(text)
        os.replace(path + ".tmp", path)

    def count_connection(self):
        with self.lock:
            self.connections += 1
            self.write_atomically("connections", "%d\n" % self.connections)

    def first_slow_request(self, path):
        with self.lock:
            first = path not in self.slow_paths_seen
            self.slow_paths_seen.add(path)
            return first

    def keep_request(self, fields, body, complete):
        """Keeps the request below requests/ and returns its number."""
        with self.lock:
            self.requests += 1
            number = self.requests
        folder = os.path.join(self.state_dir, "requests", "%04d" % number)
        building = folder + ".tmp"
        os.makedirs(building)
        lines = dict(fields)
        lines["complete"] = "1" if complete else "0"
        lines["received"] = str(len(body))
        with open(os.path.join(building, "body.bin"), "wb") as f:
            f.write(body)
        content_type = fields["content_type"]
        if complete and content_type.startswith("multipart/form-data"):
            parts = parse_form(content_type, body)
            lines["parts"] = str(len(parts))
            for index, (name, filename, part_type, data) in enumerate(parts):
                lines["part.%d.name" % index] = name or ""
                lines["part.%d.filename" % index] = filename or ""
                lines["part.%d.type" % index] = part_type
                with open(os.path.join(building, "part.%d.data" % index), "wb") as f:
                    f.write(data)
        with open(os.path.join(building, "request.txt"), "w") as f:
            for key, value in lines.items():
                f.write("%s=%s\n" % (key, value))
        os.rename(building, folder)
        return number


def parse_form(content_type, body):
    message = BytesParser(policy=policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    if not message.is_multipart():
        return []
    parts = []
    for part in message.iter_parts():
        parts.append((part.get_param("name", header="content-disposition"), part.get_filename(),
                      part.get_content_type(), part.get_payload(decode=True) or b""))
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_POST(self):
        collector = self.server.collector
        behaviour, _, rest = self.path.lstrip("/").partition("/")
        length = int(self.headers.get("Content-Length", "0"))
        fields = {"method": "POST", "path": self.path, "content_length": str(length),
                  "content_type": self.headers.get("Content-Type", ""),
                  "user_agent": self.headers.get("User-Agent", "")}
        self.close_connection = True
        if behaviour == "halfway":
            collector.keep_request(fields, self.read_body(length // 2), False)
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        slow = behaviour == "slowfirst" and collector.first_slow_request(self.path)
        if behaviour == "hold":
            body = self.read_body(min(length, 65536))
            collector.write_atomically("holding", self.path + "\n")
            release = os.path.join(collector.state_dir, "release")
            while not os.path.exists(release):
                time.sleep(0.05)
            body += self.read_body(length - len(body))
        else:
            body = self.read_body(length, slow)
        if len(body) < length:
            collector.keep_request(fields, body, False)
            return
        number = collector.keep_request(fields, body, True)
        if behaviour == "silent":
            # Holds the connection until the client gives up.
            while self.connection.recv(65536):
                pass
            return
        status, headers, answer = 200, [], b"crash-%d\r\n" % number
        if behaviour == "status":
            status, answer = int(rest.split("/", 1)[0]), b"refused\r\n"
        elif behaviour == "refusegzip":
            parts = parse_form(fields["content_type"], body)
            if any(name == "upload_file_minidump" and (filename or "").endswith(".gz")
                   for name, filename, _, _ in parts):
                status, answer = int(rest.split("/", 1)[0]), b"refused\r\n"
        elif behaviour == "refusemarked":
            parts = parse_form(fields["content_type"], body)
            if any(name == "upload_file_errorlog" and b"refuse-me" in data for name, _, _, data in parts):
                status, answer = int(rest.split("/", 1)[0]), b"refused\r\n"
        elif behaviour == "answer":
            # The bytes as the test encoded them, binary ones included.
            query = urllib.parse.urlsplit(self.path).query
            answer = urllib.parse.unquote_to_bytes(query.partition("body=")[2])
        elif behaviour == "huge":
            self.send_response(200)
            self.send_header("Content-Length", str(64 * 1024 * 1024))
            self.end_headers()
            try:
                self.wfile.write(b"huge-id\r\n" + b"x" * (64 * 1024 * 1024 - 9))
            except OSError:
                pass  # the client stopped reading, as it should
            return
        elif behaviour == "cutoff":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"_rxid":"crash-%d' % number)
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        elif behaviour in ("trickle", "trickleheaders"):
            if behaviour == "trickle":
                head = b"HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n"
                self.wfile.write(head)
                self.wfile.flush()
                data = (b"crash-%d\r\n" % number).ljust(4096, b"x")
            else:
                data = b"HTTP/1.1 200 OK\r\nX-Padding: " + b"p" * 4000 + b"\r\nContent-Length: 0\r\n\r\n"
            try:
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(TRICKLE_PAUSE)
            except OSError:
                pass  # the client gave up, as it should
            return
        elif behaviour == "failfirst" and collector.first_slow_request(self.path):
            status, answer = 503, b"try later\r\n"
        elif behaviour == "redirect":
            status, answer = 302, b""
            headers = [("Location", "http://127.0.0.1:%d/ok/%s" % (collector.http_port, rest))]
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def read_body(self, length, slow=False):
        chunks = []
        left = length
        while left > 0:
            chunk = self.rfile.read1(min(left, SLOW_PIECE if slow else 65536))
            if not chunk:
                break
            chunks.append(chunk)
            left -= len(chunk)
            if slow:
                time.sleep(SLOW_PAUSE)
        return b"".join(chunks)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, collector, tls_context=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.collector = collector
        self.tls_context = tls_context

    def finish_request(self, request, client_address):
        self.collector.count_connection()
        if self.tls_context is not None:
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


def make_certificate(state_dir):
    key = os.path.join(state_dir, "key.pem")
    certificate = os.path.join(state_dir, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", certificate, "-subj", "/CN=127.0.0.1", "-days", "1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    return context


def main():
    state_dir = sys.argv[1]
    lifetime = float(sys.argv[2]) if len(sys.argv) > 2 else 600.0
    collector = Collector(state_dir)
    http_server = Server(collector)
    https_server = Server(collector, make_certificate(state_dir))
    refused = socket.socket()
    refused.bind(("127.0.0.1", 0))
    collector.http_port = http_server.server_address[1]
    for server in (http_server, https_server):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    collector.write_atomically("connections", "0\n")
    collector.write_atomically("ports", "http %d\nhttps %d\nrefused %d\n" % (
        collector.http_port, https_server.server_address[1], refused.getsockname()[1]))
    stop = os.path.join(state_dir, "stop")
    deadline = time.monotonic() + lifetime
    while not os.path.exists(stop) and time.monotonic() < deadline:
        time.sleep(0.1)
    shutil.rmtree(state_dir, ignore_errors=True)
    os._exit(0)


if __name__ == "__main__":
    main()
