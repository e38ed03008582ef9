"""Python's email package composing the benchmark's messages.

  compose_python.py BODY ATTACHMENT OUTPUT   body text and one attachment
  compose_python.py --html PAGE OUTPUT       the page alone as a base64 text/html body
"""
import sys
from email.generator import BytesGenerator
from email.message import EmailMessage
from email.policy import SMTP


def main(body_path, attachment_path, output_path):
    message = EmailMessage()
    message["From"] = "Ann <ann@example.org>"
    message["To"] = "bob@example.org"
    message["Subject"] = "Benchmark"
    with open(body_path, encoding="utf-8") as body:
        message.set_content(body.read(), cte="base64")
    with open(attachment_path, "rb") as attachment:
        message.add_attachment(attachment.read(), maintype="application", subtype="octet-stream",
                               filename="attachment.bin")
    with open(output_path, "wb") as output:
        BytesGenerator(output, policy=SMTP).flatten(message)


def main_html(page_path, output_path):
    message = EmailMessage()
    message["From"] = "Ann <ann@example.org>"
    message["To"] = "bob@example.org"
    message["Subject"] = "Benchmark"
    with open(page_path, "rb") as page:
        message.set_content(page.read(), maintype="text", subtype="html", cte="base64")
    with open(output_path, "wb") as output:
        BytesGenerator(output, policy=SMTP).flatten(message)


if __name__ == "__main__":
    if sys.argv[1] == "--html":
        main_html(*sys.argv[2:4])
    else:
        main(*sys.argv[1:4])
