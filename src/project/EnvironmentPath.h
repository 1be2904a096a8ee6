// Reads a path from the process environment: the program's one way of reading
// its variables (the data directory here, the service endpoints and the
// profiler request in the application shell).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace project {

// The variable's value when it exists and is not empty; otherwise nothing.
std::optional<std::filesystem::path> GetEnvironmentPath(std::string_view name);

}  // namespace project
