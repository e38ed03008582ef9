#include "cli/message_options.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace quillpost::cli {

bool TakeValueOption(int argc, char** argv, int& index, std::string_view name, std::string& value, bool& missing) {
    const std::string_view argument = argv[index];
    missing = false;
    if (argument == name) {
        if (index + 1 >= argc) {
            missing = true;
            value.clear();
            ++index;
            return true;
        }
        value = argv[index + 1];
        index += 2;
        return true;
    }
    if (argument.size() > name.size() && argument.substr(0, name.size()) == name && argument[name.size()] == '=') {
        value = std::string(argument.substr(name.size() + 1));
        ++index;
        return true;
    }
    return false;
}

OptionResult MessageOptionParser::Take(int argc, char** argv, int& index, std::string& error) {
    if (std::string_view(argv[index]) == "--text") {
        options_.type = MailType::Text;
        ++index;
        return OptionResult::Taken;
    }
    struct Field {
        std::string_view name;
        std::string* value;  // null for --attach, which adds to the list
    };
    const Field fields[] = {{"--source", &options_.source}, {"--subject", &options_.subject},
                            {"--from", &options_.from},     {"--to", &options_.to},
                            {"--cc", &options_.cc},         {"--attach", nullptr}};
    for (const Field& field : fields) {
        std::string value;
        bool missing = false;
        if (!TakeValueOption(argc, argv, index, field.name, value, missing)) continue;
        if (missing) {
            error = "option " + std::string(field.name) + " needs a value";
            return OptionResult::Invalid;
        }
        if (!field.value) {
            options_.attachments.push_back(std::move(value));
            return OptionResult::Taken;
        }
        // A field given twice is most likely a mistake; neither value is guessed.
        if (!given_.insert(field.name).second) {
            error = "option " + std::string(field.name) + " is given twice";
            return OptionResult::Invalid;
        }
        *field.value = std::move(value);
        return OptionResult::Taken;
    }
    return OptionResult::NotMine;
}

std::string_view MessageOptionsHelp() {
    return "  --text            write a plain-text message from a text file; without it the\n"
           "                    source is an HTML page whose local pictures, style sheets and\n"
           "                    scripts are embedded in the message\n"
           "  --source FILE     the HTML page or text file that becomes the message body\n"
           "  --attach FILE     attach a file; repeat for more, in the order given\n"
           "  --subject TEXT    the Subject header\n"
           "  --from TEXT       the From header, for example 'Ann <ann@example.org>'\n"
           "  --to TEXT         the To header, as typed (several addresses separated by , or ;)\n"
           "  --cc TEXT         the Cc header; none when empty\n";
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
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
    return spec;
}

}  // namespace quillpost::cli
