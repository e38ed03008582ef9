#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "mime/message_failure.h"
#include "mime/mail_type.h"
#include "mime/message_draft.h"
#include "platform/result.h"
#include "platform/leftover_files.h"

namespace quillpost {

// The message file of one send: a new empty file in the temporary folder whose
// name begins with "EML" (see CreateTemporaryFile), private to the user. The file is
// deleted by Remove or, at the latest, when the object goes. Shared between
// the starter of a send and its session (SendJob::messageFileOwner), it lasts
// until both have let go; Remove may be called from any thread. While it lasts
// the file is held (see HeldFile), so no later start takes it for a leftover.
class TemporaryMessageFile {
public:
    // nullptr when no file can be created (errno says why).
    static std::shared_ptr<TemporaryMessageFile> Create();
    ~TemporaryMessageFile();
    TemporaryMessageFile(const TemporaryMessageFile&) = delete;
    TemporaryMessageFile& operator=(const TemporaryMessageFile&) = delete;

    const std::string& Path() const { return path_; }
    // Deletes the file now; later calls do nothing.
    void Remove();

private:
    explicit TemporaryMessageFile(std::string path) : path_(std::move(path)), held_(path_) {}

    std::string path_;
    HeldFile held_;
    std::atomic<bool> removed_{false};
};

// The temporary message files of sends that were killed; see RemoveLeftoverTemporaryFiles.
std::size_t RemoveLeftoverMessageFiles();

// Writes the draft's message into a new temporary file (the output's path is
// replaced), driving the output's progress target; the failure has the text
// to show and why.
Result<std::shared_ptr<TemporaryMessageFile>, MessageFailureCause> WriteTemporaryMessage(const MessageDraft& draft,
                                                                                         MessageOutput output);

}  // namespace quillpost
