"""The maker's web server as the end-to-end tests see it: the version document over
HTTPS on a loopback port chosen free, with a certificate for "localhost" from a
certificate authority made for this run alone (with the openssl tool). The run's
Wine prefix is made to trust that authority (trust_test_ca.exe); the machine's own
trust store is never touched.
"""
import http.server
import os
import shutil
import ssl
import subprocess
import tempfile
import threading

HOST_NAME = "localhost"
DOCUMENT_PATH = "/download/version.json"


class TestAuthority:
    """A throw-away certificate authority and a server certificate for HOST_NAME,
    valid for two days, in a temporary folder."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tovela-e2e-ca-")
        self.certificate_der = self._path("authority.der")
        self.server_certificate = self._path("server.pem")
        self.server_key = self._path("server.key")
        authority, authority_key = self._path("authority.pem"), self._path("authority.key")
        request = self._path("server.csr")
        extensions = self._path("server.ext")
        with open(extensions, "w") as f:
            f.write(f"subjectAltName=DNS:{HOST_NAME}\n"
                    "basicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n")
        self._openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                      "-subj", "/CN=Tovela end-to-end test authority",
                      "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                      "-keyout", authority_key, "-out", authority)
        self._openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={HOST_NAME}",
                      "-keyout", self.server_key, "-out", request)
        self._openssl("x509", "-req", "-in", request, "-CA", authority, "-CAkey", authority_key,
                      "-CAcreateserial", "-days", "2", "-extfile", extensions,
                      "-out", self.server_certificate)
        self._openssl("x509", "-in", authority, "-outform", "DER", "-out", self.certificate_der)
        os.remove(authority_key)  # nothing is ever signed with it again

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def _path(self, name):
        return os.path.join(self.folder, name)

    @staticmethod
    def _openssl(*arguments):
        subprocess.run(["openssl", *arguments], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


class UpdateServer:
    """Serves GET DOCUMENT_PATH with whatever `answer` set last, and counts the
    GETs of it; any other path is a 404."""

    def __init__(self, authority):
        server = self
        self._lock = threading.Lock()
        self._answer = (404, "text/plain", b"not yet")
        self._requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == DOCUMENT_PATH:
                    status, content_type, body = server._take()
                else:
                    status, content_type, body = 404, "text/plain", b"no such page"
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(authority.server_certificate, authority.server_key)
        self._http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._http.socket = context.wrap_socket(self._http.socket, server_side=True)
        self.host = f"{HOST_NAME}:{self._http.server_address[1]}"
        self._thread = threading.Thread(target=self._http.serve_forever, daemon=True)
        self._thread.start()

    def answer(self, status, body, content_type="application/json"):
        with self._lock:
            self._answer = (status, content_type, body.encode("utf-8"))

    @property
    def requests(self):
        with self._lock:
            return self._requests

    def _take(self):
        with self._lock:
            self._requests += 1
            return self._answer

    def stop(self):
        self._http.shutdown()
        self._http.server_close()
