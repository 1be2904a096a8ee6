/*
 * Looks up one environment variable through a null-terminated copy of its name, which std::getenv
 * needs and a string_view cannot promise.
 */
#include "project/EnvironmentPath.h"

#include <cstdlib>
#include <string>

namespace project {

std::optional<std::filesystem::path> GetEnvironmentPath(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace project
