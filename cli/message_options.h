#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_help.h"
#include "mime/mail_type.h"
#include "mime/message_draft.h"
#include "platform/path.h"

namespace quillpost::cli {

// The one argument loop of the commands: the message options (--text, --text-alternative, --no-scripts,
// --source, --attach repeatable, --subject, --from, --to, --cc) and the
// command's own switches and values, each value as the next argument or
// after "=". A value given twice is refused rather than guessed.
class ArgumentParser {
public:
    // Without message options for a command that sends no message.
    explicit ArgumentParser(bool messageOptions = true);
    ArgumentParser(const ArgumentParser&) = delete;
    ArgumentParser& operator=(const ArgumentParser&) = delete;

    void AddSwitch(std::string_view name, bool& flag);
    void AddValue(std::string_view name, std::string& value);
    // A value that may be given again; each one is appended.
    void AddList(std::string_view name, std::vector<std::string>& values);
    // An option that is never taken, with the reason shown (also as --name=...).
    void AddRefused(std::string_view name, std::string reason);

    enum class Result { Parsed, Help, Invalid };
    // On Invalid, error says why.
    Result Parse(int argc, char** argv, std::string& error);
    // Parse for a command: nothing when the command goes on, else its exit
    // code once its help (0) or the usage error (2) has been printed.
    std::optional<int> ParseOrExit(int argc, char** argv, const CommandHelp& help);

    bool Given(std::string_view name) const { return given_.count(std::string(name)) != 0; }
    // The message options as given: paths as typed, Bcc empty.
    const MessageDraft& Message() const { return message_; }

private:
    struct Option {
        std::string name;
        bool* flag = nullptr;                      // a switch
        std::string* value = nullptr;              // a value given once
        std::vector<std::string>* list = nullptr;  // a value that may repeat
        std::string refusal;                       // never taken
    };
    MessageDraft message_;
    bool text_ = false;
    std::vector<std::string> headerTexts_;
    std::vector<Option> options_;
    std::set<std::string> given_;
};

// The help lines of the message options, for a command's --help.
std::string_view MessageOptionsHelp();
// The help lines of the bulk-mail header options.
std::string_view BulkHeaderOptionsHelp();
// The help lines of --merge and --suppress.
std::string_view MergeOptionsHelp();

// The help line of --skip-missing-attachments, which compose and send take.
std::string_view SkipMissingAttachmentsHelp();

// Attachments the writers would leave out (missing, a folder, a pipe or a
// device, unreadable): each is named on standard error, and without
// skipMissing the command ends with exit status 2, returned here; with it
// the message goes without them. Nothing when every attachment can be read.
std::optional<int> RefuseUnusableAttachments(std::string_view command, const MessageDraft& typed, bool skipMissing);

// The draft with every path taken from the current folder.
MessageDraft ResolvedDraft(const MessageDraft& typed);

// The help line of --strict, for compose and send.
std::string_view StrictOptionHelp();
// Prints the warning for local references that name no file, if any, after
// "quillpost-cli COMMAND: "; true when there was one.
bool WarnAboutMissingReferences(std::string_view command, const MessageNotes& notes, const MessageDraft& typed);

}  // namespace quillpost::cli
