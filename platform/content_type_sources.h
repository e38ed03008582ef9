#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillpost {

// One place the system records content types by file extension.
class ContentTypeSource {
public:
    virtual ~ContentTypeSource() = default;
    // The content type for a file extension given with its leading dot; letter
    // case is ignored.
    virtual std::optional<std::string> Find(std::string_view dottedExtension) const = 0;
};

// The system's own sources: the one asked first, before the built-in table
// (on POSIX the mime.types files; on Windows the classes root's extension
// keys), and its MIME database, asked last (shared-mime-info; the registry's
// Mime\Database). Read once per call.
std::shared_ptr<const ContentTypeSource> SystemContentTypes();
std::shared_ptr<const ContentTypeSource> SystemMimeDatabase();

// mime.types files ("type ext ext ...", "#" comments). A file read later
// overrides an earlier one, so a user's file overrides the system's.
class MimeTypesFiles final : public ContentTypeSource {
public:
    explicit MimeTypesFiles(const std::vector<std::string>& paths);
    // /etc/mime.types, then ~/.mime.types.
    static std::vector<std::string> SystemPaths();
    void AddText(std::string_view text);
    std::optional<std::string> Find(std::string_view dottedExtension) const override;

private:
    std::unordered_map<std::string, std::string> types_;  // lower-case extension without dot
};

// The shared-mime-info database: "weight:type:glob[:flags]" lines of the
// globs2 files. The highest weight wins; at equal weight, the earlier folder
// and then the earlier line.
class SharedMimeInfoGlobs final : public ContentTypeSource {
public:
    explicit SharedMimeInfoGlobs(const std::vector<std::string>& paths);
    // globs2 under $XDG_DATA_HOME (or ~/.local/share), then each folder of
    // $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
    static std::vector<std::string> SystemPaths();
    void AddText(std::string_view text);
    std::optional<std::string> Find(std::string_view dottedExtension) const override;

private:
    struct Glob {
        int weight;
        std::string type;
        std::string pattern;
        bool caseSensitive;
    };
    std::vector<Glob> globs_;
};

}  // namespace quillpost
