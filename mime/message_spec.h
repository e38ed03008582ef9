#pragma once

#include <string>
#include <vector>

#include "mime/bulk_headers.h"
#include "mime/progress_target.h"

namespace quillpost {

// What a writer noticed that does not fail the message.
struct MessageNotes {
    // Local references of the page that name no file, as written, each once.
    std::vector<std::string> missingReferences;
    // Files the page shows that could not be read when the message was
    // written: their parts are missing, and readers show nothing there.
    std::vector<std::string> unreadableFiles;
};

// Everything a writer needs for one message. Blind copies never reach the file.
struct MessageSpec {
    std::string outputPath;
    std::string sourcePath;
    std::vector<std::string> attachments;
    std::string subject;
    std::string from;
    std::string to;
    std::string cc;
    // To and Cc leave out the addresses a send skips as invalid, as it does with the option on.
    bool skipInvalidAddresses = false;
    // HTML only: a text/plain rendering of the page beside it, in multipart/alternative.
    bool textAlternative = false;
    // List-Unsubscribe, List-Id and the other bulk-mail headers; merge fields
    // in them are filled only when the message is written per recipient.
    BulkHeaderOptions bulkHeaders;
    // HTML only: <script> elements with a local src leave the page, and their files the message.
    bool leaveOutScripts = false;
    ProgressTarget* progress = nullptr;
    // Filled by the writer when given.
    MessageNotes* notes = nullptr;
};

}  // namespace quillpost
