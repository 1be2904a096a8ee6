// Where per-user files live, and what counts as a project file name. Free
// functions without state; every failure is a message the caller shows as is.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace project {

// The per-user data directory, which exists when this returns: ZELTRAV_DATA_DIR
// exactly as written (a relative value stays relative); else
// $XDG_DATA_HOME/zeltrav when XDG_DATA_HOME is absolute; else
// $HOME/.local/share/zeltrav. Empty variables count as unset. Directories
// created here (missing parents too) get mode 0700; existing ones are left as
// they are. Errors: "could not locate the local application data folder";
// "could not create the data directory: " + the system's text (no path).
std::expected<std::filesystem::path, std::string> ResolveDataDirectory();

// True when the file name's extension (from its last dot, not a leading one)
// is ".zelt" in any ASCII letter case.
bool IsProjectPath(const std::filesystem::path& path);

// The file to save to: a name without extension gets ".zelt" appended (so
// ".zelt" becomes ".zelt.zelt"); a project extension keeps its letter case.
// Applying it twice gives the same path. Errors: "A project filename is
// required" (empty, or ending in a separator); "Project output must use the
// .zelt extension" (any other extension, a trailing dot included).
std::expected<std::filesystem::path, std::string> NormalizeProjectDestination(std::filesystem::path path);

}  // namespace project
