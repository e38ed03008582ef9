"""Python's email package composing the benchmark's message: body text, one attachment."""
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


if __name__ == "__main__":
    main(*sys.argv[1:4])
