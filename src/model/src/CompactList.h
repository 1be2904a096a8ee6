// A short, rarely changed list of values that holds a single value inside
// itself and moves to the heap only from two on: what an undo history entry
// keeps per touched drawing context, which is nearly always one context.
// Contiguous (iterators are pointers); replaced whole, never grown in place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ranges>
#include <utility>

namespace model::detail {

template <typename T>
class CompactList {
public:
    CompactList() = default;
    // The values of `items`, in their order.
    template <std::ranges::input_range Range>
    explicit CompactList(const Range& items) {
        const auto count = static_cast<std::size_t>(std::ranges::distance(items));
        if (count > 1) many_ = std::make_unique<T[]>(count);
        size_ = static_cast<std::uint32_t>(count);
        std::ranges::copy(items, Data());
    }
    CompactList(const CompactList& other) : CompactList(std::ranges::subrange(other.begin(), other.end())) {}
    CompactList(CompactList&& other) noexcept
        : size_(std::exchange(other.size_, 0)), one_(std::move(other.one_)), many_(std::move(other.many_)) {}
    CompactList& operator=(const CompactList& other) {
        if (this != &other) *this = CompactList(other);
        return *this;
    }
    CompactList& operator=(CompactList&& other) noexcept {
        if (this != &other) {
            size_ = std::exchange(other.size_, 0);
            one_ = std::move(other.one_);
            many_ = std::move(other.many_);
        }
        return *this;
    }
    ~CompactList() = default;

    const T* begin() const { return size_ > 1 ? many_.get() : &one_; }
    const T* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    friend bool operator==(const CompactList& a, const CompactList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    T* Data() { return size_ > 1 ? many_.get() : &one_; }

    std::uint32_t size_ = 0;
    T one_{};
    std::unique_ptr<T[]> many_;
};

}  // namespace model::detail
