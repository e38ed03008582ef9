#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mime/message_writer.h"
#include "mime/multipart_tree.h"
#include "mime/resource_scanner.h"
#include "platform/result.h"

namespace quillpost {

// Writes an HTML page as a multipart/related message: the page with its local
// references turned into "cid:" references, then one part per embedded file;
// inside multipart/mixed, before the attachments, when there are any.
class HtmlMessageWriter final : public MessageWriter {
public:
    HtmlMessageWriter();
    Result<void, MessageFailureCause> CreateMessage() override;

    // What the last CreateMessage found in the page; kept until the writer goes.
    const ResourceScanner& Scanner() const { return scanner_; }
    // Keeps a finding for every reference met (for the pre-flight report).
    void KeepFindings(bool keep) { keepFindings_ = keep; }
    // Where the HTML part's charset comes from.
    enum class CharsetOrigin {
        Declared,          // a meta tag
        ByteOrderMark,     // a UTF-8 byte order mark, which the part leaves out
        Utf8Content,       // undeclared, valid UTF-8 beyond ASCII
        Windows1252Bytes,  // undeclared, with bytes 0x80 to 0x9F, Windows-1252's letters and signs
        Default,           // undeclared: iso-8859-1
    };
    // The charset the HTML part was given, and why.
    const std::string& Charset() const { return charset_; }
    CharsetOrigin Origin() const { return charsetOrigin_; }
    bool CharsetDeclared() const { return charsetOrigin_ == CharsetOrigin::Declared; }
    // The file name and content type the part of an embedded file gets.
    std::string PartName(const std::string& path) const { return DescribeFilePart(path).fileName; }
    std::string PartContentType(const std::string& path) const { return DescribeFilePart(path).contentType; }

private:
    bool ReadPage();
    // The body's nesting: related (the page and its files), inside alternative
    // with a text rendering, inside mixed with attachments.
    MimeNode BodyTree(const std::string& charset);
    void WriteHtmlPart(std::string_view delimiter, const std::string& charset);
    // Nothing is written when the file cannot be opened; the failure names it.
    Result<void, MessageFailureCause> WriteRelatedPart(const ResourceEntry& resource, std::string_view delimiter);

    std::optional<InputFile> source_;
    ResourceScanner scanner_;
    bool keepFindings_ = false;
    std::string charset_;
    CharsetOrigin charsetOrigin_ = CharsetOrigin::Default;
    bool byteOrderMark_ = false;
};

}  // namespace quillpost
