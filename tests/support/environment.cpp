/*
 * Saves what each variable held before it is overwritten, so that the destructor can undo the
 * changes.
 */
#include "tests/support/environment.h"

#include <cstdlib>

namespace quillpost::test {

void ScopedEnvironment::Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    SetEnvironmentValue(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    // Newest first, so a variable set twice ends with its oldest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        SetEnvironmentValue(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
}

}  // namespace quillpost::test
