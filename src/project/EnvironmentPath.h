// Reads a path from the process environment. Kept behind this one function so
// that the application shell's own reader can take its place.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace project {

// The variable's value when it exists and is not empty; otherwise nothing.
std::optional<std::filesystem::path> GetEnvironmentPath(std::string_view name);

}  // namespace project
