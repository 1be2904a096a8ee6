// The program's one way of reading environment variables and the places it keeps its
// own files: the data directory (log, interface layout, settings) and the project
// file extension test.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace application {

// The variable's value as a path when it is set and not empty; otherwise nothing.
std::optional<std::filesystem::path> GetEnvironmentPath(const char* name);

// The folder for the program's own files: ZELTRAV_DATA_DIR, else $XDG_DATA_HOME/zeltrav,
// else $HOME/.local/share/zeltrav. Missing folders on the way are created with mode 0700.
// Errors: "no data directory: HOME is not set", "could not create the data directory
// '<path>': <reason>", "the data directory is not writable: <path>".
std::expected<std::filesystem::path, std::string> ResolveDataDirectory();

// The path's extension is ".zelt", compared without regard to case; false without one.
bool IsProjectPath(const std::filesystem::path& path);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

}  // namespace application
