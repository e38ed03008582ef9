#include "mime/text_message_writer.h"

#include "mime/utf8.h"

namespace quillpost {

bool TextMessageWriter::ReadTextFile() {
    std::optional<std::string> content = ReadNormalizedText(*source_);
    if (!content) return false;
    // NUL bytes are kept: the text is sent whole.
    text_ = std::move(*content);
    return true;
}

std::string TextMessageWriter::TextContentType() const {
    // Without a charset readers take the text as US-ASCII, which garbles UTF-8.
    return IsNonAsciiUtf8(text_) ? "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n"
                                 : "Content-Type: text/plain\r\n";
}

Result<void, MessageFailureCause> TextMessageWriter::CreateMessage() {
    ClearFailure();
    if (draft_.sourcePath.empty() || destination_.path.empty()) {
        FailOnSource();
        return Failed();
    }

    const auto attachments = static_cast<unsigned>(draft_.attachments.size());
    const bool succeeded = [&] {
        source_ = InputFile::Open(draft_.sourcePath);
        if (!source_ || !ReadTextFile()) {
            FailOnSource();
            return false;
        }
        StartProgress(attachments == 0 ? 3 : attachments + 5);
        StepProgress();
        if (!CreateOutputFile()) return false;
        if (attachments == 0) {
            StepProgress();
            WriteAddressHeaders();
            Write("X-Priority: 3\r\nX-Mailer: Quillpost\r\n");
            Write("MIME-Version: 1.0\r\n" + TextContentType() + "Content-Transfer-Encoding: base64\r\n\r\n");
            StepProgress();
            WriteBodyText(text_, MessageLayout::Slot::TextBody);
            Write("\r\n\r\n");
            return true;
        }
        StepProgress();
        mainBoundary_ = MakeBoundary();
        StepProgress();
        WriteAddressHeaders();
        Write("MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"" + mainBoundary_ + "\"\r\n");
        Write("X-Priority: 3\r\nX-Mailer: Quillpost 2.0.617\r\n\r\n");
        StepProgress();
        Write("--" + mainBoundary_ + "\r\n" + TextContentType() + "Content-Transfer-Encoding: base64\r\n\r\n");
        WriteBodyText(text_, MessageLayout::Slot::TextBody);
        Write("\r\n\r\n");
        WriteAttachments();
        StepProgress();
        WriteClosingBoundary();
        return true;
    }();

    text_ = {};
    source_.reset();
    return FinishMessage(succeeded);
}

}  // namespace quillpost
