// The data directory and what counts as a project file name.
#include <gtest/gtest.h>

#include <functional>

#include "ScratchFiles.h"
#include "project/EnvironmentPath.h"
#include "project/ProjectPaths.h"

namespace project_test {
namespace {

// Environment of one data-directory case; nullopt unsets the variable.
struct Environment {
    // Unset and empty are different inputs here: nullopt removes the variable, while "" leaves it
    // set with no text.
    std::optional<std::string> data_dir;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
};

TEST(EnvironmentPath, EmptyAndUnsetAreBothNothing) {
    {
        // The block ends this guard before the next one starts, so each case sees only its own
        // value.
        const EnvironmentGuard empty("ZELTRAV_TEST_VARIABLE", "");
        EXPECT_FALSE(project::GetEnvironmentPath("ZELTRAV_TEST_VARIABLE"));
    }
    {
        const EnvironmentGuard unset("ZELTRAV_TEST_VARIABLE", std::nullopt);
        EXPECT_FALSE(project::GetEnvironmentPath("ZELTRAV_TEST_VARIABLE"));
    }
    // The space in the value must survive, as the path is taken whole.
    const EnvironmentGuard set("ZELTRAV_TEST_VARIABLE", "/a b/c");
    EXPECT_EQ(project::GetEnvironmentPath("ZELTRAV_TEST_VARIABLE"), std::filesystem::path("/a b/c"));
}

TEST(DataDirectory, ResolvedFromTheEnvironment) {
    ScratchFolder scratch;
    const std::string root = scratch.Path().string();
    WriteFile(scratch / "a-file", "x");
    std::filesystem::create_directory(scratch / "existing");
    // The mode is set explicitly because the umask affects what create_directory gives. 0755 also
    // differs from the 0700 of new folders, so the last check would notice if resolving changed
    // it.
    std::filesystem::permissions(scratch / "existing", std::filesystem::perms(0755));
    struct Case {
        const char* name;
        Environment environment;
        std::string expected;  // the path, or the error text
        bool ok;
    };
    // The order of choice is a non-empty ZELTRAV_DATA_DIR as given, then an absolute XDG_DATA_HOME
    // plus "zeltrav", then HOME plus ".local/share/zeltrav". So an empty first value with XDG at
    // root/xdg gives root/xdg/zeltrav. The failure texts end in the system's own wording for the
    // error.
    const std::vector<Case> cases = {
        {"explicit folder, parents created", {root + "/explicit/deeper", root + "/xdg", root}, root + "/explicit/deeper",
         true},
        {"explicit relative folder stays relative", {"relative-data/here", root + "/xdg", root}, "relative-data/here",
         true},
        {"empty explicit value: the XDG folder", {"", root + "/xdg", root}, root + "/xdg/zeltrav", true},
        {"relative XDG_DATA_HOME is ignored", {std::nullopt, "relative-xdg", root}, root + "/.local/share/zeltrav",
         true},
        {"no XDG_DATA_HOME", {std::nullopt, std::nullopt, root + "/home"}, root + "/home/.local/share/zeltrav", true},
        {"neither XDG_DATA_HOME nor HOME", {std::nullopt, std::nullopt, std::nullopt},
         "could not locate the local application data folder", false},
        {"a regular file in the way", {root + "/a-file", std::nullopt, std::nullopt},
         "could not create the data directory: File exists", false},
        {"a regular file as a parent", {root + "/a-file/below", std::nullopt, std::nullopt},
         "could not create the data directory: Not a directory", false},
        {"an existing folder", {root + "/existing", std::nullopt, std::nullopt}, root + "/existing", true},
    };
    // Relative values resolve against the scratch folder.
    const auto old_cwd = std::filesystem::current_path();
    // Makes "relative-data/here" land inside the scratch folder, where it is removed with the
    // rest.
    std::filesystem::current_path(scratch.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three variables are set or unset for each case, so the values of the machine running
        // the test cannot leak in.
        const EnvironmentGuard data("ZELTRAV_DATA_DIR", c.environment.data_dir);
        const EnvironmentGuard xdg("XDG_DATA_HOME", c.environment.xdg_data_home);
        const EnvironmentGuard home("HOME", c.environment.home);
        const auto resolved = project::ResolveDataDirectory();
        ASSERT_EQ(resolved.has_value(), c.ok) << (resolved ? resolved->string() : resolved.error());
        if (!c.ok) {
            EXPECT_EQ(resolved.error(), c.expected);
            continue;
        }
        EXPECT_EQ(resolved->string(), c.expected);
        // Resolving must create the folder, not just name it. The check needs the scratch folder
        // as current directory for the relative case, so the old one is restored only after the
        // loop.
        EXPECT_TRUE(std::filesystem::is_directory(*resolved));
    }
    std::filesystem::current_path(old_cwd);
    // Folders made here are owner-only; the existing one keeps its mode.
    EXPECT_EQ(ModeOf(scratch / "explicit"), 0700u);
    // Parents made on the way must be as private as the final folder.
    EXPECT_EQ(ModeOf(scratch / "explicit/deeper"), 0700u);
    EXPECT_EQ(ModeOf(scratch / "home/.local/share/zeltrav"), 0700u);
    EXPECT_EQ(ModeOf(scratch / "existing"), 0755u);
}

TEST(ProjectPaths, NormalizeDestination) {
    struct Case {
        const char* given;
        const char* expected;  // the path, or the error text
        bool ok;
    };
    const char* const kExtension = "Project output must use the .zelt extension";
    const char* const kRequired = "A project filename is required";
    // The standard library's idea of an extension explains the odd cases: "house." has the
    // extension ".", so it is refused, while ".zelt" is a bare name without one and gains the
    // suffix. "dir/" has no filename at all.
    const std::vector<Case> cases = {
        {"models/house", "models/house.zelt", true},
        {"models/house.zelt", "models/house.zelt", true},
        {"HOUSE.ZELT", "HOUSE.ZELT", true},
        {"house.skp", kExtension, false},
        {"house.", kExtension, false},
        {"archive.zelt.bak", kExtension, false},
        {"", kRequired, false},
        {"dir/", kRequired, false},
        {".zelt", ".zelt.zelt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const auto once = project::NormalizeProjectDestination(c.given);
        ASSERT_EQ(once.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(once.error(), c.expected);
            continue;
        }
        EXPECT_EQ(once->string(), c.expected);
        // Normalizing twice must change nothing, so a stored path can be passed in again:
        // ".zelt.zelt" gains no third suffix.
        const auto twice = project::NormalizeProjectDestination(*once);
        ASSERT_TRUE(twice.has_value());
        EXPECT_EQ(*twice, *once);
    }
}

// Only the last component counts, so "dir.zelt/a" is no project file. ".zelt" is refused here
// although NormalizeProjectDestination accepts it, because that function first appends an
// extension.
TEST(ProjectPaths, IsProjectPath) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"a.skp", false}, {"a", false}, {"archive.zelt.bak", false}, {".zelt", false},
        {"a.zelt", true}, {"A.ZeLt", true}, {"dir.zelt/a", false},    {"x/a.zelt", true},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(project::IsProjectPath(path), expected);
    }
}

}  // namespace
}  // namespace project_test
