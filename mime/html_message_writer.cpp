#include "mime/html_message_writer.h"

#include <algorithm>

#include "mime/html_text.h"
#include "mime/multipart_tree.h"
#include "mime/utf8.h"
#include "platform/path.h"

namespace quillpost {
namespace {

constexpr const char* kDefaultCharset = "iso-8859-1";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Bytes that are controls in ISO-8859-1 and letters and signs in Windows-1252.
bool HasWindows1252Bytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 && byte <= 0x9F;
    });
}

}  // namespace

HtmlMessageWriter::HtmlMessageWriter() : scanner_(MessageHostName(), Environment().random) {}

bool HtmlMessageWriter::ReadPage() {
    std::optional<std::string> content = ReadNormalizedText(*source_);
    if (!content) return false;
    // The byte order mark declares UTF-8; the part says so in its header instead.
    byteOrderMark_ = content->starts_with(kUtf8ByteOrderMark);
    if (byteOrderMark_) content->erase(0, kUtf8ByteOrderMark.size());
    // NUL bytes are kept: the page is scanned and sent whole.
    scanner_.SetNormalizedPage(std::move(*content));
    return true;
}

Result<void, MessageFailureCause> HtmlMessageWriter::CreateMessage() {
    ClearFailure();
    if (draft_.sourcePath.empty() || destination_.path.empty()) {
        FailOnSource();
        return Failed();
    }
    // Relative references are looked up in the page's folder; the process's
    // current folder is never changed, so other threads are not affected.
    const std::optional<std::string> folder = DirectoryPart(draft_.sourcePath);
    if (!folder || !IsDirectory(*folder)) {
        FailOnSource();
        return Failed();
    }

    scanner_ = ResourceScanner(MessageIdDomain(), Environment().random);
    scanner_.SetPageFolder(*folder);
    scanner_.KeepFindings(keepFindings_);
    scanner_.LeaveOutScripts(draft_.leaveOutScripts);
    scanner_.SetContentTypeOf([this](const std::string& path) { return DescribeFilePart(path).contentType; });
    const std::size_t attachments = draft_.attachments.size();

    const bool succeeded = [&] {
        source_ = InputFile::Open(draft_.sourcePath);
        if (!source_ || !ReadPage()) {
            FailOnSource();
            return false;
        }
        scanner_.CollectAllReferences();
        if (destination_.notes) {
            destination_.notes->missingReferences = scanner_.MissingReferences();
            destination_.notes->unreadableFiles.clear();
        }
        StartProgress(static_cast<unsigned>(scanner_.Resources().Size() + attachments + 7));
        StepProgress();
        std::string charset;
        const std::string& page = scanner_.PageText();
        if (byteOrderMark_) {
            charset = "utf-8";
            charsetOrigin_ = CharsetOrigin::ByteOrderMark;
        } else if (scanner_.DetectCharset(charset)) {
            charsetOrigin_ = CharsetOrigin::Declared;
        } else if (IsNonAsciiUtf8(page)) {
            charset = "utf-8";
            charsetOrigin_ = CharsetOrigin::Utf8Content;
        } else if (HasWindows1252Bytes(page)) {
            charset = "windows-1252";
            charsetOrigin_ = CharsetOrigin::Windows1252Bytes;
        } else {
            charset = kDefaultCharset;
            charsetOrigin_ = CharsetOrigin::Default;
        }
        charset_ = charset;
        StepProgress();
        if (!CreateOutputFile()) return false;
        StepProgress();
        MimeNode body = BodyTree(charset);
        AssignBoundaries(body, [this] { return MakeBoundary(); });
        mainBoundary_ = body.boundary;
        StepProgress();
        WriteAddressHeaders();
        Write("MIME-Version: 1.0\r\n" + MultipartContentType(body) +
              "X-Priority: 3\r\nX-Mailer: Quillpost\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n");
        StepProgress();
        WriteMultipartBody(body, [this](std::string_view bytes) { Write(bytes); });
        StepProgress();
        return true;
    }();

    scanner_.ReleasePage();
    source_.reset();
    return FinishMessage(succeeded);
}

MimeNode HtmlMessageWriter::BodyTree(const std::string& charset) {
    // The page and the files it shows; a text rendering beside them; the
    // attachments after both.
    std::vector<MimeNode> related;
    related.push_back(MimeNode::Single([this, charset](std::string_view delimiter) {
        WriteHtmlPart(delimiter, charset);
        StepProgress();
    }));
    for (const ResourceEntry& resource : scanner_.Resources().Entries()) {
        related.push_back(MimeNode::Single([this, &resource](std::string_view delimiter) {
            StepProgress();
            Result<void, MessageFailureCause> written = WriteRelatedPart(resource, delimiter);
            // The page still refers to the part, so the callers warn. A folder never was a part.
            if (!written && destination_.notes && !IsDirectory(resource.path))
                destination_.notes->unreadableFiles.push_back(written.error().cause.path);
        }));
    }
    MimeNode body = MimeNode::Multipart("related", std::move(related), "text/html");
    if (draft_.textAlternative) {
        // The plainest rendering first: readers show the last part they can.
        MimeNode text = MimeNode::Single([this, charset](std::string_view delimiter) {
            Write(std::string(delimiter) +
                  "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n");
            WriteBodyText(HtmlToText(scanner_.PageText(), charset), MessageLayout::Slot::TextBody);
            Write("\r\n\r\n");
        });
        std::vector<MimeNode> renderings;
        renderings.push_back(std::move(text));
        renderings.push_back(std::move(body));
        body = MimeNode::Multipart("alternative", std::move(renderings));
    }
    if (!draft_.attachments.empty()) {
        std::vector<MimeNode> parts;
        parts.push_back(std::move(body));
        for (const std::string& path : draft_.attachments) {
            parts.push_back(MimeNode::Single([this, &path](std::string_view delimiter) {
                StepProgress();
                WriteAttachmentPart(path, delimiter);
            }));
        }
        body = MimeNode::Multipart("mixed", std::move(parts));
    }
    return body;
}

void HtmlMessageWriter::WriteHtmlPart(std::string_view delimiter, const std::string& charset) {
    Write(std::string(delimiter) + "Content-Type: text/html;\r\n\tcharset=\"" + charset +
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

Result<void, MessageFailureCause> HtmlMessageWriter::WriteRelatedPart(const ResourceEntry& resource,
                                                                      std::string_view delimiter) {
    const FilePart part = DescribeFilePart(resource.path);
    std::optional<InputFile> file;
    if (!resource.rewrittenText) {
        file = InputFile::Open(resource.path);
        if (!file) {
            std::string problem = AttachmentProblem(resource.path);
            if (problem.empty()) problem = "The file " + resource.path + " cannot be read.";
            return quillpost::Failure<MessageFailureCause>{std::move(problem),
                                                           {MessageFailure::EmbeddedFileUnreadable, resource.path}};
        }
    }
    // Inline: a part the page shows is no attachment, also when only a style sheet refers to it.
    Write(std::string(delimiter) + "Content-Type: " + part.contentType + ";\r\n" +
          NameParameterLines("name", part.fileName) + "\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <" +
          resource.contentId + ">\r\nContent-Disposition: inline;\r\n" + NameParameterLines("filename", part.fileName) +
          "\r\n\r\n");
    if (resource.rewrittenText) WriteBase64Text(*resource.rewrittenText);
    else WriteFileAsBase64Body(*file);
    Write("\r\n\r\n");
    return {};
}

}  // namespace quillpost
