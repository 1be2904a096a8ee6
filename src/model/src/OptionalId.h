// An entity id that may be absent, in the size of the id itself: the invalid
// id stands for "none". Reads and writes like std::optional<EntityId> (and
// converts to and from it), so payload records can hold one without paying
// the optional's separate flag and padding. Setting the invalid id leaves it
// absent.
#pragma once

#include <optional>

#include "model/Id.h"

namespace model::detail {

class OptionalId {
public:
    constexpr OptionalId() = default;
    constexpr OptionalId(std::nullopt_t) {}                // NOLINT: implicit like std::optional
    constexpr OptionalId(EntityId id) : id_(id) {}         // NOLINT
    constexpr OptionalId(const std::optional<EntityId>& id)  // NOLINT
        : id_(id.value_or(EntityId{})) {}

    constexpr bool has_value() const { return id_.IsValid(); }
    constexpr explicit operator bool() const { return id_.IsValid(); }
    constexpr const EntityId& operator*() const { return id_; }
    constexpr const EntityId* operator->() const { return &id_; }
    // Writing the invalid id through these leaves the optional absent.
    constexpr EntityId& operator*() { return id_; }
    constexpr EntityId* operator->() { return &id_; }
    constexpr const EntityId& value() const {
        if (!id_.IsValid()) throw std::bad_optional_access();
        return id_;
    }
    constexpr EntityId value_or(EntityId fallback) const { return id_.IsValid() ? id_ : fallback; }
    constexpr void reset() { id_ = EntityId{}; }
    constexpr EntityId& emplace(EntityId id) { return id_ = id; }

    constexpr operator std::optional<EntityId>() const {  // NOLINT: implicit like a copy of an optional
        return id_.IsValid() ? std::optional<EntityId>(id_) : std::nullopt;
    }

    friend constexpr bool operator==(const OptionalId&, const OptionalId&) = default;
    friend constexpr bool operator==(const OptionalId& a, std::nullopt_t) { return !a.has_value(); }
    friend constexpr bool operator==(const OptionalId& a, const EntityId& b) { return a.has_value() && a.id_ == b; }
    friend constexpr bool operator==(const OptionalId& a, const std::optional<EntityId>& b) {
        return a == OptionalId(b);
    }

private:
    EntityId id_;
};

}  // namespace model::detail
