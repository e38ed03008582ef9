#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace quillpost {

// Marks a file this process uses for a while (a temporary message file during
// a send) as in use, until the object goes: the leftover removal below leaves a
// held file alone. The mark goes with the process however it ends (kill -9
// included): a lock on POSIX, an open handle that refuses deletion on Windows.
class HeldFile {
public:
    HeldFile() = default;
    // Holds the file at path; an empty object when it cannot be opened.
    explicit HeldFile(const std::string& path);
    bool IsHeld() const { return file_.IsOpen(); }
    // Lets go, so that the file can be removed.
    void Release() { file_.Close(); }

private:
    File file_;
};

// Files a process of the user made and never removed because it was killed:
// the user's own regular files whose names are the given start followed by the
// ending the system's unique naming adds, last changed more than
// kLeftoverAge ago (younger ones may be in the making) and held by no running
// process. Each removes those it finds and returns how many.
//
// Made by CreateTemporaryFile(prefix), in the temporary folder.
std::size_t RemoveLeftoverTemporaryFiles(std::string_view prefix);
// Made by CreateUniqueFile(prefix, ...), where prefix holds the folder too
// (the temporaries of WriteFileAtomically are path + ".").
std::size_t RemoveLeftoverUniqueFiles(const std::string& prefix);

inline constexpr int kLeftoverAgeSeconds = 300;

}  // namespace quillpost
