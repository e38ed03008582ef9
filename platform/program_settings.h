#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// Built-in values that the program names but leaves open (addresses, host lists,
// the relay's account), read from resources/quillpost.conf: "key = value" lines,
// "#" starts a comment line.
class ProgramSettings {
public:
    static std::optional<ProgramSettings> LoadFile(const std::string& path);
    static ProgramSettings Parse(std::string_view text);

    // The settings of the installed program, read once from its resource folder;
    // empty when the file cannot be found.
    static const ProgramSettings& Installed();

    std::string Value(std::string_view key) const;
    // A value split at commas, each item trimmed; empty items are dropped.
    std::vector<std::string> List(std::string_view key) const;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// The sentence that sends the user to the support address (the program's
// setting support_address) for help, without its full stop, so that a text
// may go on with what to send: "To get help, please contact <address>".
// Empty when there is no address.
std::string ContactSupportSentence(std::string_view supportAddress);

// The installed program's support address (its setting support_address), for
// the front ends to hand to the texts that name it; empty when there is none.
std::string InstalledSupportAddress();

// The folder of the program's resources (window layouts, help, settings file),
// ending with "/": QUILLPOST_RESOURCES when set, else ../share/quillpost/ beside
// the program's folder.
std::optional<std::string> ResourceFolder();

}  // namespace quillpost
