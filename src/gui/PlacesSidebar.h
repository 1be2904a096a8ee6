// The folders the file browser's left column offers: the user's places (Home and the XDG
// user folders), the mounted devices and the bookmarks. Places and devices are read once
// when the browser is made; the sidebar itself is drawn by the browser (FileBrowser.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

enum class PlaceKind : std::uint32_t { Home = 0, Desktop = 1, Documents = 2, Downloads = 3, Pictures = 4, Device = 5 };

struct Place {
    PlaceKind kind = PlaceKind::Home;
    std::string name;  // UTF-8, shown in the sidebar
    std::filesystem::path path;
};

// Home ($HOME), then Desktop, Documents, Downloads and Pictures from the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs, "$HOME" expanded),
// else ~/Desktop, ~/Documents, ...; each only when it is an existing directory. A user
// folder equal to Home (how user-dirs marks one switched off) is left out.
std::vector<Place> ListPlaces();

inline constexpr const char* kMountsFile = "/proc/self/mounts";
// "/" named "/", then each mount point under /media, /run/media and /mnt listed in the
// mounts file (octal escapes such as \040 decoded), named by its last element. An
// unreadable file gives "/" alone.
std::vector<Place> ListDevices(const std::filesystem::path& mounts_file = kMountsFile);
// The same from the mounts file's text.
std::vector<Place> DevicesFromMounts(std::string_view mounts);

// The sidebar's glyph for a place kind (UTF-8).
const char* PlaceIcon(PlaceKind kind);

}  // namespace gui
