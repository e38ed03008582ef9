#include "cli/message_options.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "mime/message_failure.h"
#include "mime/message_file.h"

namespace quillpost::cli {

ArgumentParser::ArgumentParser(bool messageOptions) {
    if (!messageOptions) return;
    AddSwitch("--text", text_);
    AddSwitch("--text-alternative", message_.textAlternative);
    AddSwitch("--no-scripts", message_.leaveOutScripts);
    AddValue("--source", message_.sourcePath);
    AddValue("--subject", message_.subject);
    AddValue("--from", message_.from);
    AddValue("--to", message_.to);
    AddValue("--cc", message_.cc);
    AddList("--attach", message_.attachments);
    BulkHeaderOptions& bulk = message_.bulkHeaders;
    AddValue("--unsubscribe-url", bulk.unsubscribeUrl);
    AddValue("--unsubscribe-mailto", bulk.unsubscribeMailto);
    AddValue("--list-id", bulk.listId);
    AddValue("--reply-to", bulk.replyTo);
    AddSwitch("--precedence-bulk", bulk.precedenceBulk);
    AddSwitch("--auto-submitted", bulk.autoSubmitted);
    AddList("--header", headerTexts_);
}

void ArgumentParser::AddSwitch(std::string_view name, bool& flag) {
    Option option;
    option.name = name;
    option.flag = &flag;
    options_.push_back(std::move(option));
}

void ArgumentParser::AddValue(std::string_view name, std::string& value) {
    Option option;
    option.name = name;
    option.value = &value;
    options_.push_back(std::move(option));
}

void ArgumentParser::AddList(std::string_view name, std::vector<std::string>& values) {
    Option option;
    option.name = name;
    option.list = &values;
    options_.push_back(std::move(option));
}

// The reason must not be empty, because Parse recognises a refused option by its non-empty
// refusal.
void ArgumentParser::AddRefused(std::string_view name, std::string reason) {
    Option option;
    option.name = name;
    option.refusal = std::move(reason);
    options_.push_back(std::move(option));
}

ArgumentParser::Result ArgumentParser::Parse(int argc, char** argv, std::string& error) {
    for (int index = 0; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") return Result::Help;
        const Option* found = nullptr;
        std::optional<std::string_view> inlineValue;
        for (const Option& option : options_) {
            if (argument == option.name) {
                found = &option;
                break;
            }
            const bool takesValue = !option.flag;
            if (takesValue && argument.size() > option.name.size() && argument.starts_with(option.name) &&
                argument[option.name.size()] == '=') {
                found = &option;
                inlineValue = argument.substr(option.name.size() + 1);
                break;
            }
        }
        if (!found) {
            error = (argument.starts_with("-") ? "unknown option " : "unexpected argument ") + std::string(argument);
            return Result::Invalid;
        }
        if (!found->refusal.empty()) {
            error = found->refusal;
            return Result::Invalid;
        }
        if (found->flag) {
            *found->flag = true;
            given_.insert(found->name);
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = std::string(*inlineValue);
        } else if (index + 1 < argc) {
            value = argv[++index];
        } else {
            error = "option " + found->name + " needs a value";
            return Result::Invalid;
        }
        if (found->list) {
            found->list->push_back(std::move(value));
        } else {
            if (!given_.insert(found->name).second) {
                error = "option " + found->name + " is given twice";
                return Result::Invalid;
            }
            *found->value = std::move(value);
        }
        given_.insert(found->name);
    }
    message_.type = text_ ? MailType::Text : MailType::Html;
    if (text_ && message_.textAlternative) {
        error = "--text-alternative is for HTML pages, and --text writes a text message";
        return Result::Invalid;
    }
    if (text_ && message_.leaveOutScripts) {
        error = "--no-scripts is for HTML pages, and --text writes a text message";
        return Result::Invalid;
    }
    for (const std::string& text : headerTexts_) {
        std::string name, value;
        if (!SplitHeaderText(text, name, value)) {
            error = "--header takes 'Name: value', not \"" + text + "\"";
            return Result::Invalid;
        }
        message_.bulkHeaders.extraHeaders.emplace_back(std::move(name), std::move(value));
    }
    if (const quillpost::Result<void> checked = CheckBulkHeaders(message_.bulkHeaders); !checked) {
        error = checked.error().text;
        return Result::Invalid;
    }
    return Result::Parsed;
}

std::optional<int> ArgumentParser::ParseOrExit(int argc, char** argv, const CommandHelp& help) {
    std::string error;
    switch (Parse(argc, argv, error)) {
        case Result::Help: PrintHelp(help); return 0;
        case Result::Invalid: return UsageError(help, error);
        case Result::Parsed: break;
    }
    return std::nullopt;
}

std::string_view MessageOptionsHelp() {
    return "  --text            write a plain-text message from a text file; without it the\n"
           "                    source is an HTML page whose local pictures, style sheets and\n"
           "                    scripts are embedded in the message\n"
           "  --text-alternative\n"
           "                    add a plain-text rendering of the HTML page beside it\n"
           "                    (multipart/alternative), for readers and filters that want one\n"
           "  --no-scripts      leave <script> elements with a local src out of the page and\n"
           "                    their files out of the message (mail readers never run them)\n"
           "  --source FILE     the HTML page or text file that becomes the message body\n"
           "  --attach FILE     attach a file; repeat for more, in the order given\n"
           "  --subject TEXT    the Subject header\n"
           "  --from TEXT       the From header, for example 'Ann <ann@example.org>'\n"
           "  --to TEXT         the To recipients, separated by , or ;, each an address or a\n"
           "                    name and an address in <>; written as an RFC 5322 list, each\n"
           "                    address once\n"
           "  --cc TEXT         the Cc recipients, the same way, less those already in To; no\n"
           "                    Cc header when none is left\n";
}

std::string_view SkipMissingAttachmentsHelp() {
    return "  --skip-missing-attachments\n"
           "                    send or write the message without an --attach file that is\n"
           "                    missing or cannot be read (a folder, a pipe, a device); without\n"
           "                    it such a file ends the command with exit status 2\n";
}

std::optional<int> RefuseUnusableAttachments(std::string_view command, const MessageDraft& typed, bool skipMissing) {
    bool any = false;
    for (const std::string& attachment : typed.attachments) {
        const std::string problem = AttachmentProblem(AbsolutePath(attachment));
        if (problem.empty()) continue;
        any = true;
        std::fprintf(stderr, "quillpost-cli %.*s: --attach%s: %s\n", static_cast<int>(command.size()), command.data(),
                     skipMissing ? " left out" : "", problem.c_str());
    }
    if (!any || skipMissing) return std::nullopt;
    std::fprintf(stderr, "quillpost-cli %.*s: nothing was %s; give --skip-missing-attachments to go on without it\n",
                 static_cast<int>(command.size()), command.data(), command == "send" ? "sent" : "written");
    return 2;
}

std::string_view BulkHeaderOptionsHelp() {
    return "  --unsubscribe-url URL\n"
           "                    List-Unsubscribe link, for example\n"
           "                    'https://example.org/u?e={{email}}' (merge fields percent-encoded);\n"
           "                    an https link also gets List-Unsubscribe-Post (one click, RFC 8058)\n"
           "  --unsubscribe-mailto ADDRESS\n"
           "                    List-Unsubscribe address, for example unsubscribe@example.org\n"
           "  --list-id TEXT    List-Id, 'News <news.example.org>' or news.example.org\n"
           "  --reply-to TEXT   Reply-To, written as From is\n"
           "  --precedence-bulk Precedence: bulk, so that absence notices do not answer\n"
           "  --auto-submitted  Auto-Submitted: auto-generated\n"
           "  --header 'Name: value'\n"
           "                    a header of your own; repeat for more (none the program writes)\n";
}

std::string_view MergeOptionsHelp() {
    return "  --merge FILE      a merge list: CSV with a header row and an email column (or a\n"
           "                    .vcf address book, or a .txt recipient file: fields name and\n"
           "                    email); one message per row, {{field}} and {{field|default}} in\n"
           "                    the subject, the page or text and the unsubscribe link filled\n"
           "                    from the row; --to and --cc are not used then\n"
           "  --suppress FILE   addresses never to send to, one a line (see quillpost-cli\n"
           "                    suppress); repeat for more\n";
}

MessageDraft ResolvedDraft(const MessageDraft& typed) {
    MessageDraft draft = typed;
    draft.sourcePath = AbsolutePath(typed.sourcePath);
    for (std::string& attachment : draft.attachments) attachment = AbsolutePath(attachment);
    return draft;
}

std::string_view StrictOptionHelp() {
    return "  --strict          fail when a local reference of the page names no file, or\n"
           "                    a file it shows cannot be read\n";
}

bool WarnAboutMissingReferences(std::string_view command, const MessageNotes& notes, const MessageDraft& typed) {
    const bool plain = typed.sourcePath.find_first_of(" \t'\"\\$`") == std::string::npos;
    const std::string source = plain ? typed.sourcePath : "'" + typed.sourcePath + "'";
    const std::string hint = "quillpost-cli check --source " + source + " lists every reference.";
    const std::string warning = MissingReferencesWarning(notes, hint);
    if (warning.empty()) return false;
    std::fprintf(stderr, "quillpost-cli %.*s: %s\n", static_cast<int>(command.size()), command.data(), warning.c_str());
    return true;
}

}  // namespace quillpost::cli
