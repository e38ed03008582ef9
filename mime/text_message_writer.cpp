#include "mime/text_message_writer.h"

namespace quillpost {

bool TextMessageWriter::ReadTextFile() {
    std::optional<std::string> content = source_->ReadWhole();
    if (!content) return false;
    // NUL bytes are kept: the text is sent whole.
    text_ = NormalizeLineEnds(*content);
    return true;
}

bool TextMessageWriter::CreateMessage() {
    if (spec_.sourcePath.empty() || spec_.outputPath.empty()) return false;

    const auto attachments = static_cast<unsigned>(spec_.attachments.size());
    const bool succeeded = [&] {
        source_ = InputFile::Open(spec_.sourcePath);
        if (!source_ || !ReadTextFile()) return false;
        StartProgress(attachments == 0 ? 3 : attachments + 5);
        StepProgress();
        if (!CreateOutputFile()) return false;
        if (attachments == 0) {
            StepProgress();
            WriteAddressHeaders();
            Write("X-Priority: 3\r\nX-Mailer: Quillpost\r\n");
            Write("MIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n");
            StepProgress();
            WriteBase64Text(text_);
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
        Write("--" + mainBoundary_ + "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n");
        WriteBase64Text(text_);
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
