#pragma once

namespace quillpost {

// The program's version and build number, as shown by --version and the About
// window and told to the update page.
const char* ProgramVersion();
int ProgramBuild();

}  // namespace quillpost
