#pragma once

namespace quillpost {

// Reads every window template (resources/*.xrc) once. The templates' font is
// the default GUI font at 8 pt; where the system has Tahoma, Tahoma 8 is
// used instead. False when the resource folder or its templates are missing.
bool LoadWindowResources();

}  // namespace quillpost
