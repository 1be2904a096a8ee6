// Where the program keeps its own files and how it reads the environment.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "EnvGuard.h"
#include "ProcessRunner.h"
#include "application/Environment.h"

namespace {

using apptest::EnvGuard;
using apptest::TempFolder;

unsigned Mode(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    // The mask drops the file type bits and leaves the nine permission bits, so a private folder
    // compares equal to 0700.
    return status.st_mode & 0777u;
}

TEST(GetEnvironmentPath, EmptyAndUnsetAreBothNothing) {
    EnvGuard env;
    // Set but empty is a different state from unset for getenv, which is why both are tried.
    env.Set("ZELTRAV_TEST_VARIABLE", "");
    EXPECT_FALSE(application::GetEnvironmentPath("ZELTRAV_TEST_VARIABLE"));
    env.Set("ZELTRAV_TEST_VARIABLE", std::nullopt);
    EXPECT_FALSE(application::GetEnvironmentPath("ZELTRAV_TEST_VARIABLE"));
    env.Set("ZELTRAV_TEST_VARIABLE", "/a b/c");
    EXPECT_EQ(application::GetEnvironmentPath("ZELTRAV_TEST_VARIABLE"), std::filesystem::path("/a b/c"));
}

TEST(ResolveDataDirectory, OwnVariableThenXdgThenHomeEachCreatedPrivate) {
    TempFolder folder;
    // An empty optional removes the variable, while an empty string sets it to nothing; the cases
    // use both.
    struct Case {
        const char* name;
        std::optional<std::string> own;
        std::optional<std::string> xdg;
        std::filesystem::path expected;
        std::vector<std::filesystem::path> created;  // all 0700
    };
    const auto& t = folder.Path();
    // The program's own variable wins although the data home is set too, and its path is used as
    // it stands. The other two sources get "zeltrav" appended. In the second case the own variable
    // is empty, which counts as unset and passes the choice on.
    const std::vector<Case> cases = {
        {"own variable", (t / "d" / "e").string(), (t / "x").string(), t / "d" / "e", {t / "d", t / "d" / "e"}},
        {"data home", "", (t / "x").string(), t / "x" / "zeltrav", {t / "x", t / "x" / "zeltrav"}},
        {"home", std::nullopt, std::nullopt, t / "h" / ".local" / "share" / "zeltrav",
         {t / "h" / ".local", t / "h" / ".local" / "share", t / "h" / ".local" / "share" / "zeltrav"}},
    };
    // The home folder exists beforehand, so its mode is not checked; the folders below it are what
    // the call has to create.
    std::filesystem::create_directory(t / "h");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case's variables are restored before the next case
        // sets its own.
        EnvGuard env;
        env.Set("HOME", (t / "h").string());
        env.Set("ZELTRAV_DATA_DIR", c.own);
        env.Set("XDG_DATA_HOME", c.xdg);
        const auto resolved = application::ResolveDataDirectory();
        ASSERT_TRUE(resolved) << resolved.error();
        EXPECT_EQ(*resolved, c.expected);
        // Parents made on the way must be private as well, not just the last folder.
        for (const auto& made : c.created) EXPECT_EQ(Mode(made), 0700u) << made;
    }
}

TEST(ResolveDataDirectory, ExistingFolderKeepsItsModeAndUnusableOnesAreRefused) {
    TempFolder folder;
    const auto shared = folder / "shared";
    // The mode is set explicitly afterwards, since the one a new folder gets depends on the
    // process's umask.
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    std::ofstream(folder / "file") << "x";
    EnvGuard env;
    env.Set("ZELTRAV_DATA_DIR", shared.string());
    EXPECT_EQ(application::ResolveDataDirectory(), shared);
    EXPECT_EQ(Mode(shared), 0755u);

    // A folder cannot be created below a regular file, so this forces the creation to fail.
    env.Set("ZELTRAV_DATA_DIR", (folder / "file" / "sub").string());
    const auto under_file = application::ResolveDataDirectory();
    ASSERT_FALSE(under_file);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test;
    // the rest of the message is left open.
    EXPECT_EQ(under_file.error().rfind("could not create the data directory '", 0), 0u) << under_file.error();

    // All three sources must be removed, as any one left over from the real environment would give
    // a folder.
    env.Set("ZELTRAV_DATA_DIR", std::nullopt);
    env.Set("XDG_DATA_HOME", std::nullopt);
    env.Set("HOME", std::nullopt);
    const auto homeless = application::ResolveDataDirectory();
    ASSERT_FALSE(homeless);
    EXPECT_EQ(homeless.error(), "no data directory: HOME is not set");
}

TEST(IsProjectPath, ExtensionComparedWithoutCase) {
    struct Case {
        const char* path;
        bool project;
    };
    // The last extension decides, so "a.zelt.bak" is refused, and a bare "zelt" without a dot has
    // no extension to match.
    for (const Case c : {Case{"a.zelt", true}, Case{"/x/B.ZELT", true}, Case{"a.Zelt", true}, Case{"a.skp", false},
                         Case{"zelt", false}, Case{"a.zelt.bak", false}, Case{"a.zel", false}, Case{"", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(application::IsProjectPath(c.path), c.project);
    }
}

TEST(IsValidUtf8, StrictFormsOnly) {
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"plain", true},           {"caf\xc3\xa9", true},       {"\xe2\x82\xac", true},     {"\xf0\x9f\x98\x80", true},
        {"\xff", false},           {"\xc0\xaf", false},         {"\xe0\x80\xaf", false},    {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false}, {"\xc3", false},           {"\xe2\x82", false},        {"a\x80", false},
    };
    for (const Case& c : cases) {
        // Prints the bytes in escaped form, as the invalid cases could not be shown readably in a
        // failure message.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(application::IsValidUtf8(c.text), c.valid);
    }
}

}  // namespace
