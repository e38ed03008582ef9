#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/message_draft.h"
#include "mime/message_failure.h"
#include "mime/resource_scanner.h"
#include "platform/result.h"

namespace quillpost {

// The Options switch that leaves scripts out, as the window labels it.
inline constexpr std::string_view kLeaveOutScriptsLabel = "Leave scripts out of the message";

// One reference of the page as the message will treat it.
struct PreflightReference {
    FoundReference found;
    std::string partName;     // embedded: the part's file name
    std::string contentType;  // embedded: the part's content type
    std::uint64_t size = 0;   // embedded: the file's size in bytes
    std::string problem;      // why a local reference is not embedded, when it is not
};

// What a page gives before it is sent: every reference, the charset and the size.
struct PreflightReport {
    std::string page;
    std::vector<PreflightReference> references;
    std::string charset;
    bool charsetDeclared = false;
    std::string charsetOrigin;  // "declared", "byte order mark", "not declared; ..."
    std::size_t embeddedParts = 0;
    std::size_t attachments = 0;
    std::uint64_t messageSize = 0;

    // True when a local reference names a file that does not exist.
    bool MissingLocalFile() const;
    // The distinct script files embedded.
    std::size_t EmbeddedScripts() const;
};

// Composes the HTML message of the draft into a temporary file, reads what
// it holds and removes it; the failure when the message cannot be written.
Result<PreflightReport, MessageFailureCause> CheckPage(const MessageDraft& draft);

// The report as lines of text for a terminal.
std::string FormatPreflightReport(const PreflightReport& report);

}  // namespace quillpost
