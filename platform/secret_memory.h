#pragma once

#include <string>
#include <string_view>

namespace quillpost {

// Called as soon as the process holds a secret (a password, a protection key):
// from then on a crash leaves no memory image with the secret in it. On Linux
// the process stops being dumpable (no core file, no debugger of the same user
// attaching) and its core size limit becomes 0; on Windows error reporting
// leaves the heap out of its dumps. Stays in force until the process ends; later
// calls do nothing. False when the system refused.
bool KeepSecretsOutOfCrashDumps();

// Overwrites every byte the text's buffer holds (its capacity, not only its
// size), so that no copy of the secret stays behind in freed memory, then
// empties it.
void WipeSecret(std::string& secret);

// Puts a copy of the secret into to, in a buffer on the heap: a short text
// would otherwise live inside the string object, and every move of the object
// would leave its bytes behind. Moving the copy hands its buffer on.
void CopySecret(std::string_view from, std::string& to);

// Appends to a secret; when its buffer must grow, the old one is wiped before
// it is freed.
void AppendSecret(std::string& secret, char c);

// Wipes the text when the scope ends, however it ends.
class SecretWiper {
public:
    explicit SecretWiper(std::string& secret) : secret_(secret) {}
    ~SecretWiper() { WipeSecret(secret_); }
    SecretWiper(const SecretWiper&) = delete;
    SecretWiper& operator=(const SecretWiper&) = delete;

private:
    std::string& secret_;
};

}  // namespace quillpost
