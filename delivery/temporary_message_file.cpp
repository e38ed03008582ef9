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
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<TemporaryMessageFile>(new TemporaryMessageFile(std::move(*path)));
}

TemporaryMessageFile::~TemporaryMessageFile() { Remove(); }

void TemporaryMessageFile::Remove() {
    if (removed_.exchange(true)) return;
    held_.Release();
    RemoveFile(path_);
}

std::size_t RemoveLeftoverMessageFiles() { return RemoveLeftoverTemporaryFiles(kNamePrefix); }

Result<std::shared_ptr<TemporaryMessageFile>, MessageFailureCause> WriteTemporaryMessage(const MessageDraft& draft,
                                                                                         MessageOutput output) {
    std::shared_ptr<TemporaryMessageFile> file = TemporaryMessageFile::Create();
    if (!file) {
        return Failure<MessageFailureCause>{MessageFileErrorText(),
                                            {MessageFailure::OutputNotWritable,
                                             TemporaryFolder() + kPathSeparators.front() + std::string(kNamePrefix)}};
    }
    output.path = file->Path();
    if (Result<void, MessageFailureCause> written = CreateMessageFile(draft, output); !written)
        return std::move(written).error();
    return file;
}

}  // namespace quillpost
