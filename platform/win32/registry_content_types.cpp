/*
 * Looks up the content type of a file extension in the registry, in two ways.
 * RegistryExtensionTypes reads it straight from the extension's own key, while
 * RegistryMimeDatabase searches a list of types for one that names the extension. Both expect the
 * leading dot, return nothing when there is no answer, and keep no results between calls.
 */
#include "platform/win32/registry_content_types.h"

#include "platform/text.h"
#include "platform/win32/registry.h"

namespace quillpost {
namespace {

constexpr std::string_view kDatabaseKey = "Mime\\Database\\Content Type";
// Types longer than this are not read, as a content type never is.
constexpr size_t kMaxTypeLength = 1023;

}  // namespace

std::optional<std::string> RegistryExtensionTypes::Find(std::string_view dottedExtension) const {
    if (dottedExtension.size() < 2 || dottedExtension.front() != '.') return std::nullopt;
    // A key path would reach below the extension's key.
    if (dottedExtension.find('\\') != std::string_view::npos) return std::nullopt;
    const RegistryKey key = RegistryKey::Open(root_, dottedExtension, KEY_QUERY_VALUE);
    // With no such key, key is not open and QueryText returns nothing, so no separate check is
    // needed.
    std::optional<std::string> type = key.QueryText("Content Type");
    // An empty type would leave the part without one.
    if (!type || type->empty() || type->size() > kMaxTypeLength) return std::nullopt;
    return type;
}

std::optional<std::string> RegistryMimeDatabase::Find(std::string_view dottedExtension) const {
    if (dottedExtension.size() < 2 || dottedExtension.front() != '.') return std::nullopt;
    const RegistryKey database = RegistryKey::Open(root_, kDatabaseKey, KEY_ENUMERATE_SUB_KEYS);
    if (!database.IsOpen()) return std::nullopt;
    // Ends at the first match or when SubkeyName has nothing more. An extension that is not listed
    // costs one key opened for each type.
    for (DWORD index = 0;; ++index) {
        std::optional<std::string> name = database.SubkeyName(index);
        if (!name) return std::nullopt;
        // The database handle may only list subkeys, so reading a value needs the subkey opened
        // with its own right. The "/" in a name like "image/gif" is no separator in the registry.
        const RegistryKey type = RegistryKey::Open(database.get(), *name, KEY_QUERY_VALUE);
        const std::optional<std::string> extension = type.QueryText("Extension");
        if (extension && EqualsIgnoringCase(*extension, dottedExtension)) return name;
    }
}

std::shared_ptr<const ContentTypeSource> SystemContentTypes() {
    // A predefined handle that is open for the whole process, so the source can keep it without
    // closing it.
    return std::make_shared<RegistryExtensionTypes>(HKEY_CLASSES_ROOT);
}

std::shared_ptr<const ContentTypeSource> SystemMimeDatabase() {
    return std::make_shared<RegistryMimeDatabase>(HKEY_CLASSES_ROOT);
}

}  // namespace quillpost
