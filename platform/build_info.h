#pragma once

namespace quillpost {

// The program's version as shown by --version and the About window.
const char* ProgramVersion();

}  // namespace quillpost
