"""Renders fixture pages in headless Chromium twice, as the page from disk and
as the HTML part of the message quillpost-cli composes from it (every cid:
replaced by a data: URI of its part, a style sheet's own cid: values too,
the part decoded with the charset it declares), and compares the screenshots.

Usage: render_check.py QUILLPOST_CLI FIXTURE_FOLDER PAGE...

Chromium draws no VML (Outlook's picture code): every picture reference of a
VML element in the message must instead be a cid: that one of its parts answers.

One browser serves every page over its DevTools pipe, with no network. Prints
one line per page and exits 1 when a pair of screenshots differs.
"""

import base64
import email
import email.policy
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"


class Browser:
    """Headless Chromium driven over --remote-debugging-pipe (fd 3 in, fd 4 out)."""

    def __init__(self, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        args = [CHROMIUM, "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile,
                "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                "--disable-background-networking", "--disable-sync", "--disable-component-update",
                "--hide-scrollbars", "--force-device-scale-factor=1", "--font-render-hinting=none",
                "--host-resolver-rules=MAP * ~NOTFOUND", "--allow-file-access-from-files", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        def child_fds():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(args, preexec_fn=child_fds, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", session=True)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": 480, "height": 320, "deviceScaleFactor": 1, "mobile": False}, session=True)

    def _read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=False, until=None):
        """Sends one command; waits for its answer and, when given, for an event of that name."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        result, seen = None, until is None
        while result is None or not seen:
            reply = self._read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                result = reply["result"]
            elif until and reply.get("method") == until:
                seen = True
        return result

    def screenshot(self, url):
        self.call("Page.navigate", {"url": url}, session=True, until="Page.loadEventFired")
        # The load event may come before a chosen srcset candidate is decoded and painted: wait
        # for every picture's decoding, then for two frames.
        self.call("Runtime.evaluate",
                  {"expression": "Promise.all(Array.from(document.images, i => i.decode().catch(() => null)))"
                                 ".then(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))))",
                   "awaitPromise": True}, session=True)
        shot = self.call("Page.captureScreenshot", {"format": "png"}, session=True)
        return base64.b64decode(shot["data"])

    def close(self):
        os.close(self.to_browser)
        self.process.wait(timeout=10)


def data_uri(part, parts_by_id, depth=0):
    """The part as a data: URI; a style sheet's cid: values become data: URIs first."""
    body = part.get_payload(decode=True)
    content_type = part.get_content_type()
    if content_type == "text/css" and depth < 8:
        text = body.decode("utf-8")
        text = re.sub(r"cid:([^\"')\s]+)", lambda m: data_uri(parts_by_id[m.group(1)], parts_by_id, depth + 1), text)
        body = text.encode("utf-8")
        content_type += ";charset=utf-8"
    return "data:%s;base64,%s" % (content_type, base64.b64encode(body).decode())


VML_REFERENCE = re.compile(r"<v:\w+\b[^>]*?\s(?:src|background)\s*=\s*[\"']?([^\"'\s>]+)", re.IGNORECASE)


def read_message(message_path):
    """The HTML part's text and the parts by content id."""
    with open(message_path, "rb") as f:
        message = email.message_from_bytes(f.read(), policy=email.policy.default)
    parts = [p for p in message.walk() if not p.is_multipart()]
    html = parts[0]
    parts_by_id = {p["Content-ID"][1:-1]: p for p in parts[1:] if p["Content-ID"]}
    return html.get_payload(decode=True).decode(html.get_content_charset()), parts_by_id


def unanswered_vml_references(message_path):
    page, parts_by_id = read_message(message_path)
    return [value for value in VML_REFERENCE.findall(page)
            if not (value.startswith("cid:") and value[4:] in parts_by_id)]


def message_as_data_url(message_path):
    page, parts_by_id = read_message(message_path)
    page = re.sub(r"cid:([^\"'\s>),]+)", lambda m: data_uri(parts_by_id[m.group(1)], parts_by_id), page)
    return "data:text/html;charset=utf-8;base64," + base64.b64encode(page.encode("utf-8")).decode()


def differing_pixels(first, second, folder):
    if first == second:
        return 0
    a, b = os.path.join(folder, "a.png"), os.path.join(folder, "b.png")
    with open(a, "wb") as f:
        f.write(first)
    with open(b, "wb") as f:
        f.write(second)
    compared = subprocess.run(["compare", "-metric", "AE", a, b, os.path.join(folder, "diff.png")],
                              capture_output=True, text=True)
    try:
        return int(float(compared.stderr.split()[0]))
    except (IndexError, ValueError):
        return -1


def main():
    cli, fixtures = sys.argv[1:3]
    pages = sys.argv[3:]
    failed = False
    with tempfile.TemporaryDirectory() as work:
        browser = Browser(os.path.join(work, "profile"))
        try:
            for page in pages:
                source = os.path.join(fixtures, page)
                message = os.path.join(work, page + ".eml")
                subprocess.run([cli, "compose", "--source", source, "--subject", "Render", "--output", message],
                               check=True)
                from_disk = browser.screenshot("file://" + source)
                from_message = browser.screenshot(message_as_data_url(message))
                differing = differing_pixels(from_disk, from_message, work)
                print("%s: %s" % (page, "same" if differing == 0 else "%d pixels differ" % differing))
                failed = failed or differing != 0
                for value in unanswered_vml_references(message):
                    print("%s: VML reference %s is no part of the message" % (page, value))
                    failed = True
        finally:
            browser.close()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
