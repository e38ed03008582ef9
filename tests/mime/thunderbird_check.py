"""Opens the message quillpost-cli composes from a fixture page in Thunderbird,
on a private virtual display with a private profile, and checks what it shows:
no part of the related body listed as an attachment, every <img> of the
message loaded, and every picture of the page drawn in the window (a block of
its colour, as large as the page shows it, in a screenshot of the window).

Usage: thunderbird_check.py QUILLPOST_CLI PAGE PICTURE...

Each PICTURE is a file of one colour that the page shows at its own size. The
browser is driven over Marionette on a loopback port; every other connection
goes to a closed loopback port. Exits 1 when something is wrong, 77 when
Thunderbird is not installed.
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

THUNDERBIRD = shutil.which("thunderbird")

# Quiet start, no first-run pages, and nowhere to connect but a closed loopback port.
PREFERENCES = {
    "mail.shell.checkDefaultClient": False,
    "mail.provider.enabled": False,
    "mailnews.start_page.enabled": False,
    "mail.rights.version": 1,
    "mail.winsearch.firstRunDone": True,
    "mailnews.auto_config.fetchFromISP.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "extensions.update.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "network.dns.disabled": True,
    "network.proxy.type": 1,
    "network.proxy.share_proxy_settings": True,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 9,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 9,
    "network.proxy.socks": "127.0.0.1",
    "network.proxy.socks_port": 9,
    "network.proxy.no_proxies_on": "",
}

# Run in the window's chrome: null until the message is shown, then what it shows.
PROBE = """
const win = Services.wm.getMostRecentWindow("mail:messageWindow");
if (!win || !win.messageBrowser) return null;
const about = win.messageBrowser.contentWindow;
if (!about || about.document.readyState != "complete" || !about.currentAttachments) return null;
const doc = about.getMessagePaneBrowser().contentDocument;
if (!doc || doc.readyState != "complete" || !doc.body || !doc.querySelector(".moz-text-html")) return null;
return {attachments: about.currentAttachments.map(a => a.name),
        images: Array.from(doc.images, i => ({src: i.getAttribute("src") || "srcset " + i.getAttribute("srcset"),
                                              loaded: i.complete && i.naturalWidth > 0}))};
"""


class Marionette:
    """The Marionette protocol: length-prefixed JSON, [0, id, command, params] and [1, id, error, result]."""

    def __init__(self, port, deadline):
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("Thunderbird did not open its Marionette port")
                time.sleep(0.25)
        self.buffer = b""
        self.next_id = 0
        self._read()  # the greeting

    def _read(self):
        while b":" not in self.buffer:
            self._fill()
        length, self.buffer = self.buffer.split(b":", 1)
        while len(self.buffer) < int(length):
            self._fill()
        packet, self.buffer = self.buffer[:int(length)], self.buffer[int(length):]
        return json.loads(packet)

    def _fill(self):
        chunk = self.sock.recv(1 << 16)
        if not chunk:
            raise RuntimeError("Thunderbird closed the Marionette connection")
        self.buffer += chunk

    def call(self, command, params=None):
        self.next_id += 1
        data = json.dumps([0, self.next_id, command, params or {}]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            reply = self._read()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise RuntimeError("%s: %s" % (command, reply[2].get("message", reply[2])))
                return reply[3]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def colour_of(picture):
    """The one colour of a picture file, as (r, g, b), and its size."""
    info = subprocess.run(["convert", picture, "-format", "%w %h %[pixel:p{0,0}]", "info:-"],
                          capture_output=True, text=True, check=True).stdout.split()
    return parse_colour(info[2]), (int(info[0]), int(info[1]))


def parse_colour(text):
    inside = text[text.index("(") + 1:text.index(")")]
    return tuple(int(float(value)) for value in inside.split(",")[:3])


def histogram(screenshot):
    """Colour -> number of pixels of that colour in the screenshot."""
    lines = subprocess.run(["convert", screenshot, "-alpha", "off", "-format", "%c", "histogram:info:-"],
                           capture_output=True, text=True, check=True).stdout.splitlines()
    counts = {}
    for line in lines:
        if ":" not in line or "(" not in line:
            continue
        count, rest = line.split(":", 1)
        colour = parse_colour(rest)
        counts[colour] = counts.get(colour, 0) + int(count)
    return counts


def pixels_near(counts, colour, tolerance=8):
    return sum(n for c, n in counts.items() if all(abs(a - b) <= tolerance for a, b in zip(c, colour)))


def main():
    if not THUNDERBIRD:
        print("thunderbird is not installed")
        sys.exit(77)
    cli, page = sys.argv[1:3]
    pictures = sys.argv[3:]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        message = os.path.join(work, "message.eml")
        subprocess.run([cli, "compose", "--source", page, "--from", "Ann <ann@example.com>", "--to",
                        "bob@example.com", "--subject", "Readers", "--output", message], check=True)
        profile = os.path.join(work, "profile")
        os.mkdir(profile)
        port = free_port()
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            for name, value in dict(PREFERENCES, **{"marionette.port": port}).items():
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", THUNDERBIRD, "--profile", profile,
                   "--no-remote", "--marionette", "-remote-allow-system-access", message]
        environment = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1", HOME=work)
        browser = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=environment, start_new_session=True)
        try:
            deadline = time.monotonic() + 90
            driver = Marionette(port, deadline)
            driver.call("WebDriver:NewSession", {"capabilities": {}})
            driver.call("Marionette:SetContext", {"value": "chrome"})
            shown = None
            while shown is None:
                if time.monotonic() > deadline:
                    raise RuntimeError("the message window did not show the message")
                shown = driver.call("WebDriver:ExecuteScript", {"script": PROBE, "args": []}).get("value")
                if shown is None:
                    time.sleep(0.25)
            # The window's pictures decode after the load event; give them a moment.
            time.sleep(1)
            for handle in driver.call("WebDriver:GetWindowHandles"):
                driver.call("WebDriver:SwitchToWindow", {"handle": handle})
                kind = driver.call("WebDriver:ExecuteScript", {
                    "script": "return document.documentElement.getAttribute('windowtype');", "args": []})
                if kind.get("value") == "mail:messageWindow":
                    break
            shot = base64.b64decode(driver.call("WebDriver:TakeScreenshot", {"full": False})["value"])
            screenshot = os.path.join(work, "window.png")
            with open(screenshot, "wb") as f:
                f.write(shot)
            try:
                driver.call("Marionette:Quit", {"flags": ["eForceQuit"]})
            except RuntimeError:
                pass
        finally:
            try:
                browser.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(browser.pid, 9)
                browser.wait()

        if shown["attachments"]:
            problems.append("listed as attachments: " + ", ".join(shown["attachments"]))
        for image in shown["images"]:
            if not image["loaded"]:
                problems.append("picture not loaded: " + image["src"])
        counts = histogram(screenshot)
        for picture in pictures:
            colour, (width, height) = colour_of(picture)
            drawn = pixels_near(counts, colour)
            if drawn < width * height:
                problems.append("%s: %d of its %d pixels drawn" % (os.path.basename(picture), drawn, width * height))
            else:
                print("%s: drawn" % os.path.basename(picture))
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
