"""The OAuth 2.0 test servers on loopback: a test CA, the test identity provider
(oauth_test_provider.py) and the bearer-token SMTP server (oauth_smtp_server.py)."""

import json
import os
import ssl
import subprocess
import urllib.request

from loopback import free_port, wait_for_port

HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT_ID = "quillpost-test-client"


def make_certificates(work):
    ca_key, ca, key, csr, cert = (os.path.join(work, name) for name in ("ca.key", "ca.pem", "server.key",
                                                                        "server.csr", "server.pem"))
    extensions = os.path.join(work, "san.cnf")
    with open(extensions, "w") as out:
        out.write("subjectAltName=IP:127.0.0.1\n")
    quiet = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=Quillpost OAuth Test CA", "-keyout", ca_key, "-out", ca], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key,
                    "-out", csr], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                    "-days", "2", "-extfile", extensions, "-out", cert], **quiet)
    return ca, cert, key


def envelopes(folder):
    names = sorted(name for name in os.listdir(folder) if name.endswith(".rcpt"))
    result = []
    for name in names:
        with open(os.path.join(folder, name)) as lines:
            result.append([line.rstrip("\n") for line in lines])
        os.unlink(os.path.join(folder, name))
    return result


class Provider:
    def __init__(self, port, ca):
        self.base = "https://127.0.0.1:%d" % port
        self.context = ssl.create_default_context(cafile=ca)

    def get(self, path):
        with urllib.request.urlopen(self.base + path, context=self.context, timeout=10) as reply:
            return json.loads(reply.read())

    def endpoints(self):  # as quillpost-cli sign-in takes them
        return ["--provider", "custom", "--client-id", CLIENT_ID, "--authorize-url", self.base + "/authorize",
                "--token-url", self.base + "/token", "--device-url", self.base + "/device",
                "--scope", "https://mail.test/SMTP.Send offline_access"]


class Servers:
    """Both servers, with the current tokens shared through a file; stop() ends them."""

    def __init__(self, work):
        self.messages = os.path.join(work, "messages")
        os.makedirs(self.messages, exist_ok=True)
        self.ca, cert, key = make_certificates(work)
        self.tokens_file = os.path.join(work, "current-tokens")
        self.processes = []
        self.smtp_port = free_port()
        self.start("oauth_smtp_server.py", self.smtp_port, self.messages, cert, key, self.tokens_file)
        wait_for_port(self.smtp_port, "the OAuth SMTP server")
        self.provider_port = free_port()
        self.start("oauth_test_provider.py", self.provider_port, cert, key, self.tokens_file, CLIENT_ID)
        wait_for_port(self.provider_port, "the test identity provider")
        self.provider = Provider(self.provider_port, self.ca)

    def start(self, script, *args):
        self.processes.append(subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, script)] +
                                               [str(arg) for arg in args],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def stop(self):
        for process in self.processes:
            process.terminate()
            process.wait()
