#pragma once

#include <optional>
#include <string>

#include "mime/message_writer.h"
#include "mime/resource_scanner.h"

namespace quillpost {

// Writes an HTML page as a multipart/related message: the page with its local
// references turned into "cid:" references, then one part per embedded file;
// inside multipart/mixed, before the attachments, when there are any.
class HtmlMessageWriter final : public MessageWriter {
public:
    HtmlMessageWriter();
    bool CreateMessage() override;

    // What the last CreateMessage found in the page; kept until the writer goes.
    const ResourceScanner& Scanner() const { return scanner_; }

private:
    bool ReadPage();
    void WriteHtmlHeaders();
    void WriteHtmlPart(const std::string& charset);
    // False when the file cannot be opened; nothing is written then.
    bool WriteRelatedPart(const ResourceEntry& resource);

    std::optional<InputFile> source_;
    ResourceScanner scanner_;
    std::string innerBoundary_;
};

}  // namespace quillpost
