#include "project/ProjectPaths.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "project/EnvironmentPath.h"

namespace project {
namespace {

// Owner-only access for the directories we create.
constexpr mode_t kDataDirectoryMode = 0700;

std::string CreateError(int error) {
    return "could not create the data directory: " + std::generic_category().message(error);
}

// Creates `directory` and every missing parent with mode 0700, leaving
// existing directories as they are.
std::expected<void, std::string> CreateDirectories(const std::filesystem::path& directory) {
    std::filesystem::path prefix;
    int error = 0;
    for (const std::filesystem::path& part : directory) {
        prefix /= part;
        if (part.empty() || part == "/" || part == "." || part == "..") continue;
        if (::mkdir(prefix.c_str(), kDataDirectoryMode) == 0) {
            // The umask may have taken bits away; the mode is exactly owner-only.
            ::chmod(prefix.c_str(), kDataDirectoryMode);
            error = 0;
            continue;
        }
        error = errno;
        struct stat status {};
        if (error == EEXIST && ::stat(prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            error = 0;
            continue;
        }
        // Something other than a folder in the way: a further part then fails
        // with "Not a directory", the last one with "File exists".
        if (error != EEXIST) break;
    }
    if (error != 0) return std::unexpected(CreateError(error));
    return {};
}

std::expected<std::filesystem::path, std::string> LocateDataDirectory() {
    if (auto explicit_path = GetEnvironmentPath("ZELTRAV_DATA_DIR")) return *explicit_path;
    // Relative values of XDG_DATA_HOME are to be ignored.
    if (auto data_home = GetEnvironmentPath("XDG_DATA_HOME"); data_home && data_home->is_absolute()) {
        return *data_home / "zeltrav";
    }
    if (auto home = GetEnvironmentPath("HOME")) return *home / ".local" / "share" / "zeltrav";
    return std::unexpected("could not locate the local application data folder");
}

}  // namespace

std::expected<std::filesystem::path, std::string> ResolveDataDirectory() {
    auto directory = LocateDataDirectory();
    if (!directory) return directory;
    if (auto created = CreateDirectories(*directory); !created) return std::unexpected(created.error());
    return directory;
}

bool IsProjectPath(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // ASCII letters only, whatever the locale.
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".zelt";
}

std::expected<std::filesystem::path, std::string> NormalizeProjectDestination(std::filesystem::path path) {
    if (path.empty() || path.filename().empty()) return std::unexpected("A project filename is required");
    if (path.extension().empty()) path += ".zelt";
    if (IsProjectPath(path)) return path;
    return std::unexpected("Project output must use the .zelt extension");
}

}  // namespace project
