/*
 * Supplies the POSIX sources of content types, MimeTypesFiles and SharedMimeInfoGlobs, each built
 * over its own SystemPaths().
 */
#include "platform/content_type_sources.h"

namespace quillpost {

std::shared_ptr<const ContentTypeSource> SystemContentTypes() {
    return std::make_shared<MimeTypesFiles>(MimeTypesFiles::SystemPaths());
}

std::shared_ptr<const ContentTypeSource> SystemMimeDatabase() {
    return std::make_shared<SharedMimeInfoGlobs>(SharedMimeInfoGlobs::SystemPaths());
}

}  // namespace quillpost
