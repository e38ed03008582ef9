#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillpost {

class ContentTypeSource;

// The callers' content type when every lookup misses.
inline constexpr std::string_view kDefaultContentType = "application/octet-stream";

// The built-in table, in its order: "type ext ext ...".
std::span<const std::string_view> BuiltinContentTypes();

// Searches the built-in table only; the extension may carry its dot, and its
// letter case is ignored.
std::optional<std::string> LookupBuiltinContentType(std::string_view extension);

// Content type by file extension: the system's types (mime.types, or the
// registry's extension keys), then the built-in table, then the system's MIME
// database (shared-mime-info, or the registry's). Either system source may be
// absent, so tests can run with none, one or both.
class ContentTypeLookup {
public:
    ContentTypeLookup(std::shared_ptr<const ContentTypeSource> systemTypes,
                      std::shared_ptr<const ContentTypeSource> mimeDatabase);

    // The sources of this machine, read once per process.
    static const ContentTypeLookup& Installed();

    // The extension may be given with or without its leading dot.
    std::optional<std::string> LookupContentType(std::string_view extension) const;
    std::optional<std::string> LookupMimeDatabase(std::string_view extension) const;

private:
    std::shared_ptr<const ContentTypeSource> systemTypes_;
    std::shared_ptr<const ContentTypeSource> mimeDatabase_;
};

}  // namespace quillpost
