// Paths as the interface shows and types them: UTF-8 text toward ImGui and the settings
// file, std::filesystem::path everywhere else.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace gui {

inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// True when `path` names an existing directory (links followed); errors count as no.
inline bool IsExistingFolder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error) && !error;
}

}  // namespace gui
