#include "mime/preflight.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "mime/file_streams.h"
#include "mime/html_message_writer.h"
#include "mime/message_file.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/path.h"
#include "platform/text.h"

namespace quillpost {
namespace {

const char* OutcomeText(ReferenceOutcome outcome) {
    switch (outcome) {
        case ReferenceOutcome::Embedded: return "embedded";
        case ReferenceOutcome::Remote: return "remote";
        case ReferenceOutcome::Missing: return "missing";
        case ReferenceOutcome::NotLocal: return "left alone";
        case ReferenceOutcome::LeftOut: return "left out";
        case ReferenceOutcome::Folder:
        case ReferenceOutcome::TooLong:
        case ReferenceOutcome::Overlap: return "not embeddable";
    }
    return "";
}

std::string Bytes(std::uint64_t count) { return GroupedDigits(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

std::size_t PreflightReport::EmbeddedScripts() const {
    std::vector<std::string_view> paths;
    for (const PreflightReference& reference : references) {
        if (reference.found.outcome == ReferenceOutcome::Embedded && reference.found.where == "script src" &&
            std::find(paths.begin(), paths.end(), reference.found.path) == paths.end())
            paths.push_back(reference.found.path);
    }
    return paths.size();
}

bool PreflightReport::MissingLocalFile() const {
    return std::any_of(references.begin(), references.end(), [](const PreflightReference& reference) {
        return reference.found.outcome == ReferenceOutcome::Missing;
    });
}

Result<PreflightReport, MessageFailureCause> CheckPage(const MessageDraft& draft) {
    TemporaryMessagePath output;
    HtmlMessageWriter writer;
    writer.Draft() = draft;
    writer.Output().path = output.Path();
    writer.KeepFindings(true);
    if (output.Path().empty()) return Failure<MessageFailureCause>{MessageFileErrorText(), {}};
    if (Result<void, MessageFailureCause> written = writer.CreateMessage(); !written)
        return Failure<MessageFailureCause>{MessageFileErrorText(), written.error().cause};
    PreflightReport report;
    report.page = draft.sourcePath;
    report.charset = writer.Charset();
    report.charsetDeclared = writer.CharsetDeclared();
    switch (writer.Origin()) {
        case HtmlMessageWriter::CharsetOrigin::Declared: report.charsetOrigin = "declared"; break;
        case HtmlMessageWriter::CharsetOrigin::ByteOrderMark: report.charsetOrigin = "byte order mark"; break;
        case HtmlMessageWriter::CharsetOrigin::Utf8Content:
            report.charsetOrigin = "not declared; the page is UTF-8";
            break;
        case HtmlMessageWriter::CharsetOrigin::Windows1252Bytes:
            report.charsetOrigin = "not declared; the page has Windows-1252 letters";
            break;
        case HtmlMessageWriter::CharsetOrigin::Default: report.charsetOrigin = "not declared; the default"; break;
    }
    report.attachments = draft.attachments.size();
    report.messageSize = FileSizeOf(output.Path()).value_or(0);
    for (const ResourceEntry& resource : writer.Scanner().Resources().Entries()) {
        if (InputFile::Open(resource.path)) ++report.embeddedParts;
    }
    // In the order a reader meets them: the page from top to bottom, then each sheet.
    std::vector<FoundReference> findings = writer.Scanner().Findings();
    std::vector<std::string> sources;
    for (const FoundReference& found : findings)
        if (std::find(sources.begin(), sources.end(), found.source) == sources.end()) sources.push_back(found.source);
    const auto rank = [&](const FoundReference& found) {
        return std::pair(std::find(sources.begin(), sources.end(), found.source) - sources.begin(), found.position);
    };
    std::stable_sort(findings.begin(), findings.end(),
                     [&](const FoundReference& a, const FoundReference& b) { return rank(a) < rank(b); });
    for (const FoundReference& found : findings) {
        PreflightReference reference;
        reference.found = found;
        switch (found.outcome) {
            case ReferenceOutcome::Embedded:
                if (std::optional<InputFile> file = InputFile::Open(found.path)) {
                    reference.partName = writer.PartName(found.path);
                    reference.contentType = writer.PartContentType(found.path);
                    reference.size = file->Size();
                } else {
                    reference.found.outcome = ReferenceOutcome::Folder;
                    reference.problem = "cannot be read";
                }
                break;
            case ReferenceOutcome::Folder: reference.problem = "names a folder"; break;
            case ReferenceOutcome::TooLong: reference.problem = "longer than 519 characters"; break;
            case ReferenceOutcome::Overlap: reference.problem = "lies inside another reference"; break;
            case ReferenceOutcome::LeftOut: reference.problem = found.reason; break;
            default: break;
        }
        report.references.push_back(std::move(reference));
    }
    return report;
}

std::string FormatPreflightReport(const PreflightReport& report) {
    // Names come from the disk and the page: escaped, so that none can end its line.
    std::string text = "Page: " + EscapeControlCharacters(report.page) + "\n";
    text += "Charset: " + report.charset + " (" + report.charsetOrigin + ")\n";
    text += "References: " + std::to_string(report.references.size()) + "\n";
    for (const PreflightReference& reference : report.references) {
        const FoundReference& found = reference.found;
        char head[64];
        std::snprintf(head, sizeof head, "  %-15s %-22s ", OutcomeText(found.outcome),
                      EscapeControlCharacters(found.where).c_str());
        text += head + EscapeControlCharacters(found.value);
        if (found.outcome == ReferenceOutcome::Embedded) {
            text += found.inlineData ? " -> data: URI in the style, "
                                     : " -> " + EscapeControlCharacters(reference.partName) + ", ";
            text += Bytes(reference.size) + ", " + reference.contentType;
            if (!found.droppedSuffix.empty())
                text += " (" + EscapeControlCharacters(found.droppedSuffix) + " left out)";
        } else if (found.outcome == ReferenceOutcome::Missing) {
            text += " (no file " + EscapeControlCharacters(found.path) + ")";
        } else if (!reference.problem.empty()) {
            text += ": " + reference.problem;
        }
        text += "\n";
    }
    if (const std::size_t scripts = report.EmbeddedScripts()) {
        text += "Warning: " + std::to_string(scripts) + (scripts == 1 ? " script is" : " scripts are") +
                " embedded. Mail readers never run scripts, and some providers refuse messages\n"
                "  with script parts: leave them out with --no-scripts (Options: \"" +
                std::string(kLeaveOutScriptsLabel) + "\").\n";
    }
    text += "Message: " + Bytes(report.messageSize) + ", " + std::to_string(report.embeddedParts) + " embedded part" +
            (report.embeddedParts == 1 ? "" : "s") + ", " + std::to_string(report.attachments) + " attachment" +
            (report.attachments == 1 ? "" : "s") + "\n";
    return text;
}

}  // namespace quillpost
