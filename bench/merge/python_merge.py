"""The peer a script would be: Python's email builds each row's message of a
page with its pictures embedded as related parts and an attachment, the name
HTML-escaped into the page, the subject and List-Unsubscribe filled, and
smtplib sends them one transaction each over one connection.

Usage: python_merge.py HOST PORT PAGE_FOLDER LIST_CSV ATTACHMENT
"""

import csv
import html
import mimetypes
import os
import smtplib
import sys
import urllib.parse
from email.message import EmailMessage
from email.utils import formataddr, make_msgid


def main():
    host, port, folder, list_path, attachment = sys.argv[1:6]
    with open(os.path.join(folder, "newsletter.html"), encoding="utf-8") as source:
        page = source.read()
    pictures = []
    for name in ("photo.png", "images/logo.png"):
        with open(os.path.join(folder, name), "rb") as picture:
            pictures.append((name, picture.read()))
    with open(attachment, "rb") as data:
        attached = data.read()
    with open(list_path, newline="", encoding="utf-8") as rows_file:
        rows = list(csv.DictReader(rows_file))
    server = smtplib.SMTP(host, int(port))
    for row in rows:
        cids = {name: make_msgid(domain="quillpost.test") for name, _ in pictures}
        body = page.replace("{{name}}", html.escape(row["name"]))
        for name, cid in cids.items():
            body = body.replace('src="%s"' % name, 'src="cid:%s"' % cid[1:-1])
        message = EmailMessage()
        message["From"] = "Bench <bench@quillpost.test>"
        message["To"] = formataddr((row["name"], row["email"]))
        message["Subject"] = "Spring news for %s" % row["name"]
        message["List-Unsubscribe"] = "<https://quillpost.test/u?e=%s>" % urllib.parse.quote(row["email"], safe="")
        message["List-Unsubscribe-Post"] = "List-Unsubscribe=One-Click"
        message.set_content(body, subtype="html", cte="base64")
        for name, data in pictures:
            kind, sub = mimetypes.guess_type(name)[0].split("/")
            message.add_related(data, maintype=kind, subtype=sub, cid=cids[name], filename=os.path.basename(name))
        message.add_attachment(attached, maintype="application", subtype="octet-stream", filename="prices.bin")
        refused = server.send_message(message, from_addr="bench@quillpost.test", to_addrs=[row["email"]])
        if refused:
            sys.exit("refused: %s" % refused)
    server.quit()


if __name__ == "__main__":
    main()
