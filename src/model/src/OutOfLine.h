// A record kept on the heap but copied, assigned and destroyed like a value.
// The entity table stores the payloads of rare, large kinds (arc curves,
// groups and component instances) this way, so that every slot is only as
// large as the common kinds need. A moved-from box is empty and may only be
// assigned or destroyed.
#pragma once

#include <memory>
#include <utility>

namespace model::detail {

template <typename T>
class OutOfLine {
public:
    OutOfLine() : record_(std::make_unique<T>()) {}
    OutOfLine(T record) : record_(std::make_unique<T>(std::move(record))) {}  // NOLINT: implicit on purpose
    OutOfLine(const OutOfLine& other) : record_(std::make_unique<T>(*other.record_)) {}
    OutOfLine(OutOfLine&&) noexcept = default;
    OutOfLine& operator=(const OutOfLine& other) {
        if (this != &other) {
            if (record_ && other.record_) {
                *record_ = *other.record_;
            } else {
                record_ = other.record_ ? std::make_unique<T>(*other.record_) : nullptr;
            }
        }
        return *this;
    }
    OutOfLine& operator=(OutOfLine&&) noexcept = default;
    ~OutOfLine() = default;

    T& operator*() { return *record_; }
    const T& operator*() const { return *record_; }
    T* operator->() { return record_.get(); }
    const T* operator->() const { return record_.get(); }

private:
    std::unique_ptr<T> record_;
};

}  // namespace model::detail
