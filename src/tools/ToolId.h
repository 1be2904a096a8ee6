// Identifier of a registered tool. 0 is invalid and means "no tool"; the
// built-in tools use 1 to 23. Ordered and hashed by its number.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tools {

struct ToolId {
    std::uint32_t value = 0;

    constexpr ToolId() = default;
    constexpr explicit ToolId(std::uint32_t id) : value(id) {}

    constexpr bool IsValid() const { return value != 0; }
    friend constexpr auto operator<=>(const ToolId&, const ToolId&) = default;
};

}  // namespace tools

template <>
struct std::hash<tools::ToolId> {
    std::size_t operator()(const tools::ToolId& id) const noexcept { return std::hash<std::uint32_t>{}(id.value); }
};
