#include "delivery/temporary_message_file.h"

#include <filesystem>
#include <system_error>

#include "mime/message_file.h"
#include "platform/file_io.h"

namespace quillpost {

std::shared_ptr<TemporaryMessageFile> TemporaryMessageFile::Create() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
    std::string path;
    if (!CreateUniqueFile((folder / "EML").string(), path).IsOpen()) return nullptr;
    return std::shared_ptr<TemporaryMessageFile>(new TemporaryMessageFile(std::move(path)));
}

TemporaryMessageFile::~TemporaryMessageFile() { Remove(); }

void TemporaryMessageFile::Remove() {
    if (!removed_.exchange(true)) RemoveFile(path_);
}

std::shared_ptr<TemporaryMessageFile> WriteTemporaryMessage(MailType type, MessageSpec spec, std::string& errorText) {
    std::shared_ptr<TemporaryMessageFile> file = TemporaryMessageFile::Create();
    if (!file) {
        errorText = MessageFileErrorText();
        return nullptr;
    }
    spec.outputPath = file->path();
    if (!CreateMessageFile(type, spec, errorText)) return nullptr;
    return file;
}

}  // namespace quillpost
