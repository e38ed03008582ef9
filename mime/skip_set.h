#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillpost {

// The addresses a send must not take again: those already sent for the same
// message and those already taken from an earlier field. Compared byte for
// byte. An open-addressing hash set that starts with 1000 buckets and doubles
// them whenever it is half full; the texts live in one arena, so a pasted
// list of hundreds of thousands of addresses costs about one probe each.
class SkipSet {
public:
    static constexpr std::size_t kInitialBuckets = 1000;

    SkipSet();

    bool Contains(std::string_view address) const;
    // Adds the address; false when it was already there.
    bool Insert(std::string_view address);

    // For callers that fill the set from long lists: hash a few addresses
    // ahead, prefetch their buckets, then insert them in order with their
    // hashes. The bucket reads then overlap instead of waiting one by one.
    static std::uint64_t HashOf(std::string_view address);
    void Prefetch(std::uint64_t hash) const;
    bool Insert(std::string_view address, std::uint64_t hash);

    // Makes room for this many addresses in all, so that filling the set
    // from a field whose entries were counted needs no regrowth.
    void Reserve(std::size_t count);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::size_t bucket_count() const { return buckets_.size(); }

private:
    struct Entry {
        std::size_t offset;  // into arena_
        std::size_t length;
        std::uint64_t hash;
    };
    // An empty bucket has entry 0; a used one holds the entry's index plus one
    // and the upper half of its hash, so most mismatches cost no arena read.
    struct Bucket {
        std::uint32_t entry;
        std::uint32_t hashTag;
    };

    std::size_t HomeOf(std::uint64_t hash) const;
    // The bucket holding the address, or the empty bucket where it belongs.
    std::size_t Probe(std::string_view address, std::uint64_t hash) const;
    void Rehash(std::size_t bucketCount);

    std::string arena_;
    std::vector<Entry> entries_;
    std::vector<Bucket> buckets_;
};

}  // namespace quillpost
