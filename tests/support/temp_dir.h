#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillpost::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The full path of a name inside the folder, as UTF-8 text.
    std::string File(std::string_view name) const;
    // Writes bytes to a file inside the folder and returns its full path.
    std::string Write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// Paths travel as UTF-8 text, as the core takes them; the system's path
// type holds them in its own form (UTF-16 on Windows).
std::filesystem::path PathOf(std::string_view utf8);
std::string TextOf(const std::filesystem::path& path);

// The whole content of a file, or an empty string when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace quillpost::test
