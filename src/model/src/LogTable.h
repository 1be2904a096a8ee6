// The record table of a change log: records keyed by slot id, list membership
// or context, held in one vector with an open-addressed index of positions
// beside it, and read in key order like an ordered map. Writing or finding a
// record costs a probe, with no allocation per record. Reads in key order
// (begin) sort the records first when they were written out of order, once
// per run of writes; a table written in key order (new entities) never sorts.
// Finding, writing and Records() keep the writing order.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/src/MixKey.h"

namespace model::detail {

template <typename Key, typename Value, typename Hash>
class LogTable {
public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    // --- size
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }
    void clear() {
        records_.clear();
        index_.clear();
        sorted_ = 0;
    }
    void swap(LogTable& other) noexcept {
        records_.swap(other.records_);
        index_.swap(other.index_);
        std::swap(sorted_, other.sorted_);
    }

    // --- reading in key order; end() never reorders, so a position found
    // before may be compared with it. begin() may reorder: take it before end().
    iterator begin() {
        Order();
        return records_.begin();
    }
    const_iterator begin() const {
        Order();
        return records_.cbegin();
    }
    iterator end() { return records_.end(); }
    const_iterator end() const { return records_.cend(); }

    // --- reading in writing order (no sort): for folding a table into another.
    std::span<value_type> Records() { return records_; }
    std::span<const value_type> Records() const { return records_; }

    // --- finding
    iterator find(const Key& key) { return records_.begin() + static_cast<std::ptrdiff_t>(Position(key)); }
    const_iterator find(const Key& key) const {
        return records_.cbegin() + static_cast<std::ptrdiff_t>(Position(key));
    }
    bool contains(const Key& key) const { return Position(key) != records_.size(); }
    Value& at(const Key& key) { return Found(find(key))->second; }
    const Value& at(const Key& key) const { return Found(find(key))->second; }

    // --- writing
    // Adds the record unless the key has one; the record's position and
    // whether it was added.
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(const Key& key, Args&&... args) {
        const std::size_t at = Position(key);
        if (at != records_.size()) return {records_.begin() + static_cast<std::ptrdiff_t>(at), false};
        if (sorted_ == records_.size() && (records_.empty() || records_.back().first < key)) ++sorted_;
        records_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        Indexed(records_.size() - 1);
        return {records_.end() - 1, true};
    }
    std::pair<iterator, bool> emplace(const Key& key, Value value) { return try_emplace(key, std::move(value)); }
    Value& operator[](const Key& key) { return try_emplace(key).first->second; }
    // Removes the record: the last record takes its position.
    void erase(const_iterator it) {
        const auto at = static_cast<std::size_t>(it - records_.cbegin());
        const std::size_t last = records_.size() - 1;
        if (!index_.empty()) Unindex(records_[at].first);
        if (at != last) {
            records_[at] = std::move(records_[last]);
            sorted_ = std::min(sorted_, at);
            if (!index_.empty()) index_[Slot(records_[at].first, last)] = static_cast<std::uint32_t>(at + 1);
        }
        records_.pop_back();
        sorted_ = std::min(sorted_, records_.size());
    }
    void reserve(std::size_t count) { records_.reserve(count); }

private:
    // Tables this small are searched along the records, without an index.
    static constexpr std::size_t kUnindexed = 8;
    // Tables this small are sorted in place, without allocating.
    static constexpr std::size_t kSortedInPlace = 32;

    iterator Found(iterator it) {
        if (it == records_.end()) throw std::out_of_range("LogTable::at");
        return it;
    }
    const_iterator Found(const_iterator it) const {
        if (it == records_.cend()) throw std::out_of_range("LogTable::at");
        return it;
    }

    std::size_t Home(const Key& key) const {
        return static_cast<std::size_t>(Hash{}(key) >> (64 - std::countr_zero(index_.size())));
    }

    // The record position of `key`, or size() when it has none.
    std::size_t Position(const Key& key) const {
        if (index_.empty()) {
            for (std::size_t k = 0; k < records_.size(); ++k) {
                if (records_[k].first == key) return k;
            }
            return records_.size();
        }
        const std::size_t mask = index_.size() - 1;
        for (std::size_t slot = Home(key);; slot = (slot + 1) & mask) {
            const std::uint32_t entry = index_[slot];
            if (entry == 0) return records_.size();
            if (records_[entry - 1].first == key) return entry - 1;
        }
    }

    // The index slot holding position `at` of `key`.
    std::size_t Slot(const Key& key, std::size_t at) const {
        const std::size_t mask = index_.size() - 1;
        std::size_t slot = Home(key);
        while (index_[slot] != at + 1) slot = (slot + 1) & mask;
        return slot;
    }

    void Place(std::size_t at) const {
        const std::size_t mask = index_.size() - 1;
        std::size_t slot = Home(records_[at].first);
        while (index_[slot] != 0) slot = (slot + 1) & mask;
        index_[slot] = static_cast<std::uint32_t>(at + 1);
    }

    void Reindex(std::size_t slots) const {
        index_.assign(slots, 0);
        for (std::size_t at = 0; at < records_.size(); ++at) Place(at);
    }

    // Notes the record just appended at `at`: the index is built once the
    // table outgrows a walk along it, and doubles at half full.
    void Indexed(std::size_t at) {
        if (index_.empty()) {
            if (records_.size() > kUnindexed) Reindex(std::bit_ceil(records_.size() * 4));
            return;
        }
        if (records_.size() * 2 > index_.size()) {
            Reindex(index_.size() * 2);
            return;
        }
        Place(at);
    }

    // Takes `key` out of the index, shifting back the entries that probed past it.
    void Unindex(const Key& key) {
        const std::size_t mask = index_.size() - 1;
        std::size_t hole = Slot(key, Position(key));
        for (std::size_t next = (hole + 1) & mask;; next = (next + 1) & mask) {
            const std::uint32_t entry = index_[next];
            if (entry == 0) break;
            const std::size_t home = Home(records_[entry - 1].first);
            // The entry may fill the hole when its home is not within (hole, next].
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                index_[hole] = entry;
                hole = next;
            }
        }
        index_[hole] = 0;
    }

    // Sorts the records by key: the records written out of order since the
    // last sort are sorted by key and merged with the sorted ones before
    // them, then each record moves once and the index takes the new positions.
    void Order() const {
        if (sorted_ == records_.size()) return;
        if (records_.size() <= kSortedInPlace) {
            // A few records (one small edit's): sorted where they are.
            for (std::size_t at = sorted_; at < records_.size(); ++at) {
                value_type record = std::move(records_[at]);
                std::size_t to = at;
                for (; to > 0 && record.first < records_[to - 1].first; --to) records_[to] = std::move(records_[to - 1]);
                records_[to] = std::move(record);
            }
            if (!index_.empty()) Reindex(index_.size());
            sorted_ = records_.size();
            return;
        }
        const auto by_key = [this](std::uint32_t a, std::uint32_t b) { return records_[a].first < records_[b].first; };
        std::vector<std::uint32_t> order(records_.size());
        for (std::size_t at = 0; at < order.size(); ++at) order[at] = static_cast<std::uint32_t>(at);
        const auto middle = order.begin() + static_cast<std::ptrdiff_t>(sorted_);
        std::sort(middle, order.end(), by_key);
        std::inplace_merge(order.begin(), middle, order.end(), by_key);
        std::vector<value_type> sorted;
        sorted.reserve(records_.size());
        std::vector<std::uint32_t> moved_to(records_.size());
        for (const std::uint32_t at : order) {
            moved_to[at] = static_cast<std::uint32_t>(sorted.size());
            sorted.push_back(std::move(records_[at]));
        }
        records_.swap(sorted);
        for (std::uint32_t& entry : index_) {
            if (entry != 0) entry = moved_to[entry - 1] + 1;
        }
        sorted_ = records_.size();
    }

    mutable std::vector<value_type> records_;
    mutable std::vector<std::uint32_t> index_;  // record position + 1; 0 is empty
    mutable std::size_t sorted_ = 0;  // the records before this position are in key order
};

}  // namespace model::detail
