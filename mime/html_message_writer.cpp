#include "mime/html_message_writer.h"

#include "mime/html_text.h"
#include "mime/utf8.h"
#include "platform/path.h"

namespace quillpost {
namespace {

constexpr const char* kDefaultCharset = "iso-8859-1";

}  // namespace

HtmlMessageWriter::HtmlMessageWriter() : scanner_(MessageHostName(), Environment().random) {}

bool HtmlMessageWriter::ReadPage() {
    std::optional<std::string> content = ReadNormalizedText(*source_);
    if (!content) return false;
    // NUL bytes are kept: the page is scanned and sent whole.
    scanner_.SetNormalizedPage(std::move(*content));
    return true;
}

bool HtmlMessageWriter::CreateMessage() {
    ClearFailure();
    if (spec_.sourcePath.empty() || spec_.outputPath.empty()) {
        FailOnSource();
        return false;
    }
    // Relative references are looked up in the page's folder; the process's
    // current folder is never changed, so other threads are not affected.
    const std::optional<std::string> folder = DirectoryPart(spec_.sourcePath);
    if (!folder || !IsDirectory(*folder)) {
        FailOnSource();
        return false;
    }

    scanner_ = ResourceScanner(Environment().hostName(), Environment().random);
    scanner_.SetPageFolder(*folder);
    scanner_.KeepFindings(keepFindings_);
    const std::size_t attachments = spec_.attachments.size();

    const bool succeeded = [&] {
        source_ = InputFile::Open(spec_.sourcePath);
        if (!source_ || !ReadPage()) {
            FailOnSource();
            return false;
        }
        scanner_.CollectAllReferences();
        StartProgress(static_cast<unsigned>(scanner_.Resources().Size() + attachments + 7));
        StepProgress();
        std::string charset;
        charsetDeclared_ = scanner_.DetectCharset(charset);
        if (!charsetDeclared_) charset = IsNonAsciiUtf8(scanner_.PageText()) ? "utf-8" : kDefaultCharset;
        charset_ = charset;
        StepProgress();
        if (!CreateOutputFile()) return false;
        StepProgress();
        mainBoundary_ = MakeBoundary();
        if (spec_.textAlternative) {
            alternativeBoundary_ = attachments > 0 ? MakeBoundary() : mainBoundary_;
            innerBoundary_ = MakeBoundary();
        } else {
            innerBoundary_ = attachments > 0 ? MakeBoundary() : mainBoundary_;
        }
        StepProgress();
        WriteHtmlHeaders();
        StepProgress();
        WriteHtmlPart(charset);
        for (const ResourceEntry& resource : scanner_.Resources().Entries()) {
            StepProgress();
            WriteRelatedPart(resource);
        }
        StepProgress();
        if (attachments > 0 || spec_.textAlternative) Write("--" + innerBoundary_ + "--\r\n\r\n");
        if (attachments > 0 && spec_.textAlternative) Write("--" + alternativeBoundary_ + "--\r\n\r\n");
        WriteAttachments();
        StepProgress();
        WriteClosingBoundary();
        return true;
    }();

    scanner_.ReleasePage();
    source_.reset();
    return FinishMessage(succeeded);
}

void HtmlMessageWriter::WriteHtmlHeaders() {
    WriteAddressHeaders();
    const char* type = !spec_.attachments.empty() ? "mixed" : spec_.textAlternative ? "alternative" : "related";
    Write(std::string("MIME-Version: 1.0\r\nContent-Type: multipart/") + type + ";\r\n\tboundary=\"" +
          mainBoundary_ + "\"\r\n");
    Write("X-Priority: 3\r\nX-Mailer: Quillpost\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n");
}

void HtmlMessageWriter::WriteHtmlPart(const std::string& charset) {
    if (spec_.textAlternative) {
        if (!spec_.attachments.empty()) {
            Write("--" + mainBoundary_ + "\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"" +
                  alternativeBoundary_ + "\"\r\n\r\n\r\n");
        }
        // The plainest rendering first: readers show the last part they can.
        Write("--" + alternativeBoundary_ +
              "\r\nContent-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n");
        WriteBodyText(HtmlToText(scanner_.PageText(), charset), MessageLayout::Slot::TextBody);
        Write("\r\n\r\n--" + alternativeBoundary_ + "\r\nContent-Type: multipart/related;\r\n\tboundary=\"" +
              innerBoundary_ + "\"\r\n\r\n\r\n");
    } else if (!spec_.attachments.empty()) {
        Write("--" + mainBoundary_ + "\r\nContent-Type: multipart/related;\r\n\tboundary=\"" + innerBoundary_ +
              "\"\r\n\r\n\r\n");
    }
    Write("--" + innerBoundary_ + "\r\nContent-Type: text/html;\r\n\tcharset=\"" + charset +
          "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n");
    if (RecordsLayout()) {
        // Filled per recipient later, so it is kept whole once.
        std::string page;
        scanner_.WriteRewrittenPage([&page](std::string_view piece) { page.append(piece); });
        SetLayoutCharset(charset);
        WriteBodyText(page, MessageLayout::Slot::HtmlBody);
    } else {
        // The changed page goes out piece by piece: it is never built whole.
        BeginBase64();
        scanner_.WriteRewrittenPage([this](std::string_view piece) { AddBase64(piece); });
        EndBase64();
    }
    Write("\r\n\r\n");
}

bool HtmlMessageWriter::WriteRelatedPart(const ResourceEntry& resource) {
    const FilePart part = DescribeFilePart(resource.path);
    std::optional<InputFile> file;
    if (!resource.rewrittenText) {
        file = InputFile::Open(resource.path);
        if (!file) return false;
    }
    Write("--" + innerBoundary_ + "\r\nContent-Type: " + part.contentType + ";\r\n" +
          NameParameterLines("name", part.fileName) + "\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <" + resource.contentId + ">\r\n\r\n");
    if (resource.rewrittenText) WriteBase64Text(*resource.rewrittenText);
    else WriteFileAsBase64Body(*file);
    Write("\r\n\r\n");
    return true;
}

}  // namespace quillpost
