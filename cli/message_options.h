#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mime/mail_type.h"
#include "mime/message_spec.h"

namespace quillpost::cli {

// The message fields given on the command line, shared by compose and send.
struct MessageOptions {
    MailType type = MailType::Html;
    std::string source;
    std::vector<std::string> attachments;
    std::string subject;
    std::string from;
    std::string to;
    std::string cc;
};

enum class OptionResult {
    NotMine,  // args[index] is no message option; nothing taken
    Taken,    // the option (and its value) was taken; index is past it
    Invalid,  // a message option without its value, or given twice; error says which
};

// Collects the message options from a command's arguments.
class MessageOptionParser {
public:
    // Looks at argv[index]: --text, --source, --attach (repeatable), --subject,
    // --from, --to, --cc, each value as the next argument or after "=".
    OptionResult Take(int argc, char** argv, int& index, std::string& error);
    const MessageOptions& Options() const { return options_; }

private:
    MessageOptions options_;
    std::set<std::string_view> given_;
};

// Takes "--name VALUE" or "--name=VALUE" at argv[index] for a command's own
// options; false when argv[index] is not that option. A missing value leaves
// value empty, sets missing and still consumes the option.
bool TakeValueOption(int argc, char** argv, int& index, std::string_view name, std::string& value, bool& missing);

// The help lines of the message options, for a command's --help.
std::string_view MessageOptionsHelp();

// A path taken from the current folder; an empty path stays empty.
std::string AbsolutePath(const std::string& path);

// The message spec with every path taken from the current folder.
MessageSpec ToMessageSpec(const MessageOptions& options, const std::string& outputPath);

}  // namespace quillpost::cli
