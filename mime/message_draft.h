#pragma once

#include <string>
#include <vector>

#include "mime/bulk_headers.h"
#include "mime/mail_type.h"
#include "mime/progress_target.h"

namespace quillpost {

// One message as the composer, the command line and a send describe it,
// handed on whole to the writers. Blind copies never reach the file.
struct MessageDraft {
    MailType type = MailType::Html;
    std::string sourcePath;                // the HTML page or the text file
    std::vector<std::string> attachments;  // in the order shown
    std::string subject;
    std::string from;
    std::string to;
    std::string cc;
    std::string bcc;  // the envelope's only
    // To and Cc leave out the addresses a send skips as invalid, as it does with the option on.
    bool skipInvalidAddresses = false;
    // HTML only: a text/plain rendering of the page beside it, in multipart/alternative.
    bool textAlternative = false;
    // HTML only: <script> elements with a local src leave the page, and their files the message.
    bool leaveOutScripts = false;
    // List-Unsubscribe, List-Id and the other bulk-mail headers; merge fields
    // in them are filled only when the message is written per recipient.
    BulkHeaderOptions bulkHeaders;
};

// What a writer noticed that does not fail the message.
struct MessageNotes {
    // Local references of the page that name no file, as written, each once.
    std::vector<std::string> missingReferences;
    // Files the page shows that could not be read when the message was
    // written: their parts are missing, and readers show nothing there.
    std::vector<std::string> unreadableFiles;
};

// Where one writing of a draft goes, and who hears of it.
struct MessageOutput {
    std::string path;
    ProgressTarget* progress = nullptr;
    MessageNotes* notes = nullptr;  // filled by the writer when given
};

}  // namespace quillpost
