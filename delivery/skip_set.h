#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// The addresses a send must not take again: those already sent for the same
// message and those already taken from an earlier field. Compared byte for
// byte. Entries live in one arena and the bucket table doubles as the set
// fills, so a list of hundreds of thousands stays at one probe per address.
class SkipSet {
public:
    static constexpr std::size_t kInitialBuckets = 1000;

    SkipSet();

    bool Contains(std::string_view address) const;
    // Adds the address; false when it was already there.
    bool Insert(std::string_view address);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::size_t bucket_count() const { return buckets_.size(); }

private:
    struct Entry {
        std::size_t hash;
        std::size_t offset;
        std::uint32_t length;
        std::uint32_t next;  // index of the next entry in the bucket's chain, or kNone
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    std::string_view TextOf(const Entry& entry) const;
    std::uint32_t Find(std::string_view address, std::size_t hash) const;
    void Grow();

    std::string arena_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> buckets_;
};

}  // namespace quillpost
