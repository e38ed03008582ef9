#pragma once

#include <windows.h>

#include "platform/content_type_sources.h"

namespace quillpost {

// The "Content Type" value of the extension's key (".gif") under root, which
// is HKEY_CLASSES_ROOT for the system's own. Asked at every lookup.
class RegistryExtensionTypes final : public ContentTypeSource {
public:
    explicit RegistryExtensionTypes(HKEY root) : root_(root) {}
    std::optional<std::string> Find(std::string_view dottedExtension) const override;

private:
    HKEY root_;
};

// The MIME database under root: the first subkey of "Mime\Database\Content
// Type", in enumeration order, whose "Extension" value is the extension
// (letter case ignored); the subkey's name is the type.
class RegistryMimeDatabase final : public ContentTypeSource {
public:
    explicit RegistryMimeDatabase(HKEY root) : root_(root) {}
    std::optional<std::string> Find(std::string_view dottedExtension) const override;

private:
    HKEY root_;
};

}  // namespace quillpost
