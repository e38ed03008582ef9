// The settings file: whatever a file holds, what is read from it is saved and
// read back as the same keys and values, and saving that again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/hive_file.h"

namespace {

bool SameKeys(const quillpost::HiveFile& a, const quillpost::HiveFile& b) {
    if (a.Keys().size() != b.Keys().size()) return false;
    for (std::size_t k = 0; k < a.Keys().size(); ++k) {
        const auto& left = a.Keys()[k];
        const auto& right = b.Keys()[k];
        if (left.path != right.path || left.values.size() != right.values.size()) return false;
        for (std::size_t v = 0; v < left.values.size(); ++v) {
            if (left.values[v].name != right.values[v].name || !(left.values[v].value == right.values[v].value))
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quillpost::HiveFile first = quillpost::HiveFile::Parse("unused", text);
    const std::string written = first.Serialize();
    const quillpost::HiveFile second = quillpost::HiveFile::Parse("unused", written);
    if (!SameKeys(first, second)) std::abort();
    if (second.Serialize() != written) std::abort();
    // Every value read is found again by its key and name, in any letter case.
    for (const auto& key : second.Keys()) {
        for (const auto& entry : key.values) {
            const quillpost::HiveValue* found = second.Find(key.path, entry.name);
            if (!found || !(*found == entry.value)) std::abort();
        }
    }
    return 0;
}
