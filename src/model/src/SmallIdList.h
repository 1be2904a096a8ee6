// A list of entity ids that keeps up to N ids inside itself and moves to the
// heap only beyond that: a face's loops (nearly always one) and a loop's edge
// uses (often three or four) then cost no allocation of their own. Offers the
// part of std::vector's interface the model uses; iterators are pointers, so
// the list is a contiguous range (spans and algorithms take it directly).
// Inserting or erasing invalidates iterators, as with std::vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "model/Id.h"

namespace model::detail {

// Holds ids in a union of an inline array and a heap pointer, with capacity_ alone telling which
// one is in use. Readers go through data(), which makes that choice on each call, so a pointer
// taken before a growth must be fetched again after it. Additions ask Grow for room first, and
// Grow moves the ids to a heap block for good: clear, erase and resize change only the size. A
// list returns to inline storage when Release runs, on move assignment, or when its block is moved
// out by TakeFrom.
template <std::size_t N>
class SmallIdList {
    static_assert(N >= 1);

public:
    using value_type = EntityId;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = EntityId&;
    using const_reference = const EntityId&;
    using pointer = EntityId*;
    using const_pointer = const EntityId*;
    using iterator = EntityId*;
    using const_iterator = const EntityId*;

    SmallIdList() noexcept {}
    SmallIdList(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }
    SmallIdList(const std::vector<EntityId>& ids) { assign(ids.begin(), ids.end()); }  // NOLINT: implicit
    template <std::input_iterator It>
    SmallIdList(It first, It last) {
        assign(first, last);
    }
    // Room is made for the ids held, not for the other list's capacity: with N = 4, copying a list
    // that has a heap block of 8 but only 2 ids gives an inline copy.
    SmallIdList(const SmallIdList& other) { assign(other.begin(), other.end()); }
    SmallIdList(SmallIdList&& other) noexcept { TakeFrom(other); }
    SmallIdList& operator=(const SmallIdList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    SmallIdList& operator=(SmallIdList&& other) noexcept {
        // Without this check, moving a list onto itself would free its own heap block before
        // TakeFrom read from it.
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    SmallIdList& operator=(std::initializer_list<EntityId> ids) {
        assign(ids.begin(), ids.end());
        return *this;
    }
    SmallIdList& operator=(const std::vector<EntityId>& ids) {
        assign(ids.begin(), ids.end());
        return *this;
    }
    ~SmallIdList() { Release(); }

    template <std::input_iterator It>
    void assign(It first, It last) {
        // Keeps any heap block, so assigning again to a list that has already grown can reuse its
        // room.
        clear();
        // Counting walks the range once before it is copied, which a single-pass iterator does not
        // survive; such ranges grow by doubling instead.
        if constexpr (std::forward_iterator<It>) reserve(static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first) push_back(*first);
    }

    EntityId* data() { return IsInline() ? storage_.inline_ids : storage_.heap; }
    const EntityId* data() const { return IsInline() ? storage_.inline_ids : storage_.heap; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }

    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    std::reverse_iterator<iterator> rbegin() { return std::reverse_iterator<iterator>(end()); }
    std::reverse_iterator<iterator> rend() { return std::reverse_iterator<iterator>(begin()); }
    std::reverse_iterator<const_iterator> rbegin() const { return std::reverse_iterator<const_iterator>(end()); }
    std::reverse_iterator<const_iterator> rend() const { return std::reverse_iterator<const_iterator>(begin()); }

    EntityId& operator[](std::size_t i) { return data()[i]; }
    const EntityId& operator[](std::size_t i) const { return data()[i]; }
    EntityId& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("id list index");
        return data()[i];
    }
    const EntityId& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("id list index");
        return data()[i];
    }
    EntityId& front() { return data()[0]; }
    const EntityId& front() const { return data()[0]; }
    // The list must not be empty: size_ - 1 would wrap round.
    EntityId& back() { return data()[size_ - 1]; }
    const EntityId& back() const { return data()[size_ - 1]; }

    void reserve(std::size_t count) {
        if (count > capacity_) Grow(count);
    }
    void clear() { size_ = 0; }
    // The id comes by value, so pushing an element of this same list stays correct when Grow frees
    // the block it was read from.
    void push_back(EntityId id) {
        if (size_ == capacity_) Grow(std::size_t{capacity_} * 2);
        data()[size_++] = id;
    }
    EntityId& emplace_back(EntityId id) {
        push_back(id);
        return back();
    }
    void pop_back() { --size_; }
    // Growing reserves exactly the count asked for, without doubling; shrinking only lowers the
    // size and keeps the storage.
    void resize(std::size_t count, EntityId fill = EntityId{}) {
        reserve(count);
        for (std::size_t i = size_; i < count; ++i) data()[i] = fill;
        size_ = static_cast<std::uint32_t>(count);
    }

    iterator insert(const_iterator position, EntityId id) {
        // Kept as an index because Grow may free the block that position points into.
        const auto offset = static_cast<std::size_t>(position - begin());
        if (size_ == capacity_) Grow(std::size_t{capacity_} * 2);
        EntityId* ids = data();
        // Runs from the back since source and target overlap: inserting X at offset 1 of a b c
        // first gives a b b c, then a X b c.
        std::move_backward(ids + offset, ids + size_, ids + size_ + 1);
        ids[offset] = id;
        ++size_;
        return ids + offset;
    }
    template <std::forward_iterator It>
    iterator insert(const_iterator position, It first, It last) {
        const auto offset = static_cast<std::size_t>(position - begin());
        const auto count = static_cast<std::size_t>(std::distance(first, last));
        if (count == 0) return begin() + offset;
        if constexpr (std::is_convertible_v<It, const EntityId*>) {
            // Ids taken from this list itself are copied before it changes.
            const EntityId* from = first;
            // The std::less family orders even pointers into unrelated arrays, which the built-in
            // operators do not promise.
            if (std::less_equal<const EntityId*>{}(begin(), from) && std::less<const EntityId*>{}(from, end())) {
                const std::vector<EntityId> copied(first, last);
                // Nothing has changed yet, so position is still valid, and the copy lies outside
                // this list's storage.
                return insert(position, copied.begin(), copied.end());
            }
        }
        // Doubles unless the new ids need more: at size and capacity 4, inserting 2 gives capacity
        // 8, inserting 10 gives 14.
        if (size_ + count > capacity_) Grow(std::max(size_ + count, std::size_t{capacity_} * 2));
        EntityId* ids = data();
        std::move_backward(ids + offset, ids + size_, ids + size_ + count);
        std::copy(first, last, ids + offset);
        size_ += static_cast<std::uint32_t>(count);
        return ids + offset;
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        EntityId* ids = data();
        const auto from = static_cast<std::size_t>(first - ids);
        const auto to = static_cast<std::size_t>(last - ids);
        // Closes the gap by shifting the tail down: erasing indexes 1 to 2 of five ids moves those
        // at 3 and 4 to 1 and 2, leaves a size of 3 and returns index 1, where the next id now
        // stands.
        std::move(ids + to, ids + size_, ids + from);
        size_ -= static_cast<std::uint32_t>(to - from);
        return ids + from;
    }

    // The span refers to this list's storage, so it must not outlive the list or a growth.
    operator std::span<const EntityId>() const { return {data(), size_}; }  // NOLINT: implicit like a range

    friend bool operator==(const SmallIdList& a, const SmallIdList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SmallIdList& a, const std::vector<EntityId>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool IsInline() const { return capacity_ == N; }
    void Grow(std::size_t wanted) {
        // A heap capacity equal to N would read as inline, hence at least N + 1.
        const std::size_t capacity = std::max<std::size_t>(wanted, N + 1);
        auto* heap = static_cast<EntityId*>(::operator new(capacity * sizeof(EntityId)));
        // The copy comes before Release and before storage_.heap is set, because that pointer
        // shares its bytes with the inline ids. If the allocation above throws, the list is still
        // unchanged.
        std::uninitialized_copy(begin(), end(), heap);
        Release();
        storage_.heap = heap;
        capacity_ = static_cast<std::uint32_t>(capacity);
    }
    // Leaves size_ as it was, so a caller that goes on using the list must set the storage, and
    // the size where it differs, straight afterwards.
    void Release() {
        if (!IsInline()) ::operator delete(storage_.heap);
        capacity_ = N;
    }
    // Takes `other`'s ids (and its heap block, when it has one), leaving it empty.
    void TakeFrom(SmallIdList& other) {
        size_ = other.size_;
        capacity_ = other.capacity_;
        if (other.IsInline()) {
            std::copy(other.storage_.inline_ids, other.storage_.inline_ids + other.size_, storage_.inline_ids);
        } else {
            storage_.heap = other.storage_.heap;
        }
        other.size_ = 0;
        // Marks the other list inline, so its destructor does not free the block now owned here.
        other.capacity_ = N;
    }

    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = N;  // N exactly while the ids are held inside
    union Storage {
        // Leaves the storage unset; only the first size_ ids may be read.
        Storage() {}
        EntityId inline_ids[N];
        EntityId* heap;
    } storage_;
};

}  // namespace model::detail
