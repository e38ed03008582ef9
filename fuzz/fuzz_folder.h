/*
 * Makes a uniquely named directory under the system's temporary directory, writes files into it
 * for a fuzz target and deletes the whole tree on destruction.
 */
#pragma once

// A private folder for one fuzzing process, removed when the process ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillpost::fuzz {

class FuzzFolder {
public:
    FuzzFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillpost-fuzz-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in the buffer itself, so the name is taken
        // from pattern only afterwards.
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    // The folder, ending with "/".
    std::string Path() const { return path_.string() + "/"; }

    void Write(const std::string& relative, std::string_view bytes) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    std::filesystem::path path_;
};

}  // namespace quillpost::fuzz
