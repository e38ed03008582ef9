#include "delivery/temporary_message_file.h"

#include <filesystem>
#include <system_error>

#include "mime/message_file.h"
#include "platform/file_io.h"

namespace quillpost {
namespace {

// The start of every temporary message file's name: "EML" in the temporary folder.
std::string TemporaryNamePrefix() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
    return (folder / "EML").string();
}

}  // namespace

std::shared_ptr<TemporaryMessageFile> TemporaryMessageFile::Create() {
    std::string path;
    if (!CreateUniqueFile(TemporaryNamePrefix(), path).IsOpen()) return nullptr;
    return std::shared_ptr<TemporaryMessageFile>(new TemporaryMessageFile(std::move(path)));
}

TemporaryMessageFile::~TemporaryMessageFile() { Remove(); }

void TemporaryMessageFile::Remove() {
    if (!removed_.exchange(true)) RemoveFile(path_);
}

std::shared_ptr<TemporaryMessageFile> WriteTemporaryMessage(MailType type, MessageSpec spec, std::string& errorText,
                                                            MessageFailureCause* cause) {
    std::shared_ptr<TemporaryMessageFile> file = TemporaryMessageFile::Create();
    if (!file) {
        errorText = MessageFileErrorText();
        if (cause) *cause = {MessageFailure::OutputNotWritable, TemporaryNamePrefix()};
        return nullptr;
    }
    spec.outputPath = file->path();
    if (!CreateMessageFile(type, spec, errorText, cause)) return nullptr;
    return file;
}

}  // namespace quillpost
