#include "cli/message_options.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "mime/message_file.h"

namespace quillpost::cli {

ArgumentParser::ArgumentParser(bool messageOptions) {
    if (!messageOptions) return;
    AddSwitch("--text", text_);
    AddSwitch("--text-alternative", message_.textAlternative);
    AddSwitch("--no-scripts", message_.noScripts);
    AddValue("--source", message_.source);
    AddValue("--subject", message_.subject);
    AddValue("--from", message_.from);
    AddValue("--to", message_.to);
    AddValue("--cc", message_.cc);
    AddList("--attach", message_.attachments);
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
    if (text_ && message_.noScripts) {
        error = "--no-scripts is for HTML pages, and --text writes a text message";
        return Result::Invalid;
    }
    return Result::Parsed;
}

std::optional<int> ArgumentParser::ParseOrExit(int argc, char** argv, void (*printHelp)(),
                                               int (*usageError)(const std::string& reason)) {
    std::string error;
    switch (Parse(argc, argv, error)) {
    case Result::Help:
        printHelp();
        return 0;
    case Result::Invalid:
        return usageError(error);
    case Result::Parsed:
        break;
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

MessageSpec ToMessageSpec(const MessageOptions& options, const std::string& outputPath) {
    MessageSpec spec;
    spec.outputPath = AbsolutePath(outputPath);
    spec.sourcePath = AbsolutePath(options.source);
    for (const std::string& attachment : options.attachments) spec.attachments.push_back(AbsolutePath(attachment));
    spec.subject = options.subject;
    spec.from = options.from;
    spec.to = options.to;
    spec.cc = options.cc;
    spec.textAlternative = options.textAlternative;
    spec.leaveOutScripts = options.noScripts;
    return spec;
}

std::string_view StrictOptionHelp() {
    return "  --strict          fail when a local reference of the page names no file\n";
}

bool WarnAboutMissingReferences(std::string_view command, const MessageNotes& notes, const MessageOptions& options) {
    const bool plain = options.source.find_first_of(" \t'\"\\$`") == std::string::npos;
    const std::string source = plain ? options.source : "'" + options.source + "'";
    const std::string hint = "quillpost-cli check --source " + source + " lists every reference.";
    const std::string warning = MissingReferencesWarning(notes, hint);
    if (warning.empty()) return false;
    std::fprintf(stderr, "quillpost-cli %.*s: %s\n", static_cast<int>(command.size()), command.data(), warning.c_str());
    return true;
}

}  // namespace quillpost::cli
