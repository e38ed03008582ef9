#pragma once

#include <optional>
#include <string>

#include "mime/message_writer.h"

namespace quillpost {

// Writes a text file as a text/plain message in base64, inside
// multipart/mixed when there are attachments.
class TextMessageWriter final : public MessageWriter {
public:
    TextMessageWriter() = default;
    Result<void, MessageFailureCause> CreateMessage() override;

private:
    // Reads the whole open source into text_ with line ends normalised.
    bool ReadTextFile();
    // The text's Content-Type line: with charset "utf-8" when the text is UTF-8 beyond ASCII.
    std::string TextContentType() const;

    std::optional<InputFile> source_;
    std::string text_;
};

}  // namespace quillpost
