#include "platform/build_info.h"

namespace quillpost {

const char* ProgramVersion() { return "0.1.0"; }

}  // namespace quillpost
