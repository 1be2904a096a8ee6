// Where the program's read-only files (icons, desktop entry) are: beside an installed
// program in <prefix>/share/zeltrav, else in the source tree it was built from.
#pragma once

#include <filesystem>

namespace application {

std::filesystem::path ResourceDirectory();

}  // namespace application
