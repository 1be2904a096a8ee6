// A fresh folder T for file-system tests of the interface, with HOME and
// XDG_CONFIG_HOME pointing into it for the fixture's life (restored afterwards).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace gui::testing {

// Gives a test a folder of its own and redirects the two environment variables that locate user
// files into it. Set saves the old value before each overwrite, and the destructor undoes those
// saves and then deletes the folder. The environment belongs to the whole process, so two live
// objects must nest, the later one dying first.
class TempHome {
public:
    TempHome() {
        // mkdtemp replaces the six X in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "zeltrav-gui-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        std::filesystem::create_directories(root_ / "config");
        Set("HOME", root_.string());
        Set("XDG_CONFIG_HOME", (root_ / "config").string());
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome() {
        // Backwards, so a name set twice ends with its oldest value.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
        // The error_code overloads keep the destructor from throwing.
        std::error_code ignored;
        // A test may have taken away the root's write permission, which would stop remove_all.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    const std::filesystem::path& Path() const { return root_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return root_ / name; }

    std::filesystem::path Folder(const std::filesystem::path& name) const {
        std::filesystem::create_directories(root_ / name);
        return root_ / name;
    }
    std::filesystem::path File(const std::filesystem::path& name, const std::string& contents = "x") const {
        std::filesystem::create_directories((root_ / name).parent_path());
        // The temporary stream closes with this statement, so the contents are written before the
        // path is returned.
        std::ofstream(root_ / name, std::ios::binary) << contents;
        return root_ / name;
    }

private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // nullopt means unset, which differs from set but empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace gui::testing
