#include "delivery/temporary_message_file.h"

#include "mime/message_file.h"
#include "platform/file_io.h"
#include "platform/path.h"

namespace quillpost {
namespace {

// The start of every temporary message file's name.
constexpr std::string_view kNamePrefix = "EML";

}  // namespace

std::shared_ptr<TemporaryMessageFile> TemporaryMessageFile::Create() {
    std::optional<std::string> path = CreateTemporaryFile(kNamePrefix);
    if (!path) return nullptr;
    return std::shared_ptr<TemporaryMessageFile>(new TemporaryMessageFile(std::move(*path)));
}

TemporaryMessageFile::~TemporaryMessageFile() { Remove(); }

void TemporaryMessageFile::Remove() {
    if (removed_.exchange(true)) return;
    held_.Release();
    RemoveFile(path_);
}

std::size_t RemoveLeftoverMessageFiles() { return RemoveLeftoverTemporaryFiles(kNamePrefix); }

std::shared_ptr<TemporaryMessageFile> WriteTemporaryMessage(MailType type, MessageSpec spec, std::string& errorText,
                                                            MessageFailureCause* cause) {
    std::shared_ptr<TemporaryMessageFile> file = TemporaryMessageFile::Create();
    if (!file) {
        errorText = MessageFileErrorText();
        if (cause) {
            *cause = {MessageFailure::OutputNotWritable,
                      TemporaryFolder() + kPathSeparators.front() + std::string(kNamePrefix)};
        }
        return nullptr;
    }
    spec.outputPath = file->path();
    if (!CreateMessageFile(type, spec, errorText, cause)) return nullptr;
    return file;
}

}  // namespace quillpost
