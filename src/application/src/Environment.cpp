/*
 * Finds and prepares the folder for the application's data, and offers two checks on outside text:
 * a project file extension and well-formed UTF-8. The folder comes from the first environment
 * variable that is set and not empty, is made absolute, has its missing levels created for the
 * owner only, and is returned once it proves to be a writable directory. Failures come back as
 * messages ready to show. The checks work on the text alone and never touch the disk.
 */
#include "application/Environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace application {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;

// Creates every missing folder of `path`, outermost first, each with mode 0700
// (folders that already exist keep their mode).
std::expected<void, std::string> CreatePrivateFolders(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    // Walks upwards until a folder exists. For /a/b/c with only /a present, missing becomes
    // /a/b/c, /a/b, and the reverse loop below then creates /a/b first, as mkdir needs an existing
    // parent.
    for (std::filesystem::path folder = path; !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::exists(folder, error)) break;
        missing.push_back(folder);
        // The root is its own parent, so without this stop the walk would never end.
        if (folder == folder.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because another process may create the folder between the check and
        // this call.
        if (::mkdir(it->c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
            return std::unexpected(fmt::format("could not create the data directory '{}': {}", path.string(),
                                               std::strerror(errno)));
        }
        ::chmod(it->c_str(), kPrivateFolderMode);  // whatever the umask took away
    }
    return {};
}

}  // namespace

// An empty variable counts as unset, so ResolveDataDirectory moves on to its next choice.
std::optional<std::filesystem::path> GetEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::expected<std::filesystem::path, std::string> ResolveDataDirectory() {
    std::filesystem::path folder;
    if (auto own = GetEnvironmentPath("ZELTRAV_DATA_DIR")) {
        folder = *own;
    } else if (auto data_home = GetEnvironmentPath("XDG_DATA_HOME")) {
        folder = *data_home / "zeltrav";
    } else if (auto home = GetEnvironmentPath("HOME")) {
        folder = *home / ".local" / "share" / "zeltrav";
    } else {
        return std::unexpected(std::string("no data directory: HOME is not set"));
    }
    std::error_code error;
    // A relative setting is fixed against the current directory now, so later directory changes do
    // not move it. Dot segments are removed as text, without following symbolic links.
    folder = std::filesystem::absolute(folder, error).lexically_normal();
    if (error) return std::unexpected(fmt::format("could not create the data directory '{}': {}", folder.string(), error.message()));
    if (auto made = CreatePrivateFolders(folder); !made) return std::unexpected(made.error());
    // CreatePrivateFolders accepts anything that already exists, even a plain file, so the kind is
    // checked here. Adding entries to a directory takes both write and search permission.
    if (!std::filesystem::is_directory(folder, error) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::unexpected(fmt::format("the data directory is not writable: {}", folder.string()));
    }
    return folder;
}

// Compares the last extension, ignoring ASCII case independently of the locale: plan.ZELT matches,
// plan.zelt.bak does not.
bool IsProjectPath(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    constexpr std::string_view kProjectExtension = ".zelt";
    if (extension.size() != kProjectExtension.size()) return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kProjectExtension[i]) return false;
    }
    return true;
}

// Decodes each sequence and checks the resulting code point; empty text is valid.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t smallest = 0;
        // The lead byte sets the length, its payload bits and the smallest code point that needs
        // that length. A stray continuation byte matches no pattern and is refused.
        if ((byte & 0xE0) == 0xC0) {
            length = 2, code = byte & 0x1F, smallest = 0x80;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3, code = byte & 0x0F, smallest = 0x800;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4, code = byte & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, before the loop below could read past
        // it.
        if (i + static_cast<std::size_t>(length) > text.size()) return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, such as C0 80 which decodes to 0, values beyond the Unicode
        // range, and surrogates.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace application
