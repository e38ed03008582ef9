#include "mime/skip_set.h"

#include <algorithm>
#include <functional>

namespace quillpost {

SkipSet::SkipSet() : buckets_(kInitialBuckets, Bucket{0, 0}) {}

std::uint64_t SkipSet::HashOf(std::string_view address) { return std::hash<std::string_view>{}(address); }

// Maps the low half of the hash onto the buckets without a division.
std::size_t SkipSet::HomeOf(std::uint64_t hash) const {
    return static_cast<std::size_t>(((hash & 0xFFFFFFFFu) * buckets_.size()) >> 32);
}

std::size_t SkipSet::Probe(std::string_view address, std::uint64_t hash) const {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t i = HomeOf(hash);
    for (;;) {
        const Bucket& bucket = buckets_[i];
        if (bucket.entry == 0) return i;
        if (bucket.hashTag == tag) {
            const Entry& entry = entries_[bucket.entry - 1];
            if (std::string_view(arena_).substr(entry.offset, entry.length) == address) return i;
        }
        if (++i == buckets_.size()) i = 0;
    }
}

bool SkipSet::Contains(std::string_view address) const { return buckets_[Probe(address, HashOf(address))].entry != 0; }

void SkipSet::Prefetch(std::uint64_t hash) const { __builtin_prefetch(&buckets_[HomeOf(hash)]); }

bool SkipSet::Insert(std::string_view address) { return Insert(address, HashOf(address)); }

bool SkipSet::Insert(std::string_view address, std::uint64_t hash) {
    std::size_t i = Probe(address, hash);
    if (buckets_[i].entry != 0) return false;
    if ((entries_.size() + 1) * 2 > buckets_.size()) {
        Rehash(buckets_.size() * 2);
        i = Probe(address, hash);
    }
    entries_.push_back({arena_.size(), address.size(), hash});
    arena_.append(address);
    buckets_[i] = {static_cast<std::uint32_t>(entries_.size()), static_cast<std::uint32_t>(hash >> 32)};
    return true;
}

void SkipSet::Reserve(std::size_t count) {
    // Doubling, as for the buckets: called once per field, so an exact reserve
    // would copy every entry again for each small field added.
    if (count > entries_.capacity()) entries_.reserve(std::max(count, 2 * entries_.capacity()));
    std::size_t bucketCount = buckets_.size();
    while (count * 2 > bucketCount) bucketCount *= 2;
    if (bucketCount != buckets_.size()) Rehash(bucketCount);
}

// Buckets always number 1000 times a power of two, as they grow by doubling.
void SkipSet::Rehash(std::size_t bucketCount) {
    buckets_.assign(bucketCount, Bucket{0, 0});
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        std::size_t i = HomeOf(entries_[n].hash);
        while (buckets_[i].entry != 0) {
            if (++i == buckets_.size()) i = 0;
        }
        buckets_[i] = {static_cast<std::uint32_t>(n + 1), static_cast<std::uint32_t>(entries_[n].hash >> 32)};
    }
}

}  // namespace quillpost
