#!/usr/bin/env python3
"""Loopback HTTP and HTTPS server of the internet client's tests.

  loopback_server.py start --dir DIR [--lifetime SECONDS] [--ca-from CA_DIR]
                             [--update-data DATA --update-key KEY --library-name NAME]
  loopback_server.py stop --dir DIR

"start" makes a test CA and a "localhost" certificate with openssl in DIR,
serves HTTP and HTTPS on 127.0.0.1 (ephemeral ports), writes
"DIR/ports.txt" ("<http> <https> <closed>") and returns; the server runs in
the background until "stop" or until its lifetime ends. With --ca-from the
CA of another server's DIR signs the certificate (a client that trusts that
server trusts this one). Every request is
appended to DIR/requests.log:
  REQUEST <method> <path>
  H <name>: <value>      (one per header, in order)
  B <body as hex>
  END

With --update-data, "start" first builds the update packages with
scripts/sign-update.py (signed with KEY, another key made in DIR) into
DIR/packages/<variant>/ ("full" signed, "unsigned" without its signature, ...);
"/packages/<variant>/update/<file>" serves DIR/packages/<variant>/<file>, so a
product whose URL root is "/packages/<variant>/" downloads that variant;
"/portal/update/<file>" serves the signed "full" variant.
"""
import argparse
import http.server
import os
import signal
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

STALL_SECONDS = 20

# The order server's reply variants (route "/reply/<name>").
_REPLY_HEAD = "CPurchaseRequestResponse\r\n{\r\nMessage From Server=Card declined\r\n"
REPLIES = {
    "return": _REPLY_HEAD + "Navigation Mode=Return To Order Form\r\n}\r\n",
    "close": _REPLY_HEAD + "Navigation Mode=Close Purchase Window\r\n}\r\n",
    "repost": "CPurchaseRequestResponse\r\n{\r\nMessage From Server=Busy, retrying\r\n"
              "Navigation Mode=AutoRepost Form\r\n}\r\n",
    "class-only": "CPurchaseRequestResponse\r\n{\r\n}\r\n",
    "empty-message": "CPurchaseRequestResponse\r\n{\r\nMessage From Server=\r\n}\r\n",
    "letter-case": "cPurchaseRequestResponse\r\n{\r\nMessage From Server=x\r\n}\r\n",
    "html": "<html><body>Internal error</body></html>",
    "unknown-mode": _REPLY_HEAD + "Navigation Mode=Go Away\r\n}\r\n",
    "brace-line": _REPLY_HEAD + "{\r\n}\r\n}\r\n",
    "lf": "CPurchaseRequestResponse\n{\nMessage From Server=Sold out\nWebForm Page=2\n}\n",
    "crlf": "CPurchaseRequestResponse\r\n{\r\nMessage From Server=Sold out\r\nWebForm Page=2\r\n}\r\n",
    "oversized": _REPLY_HEAD + "New Window Title=" + "t" * ((1 << 20) + 16) + "\r\n}\r\n",
    "thanks": "CPurchaseRequestResponse\r\n{\r\nMessage From Server=Thank you! Your order is on its way.\r\n"
              "Navigation Mode=Close Purchase Window\r\n}\r\n",
}
# The order route ("/order"): the first post of a server's life is asked to
# post again, every later one is thanked.
ORDER_REPLIES = ("repost", "thanks")


def make_certificates(folder, ca_from=None):
    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    if ca_from:
        for name in ("ca.key", "ca.pem"):
            with open(os.path.join(ca_from, name), "rb") as source, open(os.path.join(folder, name), "wb") as target:
                target.write(source.read())
    key, csr, pem = (os.path.join(folder, n) for n in ("localhost.key", "localhost.csr", "localhost.pem"))
    ext = os.path.join(folder, "localhost.ext")
    run = lambda *a: subprocess.run(["openssl", *a], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not ca_from:
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca_pem, "-days", "2",
            "-subj", "/CN=Loopback Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial", "-out", pem,
        "-days", "2", "-extfile", ext)
    return pem, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LoopbackTest/1.0"

    def log_message(self, *args):
        pass

    def record(self, body):
        lines = ["REQUEST %s %s" % (self.command, self.path)]
        lines += ["H %s: %s" % (k, v) for k, v in self.headers.items()]
        lines += ["B " + body.hex(), "END"]
        with self.server.log_lock, open(self.server.log_path, "a") as f:
            f.write("\n".join(lines) + "\n")

    def send(self, status, body, headers=(), length=True):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def reset(self):
        self.wfile.flush()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True

    def route(self, body):
        path, _, query = self.path.partition("?")
        params = dict(p.partition("=")[::2] for p in query.split("&") if p)
        parts = path.strip("/").split("/")
        name, arg = parts[0], (parts[1] if len(parts) > 1 else "")
        other = "localhost" if self.server.host_name == "127.0.0.1" else "127.0.0.1"
        if name == "sized":
            size, pieces = int(arg), max(1, int(params.get("trickle", "1")))
            period = bytes((i * 7) & 0xFF for i in range(256))
            data = (period * (size // 256 + 1))[:size]
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            step = min((size + pieces - 1) // pieces, 1 << 20) or 1
            for i in range(0, size, step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                if pieces > 1:
                    time.sleep(0.02)
        elif name == "nolength":
            self.send(200, b"n" * int(arg), length=False)
            self.close_connection = True
        elif name == "empty":
            self.send(200, b"")
        elif name == "status":
            self.send(int(arg), ("status %s body" % arg).encode())
        elif name == "redirect-local":
            self.send(302, b"", [("Location", "/sized/100")])
        elif name == "redirect-other":
            self.send(302, b"", [("Location", "%s://%s:%d/sized/100" % (self.server.scheme, other, self.server.port))])
        elif name == "redirect-reset":
            self.send(302, b"", [("Location", "/reset")])
        elif name == "redirect-to":
            # "/redirect-to/<scheme>?path=P&host=H&status=N": to this family's
            # server of that scheme (H defaults to the name its certificate holds).
            scheme = arg or self.server.scheme
            host = params.get("host", "localhost" if scheme == "https" else "127.0.0.1")
            target = "%s://%s:%d%s" % (scheme, host, self.server.ports[scheme],
                                       urllib.parse.unquote(params.get("path", "/sized/100")))
            self.send(int(params.get("status", "302")), b"", [("Location", target)])
        elif name == "redirect-chain":
            # "/redirect-chain/<n>": n redirects on this server, then "/sized/100".
            left = int(arg)
            self.send(302, b"", [("Location", "/redirect-chain/%d" % (left - 1) if left > 1 else "/sized/100")])
        elif name == "endless":
            # A body without a length that goes on until the client stops reading
            # (512 MiB at most).
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"e" * 65536
            for _ in range(8192):
                if self.server.quit.is_set():
                    break
                self.wfile.write(block)
            self.close_connection = True
        elif name == "drip":
            # "/drip/<n>?every=MS&bytes=B": n bytes announced, B (2) bytes every MS milliseconds.
            size, every, step = int(arg), float(params.get("every", "500")) / 1000, int(params.get("bytes", "2"))
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.flush()
            for start in range(0, size, step):
                if self.server.quit.wait(every):
                    break
                self.wfile.write(b"d" * min(step, size - start))
                self.wfile.flush()
            self.close_connection = True
        elif name == "chunked" and arg in REPLIES:
            # "/chunked/<reply>?cut=1": the reply in chunks of 16 bytes; with cut
            # the last chunk and the end of the body never come and the
            # connection is closed (reset with "cut=reset"); "close=1" sends it
            # whole with "Connection: close".
            body = REPLIES[arg].encode()
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Content-Type", "text/plain")
            if params.get("close"):
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            pieces = [body[i:i + 16] for i in range(0, len(body), 16)]
            cut = params.get("cut", "")
            for piece in pieces[:-1] if cut else pieces:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            if not cut:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            if cut:
                time.sleep(0.2)
                if cut == "reset":
                    self.reset()
                else:
                    self.close_connection = True
        elif name == "short" and arg in REPLIES:
            # "/short/<reply>": the reply with a Content-Length 100 bytes longer
            # than the body, then the connection closed.
            body = REPLIES[arg].encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body) + 100))
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            time.sleep(0.2)
            self.close_connection = True
        elif name == "reset":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"r" * 2000)
            self.reset()
        elif name == "truncated":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"t" * 500)
            self.wfile.flush()
            self.close_connection = True
        elif name == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            self.server.quit.wait(STALL_SECONDS)
            self.close_connection = True
        elif name == "reply" and arg in REPLIES:
            # "?status=N" sends the reply with another status (posts read any body).
            self.send(int(params.get("status", "200")), REPLIES[arg].encode(), [("Content-Type", "text/plain")])
        elif name == "order":
            with self.server.log_lock:
                count = self.server.orders[0]
                self.server.orders[0] += 1
            reply = REPLIES[ORDER_REPLIES[min(count, len(ORDER_REPLIES) - 1)]]
            self.send(200, reply.encode(), [("Content-Type", "text/plain")])
        elif name == "echo":
            self.send(200, b"posted:" + body, [("Content-Type", "text/plain")])
        elif (name == "packages" and len(parts) == 4 and parts[2] == "update") or \
                (name == "portal" and len(parts) == 3 and parts[1] == "update"):
            # "/portal/update/<file>": the signed package, for products whose
            # portal address is this server's "/portal/".
            variant, file_name = (parts[1], parts[3]) if name == "packages" else ("full", parts[2])
            folder = os.path.join(self.server.folder, "packages")
            path = os.path.join(folder, variant, file_name)
            # Only names directly inside a variant folder.
            if "/" in variant + file_name or variant.startswith(".") or not os.path.isfile(path):
                self.send(404, b"no such package file")
            else:
                with open(path, "rb") as f:
                    self.send(200, f.read(), [("Content-Type", "application/octet-stream")])
        elif name == "quit":
            self.send(200, b"bye")
            self.server.quit.set()
        else:
            self.send(404, b"no such route")

    def handle_one(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.record(body)
        try:
            self.route(body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    do_GET = do_POST = do_HEAD = do_PUT = handle_one


def serve(folder, lifetime, ca_from=None):
    pem, key = make_certificates(folder, ca_from)
    quit_event = threading.Event()
    log_path = os.path.join(folder, "requests.log")
    open(log_path, "w").close()
    servers = []
    for scheme in ("http", "https"):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.scheme, server.host_name, server.port = scheme, "127.0.0.1", server.server_address[1]
        server.quit, server.log_path, server.log_lock = quit_event, log_path, threading.Lock()
        server.folder = folder
        if scheme == "https":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(pem, key)
            server.socket = context.wrap_socket(server.socket, server_side=True)
        servers.append(server)
    shared_lock, orders = servers[0].log_lock, [0]
    port_of = {s.scheme: s.port for s in servers}
    for s in servers:
        s.log_lock, s.orders, s.ports = shared_lock, orders, port_of
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    closed_port = probe.getsockname()[1]
    probe.close()
    for s in servers:
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    ports = os.path.join(folder, "ports.txt")
    with open(ports + ".tmp", "w") as f:
        f.write("%d %d %d\n" % (servers[0].port, servers[1].port, closed_port))
    os.replace(ports + ".tmp", ports)
    with open(os.path.join(folder, "server.pid"), "w") as f:
        f.write(str(os.getpid()))
    quit_event.wait(lifetime)
    quit_event.set()
    for s in servers:
        s.shutdown()


def make_packages(folder, data, key, library_name):
    """The update packages of sign-update.py, signed with key (another key is made here)."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "sign-update.py")
    other = os.path.join(folder, "other.key")
    subprocess.run([sys.executable, script, "keygen", other, os.path.join(folder, "other.pub")], check=True)
    subprocess.run([sys.executable, script, "test-packages", "--data", data, "--key", key, "--other-key", other,
                    "--library-name", library_name, "--out", os.path.join(folder, "packages")], check=True)


def start(folder, lifetime, ca_from=None, update=None):
    os.makedirs(folder, exist_ok=True)
    if update:
        make_packages(folder, *update)
    ports = os.path.join(folder, "ports.txt")
    if os.path.exists(ports):
        os.remove(ports)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        try:
            serve(folder, lifetime, ca_from)
        finally:
            os._exit(0)
    for _ in range(200):
        if os.path.exists(ports):
            return 0
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            break
        time.sleep(0.05)
    print("loopback server did not start", file=sys.stderr)
    return 1


def stop(folder):
    try:
        with open(os.path.join(folder, "server.pid")) as f:
            pid = int(f.read())
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        pass
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["start", "stop"])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--lifetime", type=float, default=900)
    parser.add_argument("--ca-from")
    parser.add_argument("--update-data")
    parser.add_argument("--update-key")
    parser.add_argument("--library-name")
    args = parser.parse_args()
    if args.action == "stop":
        return stop(args.dir)
    update = None
    if args.update_data:
        if not (args.update_key and args.library_name):
            parser.error("--update-data needs --update-key and --library-name")
        update = (args.update_data, args.update_key, args.library_name)
    return start(args.dir, args.lifetime, args.ca_from, update)


if __name__ == "__main__":
    sys.exit(main())
