#pragma once

namespace quillpost {

// The composer's mode, stored under this name with these values.
enum class MailType { Html = 0, Text = 1 };

}  // namespace quillpost
