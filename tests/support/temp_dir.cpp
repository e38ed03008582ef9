#include "tests/support/temp_dir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace quillpost::test {

TempDir::TempDir() {
    // A random name, taken only when no folder has it yet.
    std::random_device random;
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "quillpost-test-%08x%08x", random(), random());
        std::error_code ec;
        // A name already taken gives false with ec clear, so the loop tries another. A real error,
        // such as a missing parent, sets ec and ends the loop at once.
        if (std::filesystem::create_directory(parent / name, ec)) {
            path_ = parent / name;
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
            return;
        }
        if (ec) break;
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path PathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string TempDir::File(std::string_view name) const { return TextOf(path_ / PathOf(name)); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
    std::string full = File(name);
    std::filesystem::create_directories(PathOf(full).parent_path());
    std::ofstream out(PathOf(full), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quillpost::test
