#include "delivery/skip_set.h"

#include <functional>

namespace quillpost {

SkipSet::SkipSet() : buckets_(kInitialBuckets, kNone) {}

std::string_view SkipSet::TextOf(const Entry& entry) const {
    return std::string_view(arena_).substr(entry.offset, entry.length);
}

std::uint32_t SkipSet::Find(std::string_view address, std::size_t hash) const {
    for (std::uint32_t i = buckets_[hash % buckets_.size()]; i != kNone; i = entries_[i].next) {
        const Entry& entry = entries_[i];
        if (entry.hash == hash && TextOf(entry) == address) return i;
    }
    return kNone;
}

bool SkipSet::Contains(std::string_view address) const {
    return Find(address, std::hash<std::string_view>{}(address)) != kNone;
}

bool SkipSet::Insert(std::string_view address) {
    const std::size_t hash = std::hash<std::string_view>{}(address);
    if (Find(address, hash) != kNone) return false;
    if (entries_.size() >= buckets_.size()) Grow();
    const auto index = static_cast<std::uint32_t>(entries_.size());
    std::uint32_t& head = buckets_[hash % buckets_.size()];
    entries_.push_back({hash, arena_.size(),
                        static_cast<std::uint32_t>(address.size()), head});
    head = index;
    arena_.append(address);
    return true;
}

// Keeps the load at most one entry per bucket; chains are rebuilt from the stored hashes.
void SkipSet::Grow() {
    buckets_.assign(buckets_.size() * 2, kNone);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        std::uint32_t& head = buckets_[entries_[i].hash % buckets_.size()];
        entries_[i].next = head;
        head = i;
    }
}

}  // namespace quillpost
