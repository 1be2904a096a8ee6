/*
 * Finds the resource directory: an executable at /opt/app/bin/x uses /opt/app/share/zeltrav if
 * that directory exists, otherwise the path set at build time.
 */
#include "application/Resources.h"

#include <system_error>

namespace application {

std::filesystem::path ResourceDirectory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto installed = executable.parent_path().parent_path() / "share" / "zeltrav";
        if (std::filesystem::is_directory(installed, error)) return installed;
    }
    return std::filesystem::path(ZELTRAV_SOURCE_RESOURCES);
}

}  // namespace application
