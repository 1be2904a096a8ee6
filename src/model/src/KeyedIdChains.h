// Ids grouped by a key in flat arrays, for lookups that must not allocate per key or per
// id. Knows nothing of entities: a key is any equality-comparable value with a hash.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/src/MixKey.h"

namespace model::detail {

// Ids grouped by a key, each group in the order its ids were added, held in two flat
// arrays: an open-addressed table of keys (linear probing, kept at most half full) and the
// ids chained through one vector. Nothing is allocated per key or per id, so building,
// looking up and dropping n ids costs O(n) however large the context is.
template <typename Key, typename Hash>
class KeyedIdChains {
public:
    // Room for `keys` keys and as many ids without growing.
    void Reserve(std::size_t keys) {
        entries_.reserve(keys);
        std::size_t size = 16;
        while (size < 2 * keys) size *= 2;
        if (size > buckets_.size()) Rehash(size);
    }
    void Add(const Key& key, std::uint64_t id) {
        if (2 * (used_ + 1) > buckets_.size()) Rehash(std::max<std::size_t>(16, 2 * buckets_.size()));
        const auto entry = static_cast<std::uint32_t>(entries_.size());
        entries_.push_back({id, kNone});
        Bucket& bucket = buckets_[Slot(key)];
        if (bucket.first == kNone) {
            bucket = {key, entry, entry};
            ++used_;
        } else {
            entries_[bucket.last].next = entry;
            bucket.last = entry;
        }
    }
    // Calls visit(id) for the key's ids in the order added until it returns false.
    template <typename Visit>
    void ForEach(const Key& key, Visit&& visit) const {
        if (buckets_.empty()) return;
        for (std::uint32_t at = buckets_[Slot(key)].first; at != kNone; at = entries_[at].next) {
            if (!visit(entries_[at].id)) return;
        }
    }

private:
    static constexpr std::uint32_t kNone = 0xffffffffu;
    struct Bucket {
        Key key{};
        std::uint32_t first = kNone;  // kNone: the bucket is free
        std::uint32_t last = kNone;
    };
    struct Entry {
        std::uint64_t id;
        std::uint32_t next;
    };
    // The bucket holding `key`, else the free one where it would go.
    std::size_t Slot(const Key& key) const {
        const std::size_t mask = buckets_.size() - 1;
        // The mixed hash's high bits, which every bit of the hash moves.
        std::size_t at = static_cast<std::size_t>(MixKey(static_cast<std::uint64_t>(Hash{}(key))) >> (64 - bits_));
        while (buckets_[at].first != kNone && !(buckets_[at].key == key)) at = (at + 1) & mask;
        return at;
    }
    void Rehash(std::size_t size) {
        std::vector<Bucket> old = std::move(buckets_);
        buckets_.assign(size, Bucket{});
        bits_ = 0;
        while ((std::size_t{1} << bits_) < size) ++bits_;
        for (const Bucket& bucket : old) {
            if (bucket.first != kNone) buckets_[Slot(bucket.key)] = bucket;
        }
    }

    std::vector<Bucket> buckets_;  // a power of two long, or empty
    unsigned bits_ = 0;            // log2 of the bucket count
    std::size_t used_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace model::detail
