/*
 * Holds the program's version text and build number as compiled-in constants.
 */
#include "platform/build_info.h"

namespace quillpost {

const char* ProgramVersion() { return "2.42"; }

int ProgramBuild() { return 718; }

}  // namespace quillpost
