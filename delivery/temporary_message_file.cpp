#include "delivery/temporary_message_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "mime/message_file.h"

namespace quillpost {

std::shared_ptr<TemporaryMessageFile> TemporaryMessageFile::Create() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
    std::string pattern = (folder / "EMLXXXXXX").string();
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    close(fd);
    return std::shared_ptr<TemporaryMessageFile>(new TemporaryMessageFile(std::move(pattern)));
}

TemporaryMessageFile::~TemporaryMessageFile() { Remove(); }

void TemporaryMessageFile::Remove() {
    if (!removed_.exchange(true)) unlink(path_.c_str());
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
