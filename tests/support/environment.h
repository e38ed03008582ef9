#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillpost::test {

// The variable that names the temporary folder: TMPDIR, or TMP on Windows.
extern const char* const kTemporaryFolderVariable;

// Sets an environment variable of this process, or removes it when value is null.
void SetEnvironmentValue(const char* name, const char* value);

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const char* name, const char* value) { Set(name, value); }
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    void Set(const char* name, const char* value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quillpost::test
