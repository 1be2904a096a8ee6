// Typed 64-bit ids. An entity id is the index of the entity's slot in its
// model's entity table: assigned in creation order, never reused. All bits set
// is the invalid id, which is also the default.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>

namespace model {

template <typename Tag>
struct Id {
    static constexpr std::uint64_t kInvalidValue = ~std::uint64_t{0};

    std::uint64_t value = kInvalidValue;

    constexpr Id() = default;
    constexpr explicit Id(std::uint64_t v) : value(v) {}

    static constexpr Id Invalid() { return Id{}; }
    constexpr bool IsValid() const { return value != kInvalidValue; }

    friend constexpr auto operator<=>(const Id&, const Id&) = default;
    friend constexpr bool operator==(const Id&, const Id&) = default;
};

// Tag of the ids of entity-table slots.
struct EntityIdTag {};
using EntityId = Id<EntityIdTag>;

}  // namespace model

template <typename Tag>
struct std::hash<model::Id<Tag>> {
    std::size_t operator()(const model::Id<Tag>& id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
