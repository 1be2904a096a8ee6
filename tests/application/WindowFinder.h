// Finds a process's mapped top-level window on the X display, as a desktop would see it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace apptest {

struct MappedWindow {
    std::string name;
    int width = 0;
    int height = 0;
};

// Looks until the window of `pid` is mapped or `patience` runs out.
std::optional<MappedWindow> FindWindowOf(int pid, std::chrono::seconds patience);

}  // namespace apptest
